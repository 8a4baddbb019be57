#pragma once
// The skin pictures beside the program: Skin/<form>/<name>.png as the skin generator writes them
// (tools/skingen, from resources/skin/manifest.txt), each also drawn at twice its size as
// <name>@2x.png for scaled screens. Names are the manifest's: "FormMsgBox/btnOK.ImageNormal".
#include <string>

#include "platform/vcl/graphic.h"

// The folder of the skin pictures, with a trailing "/".
std::string SkinFolder();
// The file of a skin picture; with scale 2 the @2x file when there is one.
std::string SkinPicturePath(const std::string& name, int scale = 1);
// Loads a skin picture into `picture` through the PNG picture class. False (and the picture left
// as it was) when the file is missing or is not a readable PNG picture.
bool LoadSkinPicture(TPicture& picture, const std::string& name, int scale = 1);

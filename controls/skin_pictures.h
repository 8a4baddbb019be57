#pragma once
// The skin pictures beside the program: Skin/<form>/<name>.png as the skin generator writes them
// (tools/skingen, from resources/skin/manifest.txt), each also drawn at twice its size as
// <name>@2x.png for scaled screens. Names are the manifest's: "FormMsgBox/btnOK.ImageNormal".
#include <string>

#include "platform/vcl/graphic.h"
#include "platform/vcl/graphics.h"

class TSkScrollBarImages;

class TCustomImageList;

// The folder of the skin pictures, with a trailing "/".
std::string SkinFolder();
// The scale the screen's pictures are made for: the screen's device scale (ScreenDeviceScale).
inline constexpr int kScreenScale = 0;
// The file of a skin picture; with scale 2 the @2x file when there is one.
std::string SkinPicturePath(const std::string& name, int scale = 1);
// Loads a skin picture into `picture` through the PNG picture class, for the screen's scale by
// default: on a scaled screen the @2x file, which keeps the picture's logical size and is drawn
// at the screen's resolution. False (and the picture left as it was) when the file is missing or
// is not a readable PNG picture.
bool LoadSkinPicture(TPicture& picture, const std::string& name, int scale = kScreenScale);
// Adds a skin picture that is a strip of icons to the image list, cut at the list's width, each
// icon drawn over the background colour (which becomes the list's mask colour). The strip is
// the screen's by default, so the icons hold the screen's pixels. False when the picture is
// missing.
bool AddSkinStrip(TCustomImageList& list, const std::string& name, TColor background, int scale = kScreenScale);

// The skin pictures of a scroll bar as the skin generator writes them ("<prefix>.<picture>");
// missing pictures stay empty, as in a form that sets only some of them.
void LoadBarSkin(TSkScrollBarImages* skin, const std::string& prefix, int scale = kScreenScale);

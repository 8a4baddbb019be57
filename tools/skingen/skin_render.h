#pragma once
// Drawing the pictures of a manifest and writing them as PNG files through the skinned controls'
// own PNG class: the same bytes on every run (no time stamps, fixed compression settings).
#include <string>

#include "platform/vcl/bitmap.h"
#include "tools/skingen/skin_manifest.h"

// One file's pixels: a state of the picture (or the whole strip, state ""), at scale 1 or 2, as
// a 32-bit bitmap with premultiplied alpha. ESkinManifestError for an unknown recipe or glyph.
void RenderSkinFile(const TSkinManifest& manifest, const TSkinPicture& picture, const std::string& state, int scale,
                    TBitmap& out);

// The PNG file of the pixels: RGB when every pixel is opaque, RGBA otherwise, 8 bits.
std::string EncodeSkinPng(TBitmap& pixels);

// Writes every file of the manifest at both scales under `folder` (subfolders made as needed);
// files whose bytes are already there are left alone, and PNG files in the manifest's
// subfolders that it no longer names are removed. Answers the number of files the manifest names.
int WriteSkinFiles(const TSkinManifest& manifest, const std::string& folder);

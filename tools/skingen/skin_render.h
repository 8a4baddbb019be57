#pragma once
// Drawing the pictures of a manifest and writing them as PNG files through the skinned controls'
// own PNG class: the same bytes on every run (no time stamps, fixed compression settings).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/skingen/skin_manifest.h"

// Straight (not premultiplied) RGBA pixels, top row first.
struct TSkinPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// One file's pixels: a state of the picture (or the whole strip, state ""), at scale 1 or 2.
// ESkinManifestError for an unknown recipe or glyph.
TSkinPixels RenderSkinFile(const TSkinManifest& manifest, const TSkinPicture& picture, const std::string& state,
                           int scale);

// The PNG file of the pixels: RGB when every pixel is opaque, RGBA otherwise, 8 bits.
std::string EncodeSkinPng(const TSkinPixels& pixels);

// Writes every file of the manifest at both scales under `folder` (subfolders made as needed);
// files whose bytes are already there are left alone, and PNG files under `folder` that the
// manifest no longer names are removed. Answers the number of files the manifest names.
int WriteSkinFiles(const TSkinManifest& manifest, const std::string& folder);

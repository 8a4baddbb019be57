#pragma once
// The skin pictures the forms and controls name: the component (and property) that holds each,
// its states, and the size and nine-slice margins the forms give it. A size of 0 is left to the
// skin (the forms stretch the picture or fit the control to it).
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tools/skingen/skin_manifest.h"

struct TFormPicture {
  TFormPicture(std::string n, int w, int h, std::vector<std::string> s = {}, int f = 0,
               std::optional<TSkinMargins> m = std::nullopt)
      : name(std::move(n)), width(w), height(h), states(std::move(s)), frames(f), margins(m) {}
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::string> states;  // empty: one picture of that name
  int frames = 0;                   // image lists: the number of images side by side
  std::optional<TSkinMargins> margins;
};

const std::vector<TFormPicture>& FormPictures();

// Skin files beside the test program.
std::string SkinFile(const std::string& name, int scale = 1);

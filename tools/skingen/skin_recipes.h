#pragma once
// The recipes: how each kind of skin picture is drawn. A recipe draws one state (or one frame of
// a strip) of a picture into a cairo context whose units are the picture's pixels at its own
// size (the context is scaled for the @2x files).
#include <cairo.h>

#include <string>
#include <vector>

#include "tools/skingen/skin_manifest.h"
#include "tools/skingen/skin_paint.h"

struct TRecipeContext {
  cairo_t* cr = nullptr;
  const TSkinManifest* manifest = nullptr;
  const TSkinPicture* picture = nullptr;
  std::string state;    // the state or frame drawn ("" for a picture without states)
  int index = 0;        // its position among the states or frames
  double w = 0, h = 0;  // one state or frame

  TSkinColour C(const std::string& name) const { return manifest->Colour(name); }
  std::string Param(const std::string& key, const std::string& fallback = {}) const {
    return picture->Param(key, fallback);
  }
  double Number(const std::string& key, double fallback) const;
  // The palette colour a parameter names, or the palette colour `fallback`.
  TSkinColour ParamColour(const std::string& key, const std::string& fallback) const;
  // The item of a comma list parameter for this state (the list runs parallel to the states or
  // frames), or `fallback` when the parameter is missing or shorter.
  std::string PerState(const std::string& key, const std::string& fallback = {}) const;
  TSkinLook Look() const { return LookOf(state); }
  // Draws a glyph; ESkinManifestError when the manifest names one that does not exist.
  void Glyph(const std::string& name, double x, double y, double size, TSkinColour colour, double weight = 1) const;
  [[noreturn]] void Fail(const std::string& what) const;
};

using TRecipe = void (*)(const TRecipeContext&);

// The recipe of that name, or null.
TRecipe FindRecipe(const std::string& name);
std::vector<std::string> RecipeNames();

// Recipe families (skin_recipes_*.cpp) register themselves through these tables.
struct TRecipeEntry {
  const char* name;
  TRecipe draw;
};
std::vector<TRecipeEntry> SurfaceRecipes();  // backgrounds, strips, lines, dialogs, pictures
std::vector<TRecipeEntry> ControlRecipes();  // buttons, fields, boxes, bars, list view parts
std::vector<TRecipeEntry> IconRecipes();     // icons, image lists, badges, tiles, marks

/*
 * Looks up drawing recipes by name and supplies the parameter reading and error reporting they
 * share. The three family tables are merged on first use into one map, which both lookup functions
 * read. A malformed number or a failed glyph draw ends in Fail, which throws with the picture's
 * manifest line and name.
 */
#include "tools/skingen/skin_recipes.h"

#include <charconv>
#include <map>

#include "tools/skingen/skin_glyphs.h"

namespace {

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (char c : text) {
    if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no comma after it, so it is added here; empty text thus gives one empty
  // item.
  items.push_back(item);
  return items;
}

const std::map<std::string, TRecipe>& Recipes() {
  static const std::map<std::string, TRecipe> recipes = [] {
    std::map<std::string, TRecipe> all;
    for (const auto& family : {SurfaceRecipes(), ControlRecipes(), IconRecipes()}) {
      // emplace keeps the first entry of a name, so on a duplicate the earlier family wins.
      for (const TRecipeEntry& e : family) all.emplace(e.name, e.draw);
    }
    return all;
  }();
  return recipes;
}

}  // namespace

double TRecipeContext::Number(const std::string& key, double fallback) const {
  const std::string text = Param(key);
  if (text.empty()) return fallback;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12px" stops after 12 and fails, as does a leading space.
  if (ec != std::errc() || ptr != text.data() + text.size()) Fail("parameter " + key + " is not a number");
  return value;
}

TSkinColour TRecipeContext::ParamColour(const std::string& key, const std::string& fallback) const {
  return C(Param(key, fallback));
}

std::string TRecipeContext::PerState(const std::string& key, const std::string& fallback) const {
  const std::string text = Param(key);
  if (text.empty()) return fallback;
  const std::vector<std::string> items = SplitCommas(text);
  // Only a position outside the list falls back; with "a,,b", index 1 gives an empty string and
  // index 3 the fallback.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return fallback;
  return items[static_cast<std::size_t>(index)];
}

void TRecipeContext::Glyph(const std::string& name, double x, double y, double size, TSkinColour colour,
                           double weight) const {
  if (!DrawGlyph(cr, name, x, y, size, colour, weight)) Fail("no glyph \"" + name + "\"");
}

void TRecipeContext::Fail(const std::string& what) const {
  throw ESkinManifestError("skin manifest line " + std::to_string(picture->line) + " (" + picture->name + "): " + what);
}

TRecipe FindRecipe(const std::string& name) {
  const auto it = Recipes().find(name);
  return it == Recipes().end() ? nullptr : it->second;
}

std::vector<std::string> RecipeNames() {
  std::vector<std::string> names;
  // Map order makes the names come out sorted.
  for (const auto& [name, recipe] : Recipes()) names.push_back(name);
  return names;
}

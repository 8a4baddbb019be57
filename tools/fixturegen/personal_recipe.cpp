/*
 * Fills in the recipe fields that the personal fixtures have in common, from the options and the
 * caller's defaults.
 */
#include "tools/fixturegen/personal_schemas.h"

TFixtureRecipe PersonalRecipe(const std::string& table, const std::string& tag, const TFixtureOptions& options,
                              int default_rows, int pages) {
  TFixtureRecipe recipe;
  recipe.table = table;
  recipe.tag = tag;
  // Zero or a negative count means "not given" and takes the default, as does the page size.
  recipe.row_count = options.rows > 0 ? options.rows : default_rows;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan.gap_pages = pages;
  recipe.plan.freeblock_pages = pages;
  recipe.plan.freelist_pages = pages - 1;
  recipe.plan.overflow_rows = true;
  recipe.plan.scatter_percent = 10;
  return recipe;
}

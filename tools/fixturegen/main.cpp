// fixturegen: writes a fixture database with deleted rows, and its oracle beside it.
//   fixturegen <schema> <out.db> [--rows N] [--chats N] [--page-size N] [--seed N] [--no-oracle]
//   fixturegen --list
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/schemas.h"

namespace {

// Returns the exit status for a bad command line, so that callers can return it directly.
int Usage() {
  std::fprintf(stderr,
               "usage: fixturegen <schema> <out.db> [--rows N] [--chats N] [--page-size N] [--seed N] [--no-oracle]\n"
               "       fixturegen --list\n");
  return 2;
}

}  // namespace

// Exit status 0 is success, 1 an exception while building or writing, 2 a bad command line or an
// unknown schema.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const TFixtureSchema& schema : FixtureSchemas())
      std::printf("%-26s %s\n", schema.name.c_str(), schema.description.c_str());
    return 0;
  }
  if (argc < 3) return Usage();
  const TFixtureSchema* schema = FindFixtureSchema(argv[1]);
  if (schema == nullptr) {
    std::fprintf(stderr, "fixturegen: no schema %s (see --list)\n", argv[1]);
    return 2;
  }
  const std::string out = argv[2];
  TFixtureOptions options;
  bool oracle = true;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-oracle") {
      oracle = false;
    } else if (i + 1 < argc && (arg == "--rows" || arg == "--chats" || arg == "--page-size" || arg == "--seed")) {
      // Takes the next argument as the value; an option that comes last without one falls through
      // to the usage text. Text that is no number reads as 0.
      const long long value = std::atoll(argv[++i]);
      if (arg == "--rows") options.rows = static_cast<int>(value);
      if (arg == "--chats") options.chats = static_cast<int>(value);
      if (arg == "--page-size") options.page_size = static_cast<int>(value);
      if (arg == "--seed") options.seed = static_cast<std::uint64_t>(value);
    } else {
      return Usage();
    }
  }
  try {
    const std::filesystem::path folder = std::filesystem::path(out).parent_path();
    // A bare file name has an empty parent path, and then there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    const TFixtureRecipe recipe = schema->make(options);
    // The oracle is computed from this result and the same recipe, so the database has to be built
    // first.
    const TFixtureBuild build = BuildSchemaFixture(*schema, recipe, out, options);
    if (oracle) {
      // notes.db gets notes.oracle.json; a name without the ending keeps it all, so notes.sqlite
      // gets notes.sqlite.oracle.json.
      const std::string base = out.size() > 3 && out.ends_with(".db") ? out.substr(0, out.size() - 3) : out;
      WriteOracle(ComputeOracle(recipe, build), base + ".oracle.json");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fixturegen: %s\n", e.what());
    return 1;
  }
  return 0;
}

/*
 * Sets the command line through SetCommandLineArgs and reads it back by switch name, index and
 * count. The arguments stay in force between calls, so each case sets its own before asking.
 */
#include "platform/base/command_line.h"

#include <gtest/gtest.h>

#include "platform/base/files.h"

namespace {

struct TSwitchCase {
  std::vector<std::string> args;
  bool found;
};

TEST(CommandLine, SwitchesBeginWithSlashOrDashAndIgnoreCase) {
  const std::vector<TSwitchCase> cases = {
      {{"/SkipUac"}, true},       {{"-skipuac"}, true},   {{"/SKIPUAC"}, true}, {{"SkipUac"}, false},
      {{"/SkipUacX"}, false},     {{"//SkipUac"}, false}, {{"/"}, false},       {{}, false},
      {{"x", "y", "-SkipUac"}, true},
  };
  for (const TSwitchCase& c : cases) {
    // Index 0 is the program's name; switches are looked for after it, at any position.
    std::vector<std::string> args{"prog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SetCommandLineArgs(args);
    EXPECT_EQ(FindCmdLineSwitch("SkipUac"), c.found) << (c.args.empty() ? "" : c.args.back());
  }
  SetCommandLineArgs({"prog", "/skipuac"});
  // With false as second argument case counts, so "/skipuac" no longer matches.
  EXPECT_FALSE(FindCmdLineSwitch("SkipUac", false));
}

TEST(CommandLine, ParamStrAndParamCount) {
  const char* argv[] = {"prog", "one", "two words"};
  SetCommandLineArgs(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  // Index 0 gives the real executable's path, not the "prog" that was passed.
  EXPECT_EQ(ParamStr(0), GetExecutablePath());
  EXPECT_EQ(ParamStr(2), "two words");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  SetCommandLineArgs({});
  EXPECT_EQ(ParamCount(), 0);
}

}  // namespace

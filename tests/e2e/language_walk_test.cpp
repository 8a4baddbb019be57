// A language change through the settings dialog: a second language file beside the program
// (written by the test in the English file's form, every caption and hint in capitals), picked
// in the dialog's language list; the main window's captions change and Main.ini keeps it.
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

// The English file with another display name, and its captions and hints as "[CAPITALS]".
std::string ShoutingLanguage(const std::string& english, const std::string& display_name) {
  std::istringstream lines(english);
  std::string out;
  for (std::string line; std::getline(lines, line, '\n');) {
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (key == "DisplayName") {
      line = key + "=" + display_name;
    } else if (equals != std::string::npos && (key.ends_with(".Caption") || key.ends_with(".Hint")) &&
               equals + 1 < line.size()) {
      std::string value = line.substr(equals + 1);
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line = key + "=[" + value + "]";
    }
    out += line + (crlf ? "\r\n" : "\n");
  }
  return out;
}

class LanguageWalk : public ProgramWalk {};

TEST_F(LanguageWalk, TheLanguagePickedInTheSettingsRelabelsTheMainWindow) {
  const std::string english = ReadFileToString(ProgramFolder() + "Language/English.lng");
  ASSERT_NE(english.find("DisplayName=English"), std::string::npos);
  WriteStringToFile(ProgramFolder() + "Language/Tovalish.lng", ShoutingLanguage(english, "Tovalish"));
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431, std::chrono::seconds(60))) << Log();
  // The "iOS Device Lost" tab's caption and the SCAN button's.
  const auto captions = [&] { return PixelsIn(420, 55, 140, 24); };
  const auto button = [&] { return PixelsIn(400, 438, 100, 20); };
  const auto english_captions = captions();
  const auto english_button = button();
  // The options button in the title bar, then "Settings ..." in its menu.
  OpenOptionsMenu(input);
  if (HasFatalFailure()) return;
  input.Click(877, 32);
  ASSERT_TRUE(WaitForButton(520, 408, std::chrono::seconds(30))) << Log();
  // The language list drops down under the box (its chosen entry marked), then its second
  // entry and OK.
  const unsigned list_background = PixelAt(500, 334);
  input.Click(505, 282);
  ASSERT_TRUE(WaitFor([&] { return PixelAt(500, 334) != list_background; }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("28_language_list");
  input.Click(432, 334);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("29_language_picked");
  input.Click(520, 417);
  // The window's captions are the new language's once the dialog has gone.
  EXPECT_TRUE(WaitFor([&] { return captions() != english_captions && button() != english_button; }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("30_language_changed");
  const std::string settings = ReadFileToString(SettingsFolder() + "Main.ini");
  EXPECT_NE(settings.find("Language=Tovalish"), std::string::npos) << settings;
}

}  // namespace

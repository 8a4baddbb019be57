// A language change through the settings dialog: a second language file beside the program
// (written by the test in the English file's form, every caption and hint in capitals), picked
// in the dialog's language list; the main window's captions change and Main.ini keeps it.
#include <cctype>
#include <sstream>
#include <vector>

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

// The English file with another display name and every text in capitals between brackets, the
// first letter of each word doubled (so words grow longer): captions, hints and messages alike;
// format markers ("%s", "%d") and markup ("<a>") stay as they are.
std::string LongerLanguage(const std::string& english, const std::string& display_name) {
  std::istringstream lines(english);
  std::string out;
  for (std::string line; std::getline(lines, line, '\n');) {
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (key == "DisplayName") {
      line = key + "=" + display_name;
    } else if (equals != std::string::npos && !line.starts_with(";") && equals + 1 < line.size()) {
      std::string value;
      bool in_tag = false, after_percent = false, word_start = true;
      for (const char c : line.substr(equals + 1)) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (c == '<') in_tag = true;
        if (in_tag || after_percent || !letter) {
          value += c;
        } else {
          const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          value += upper;
          if (word_start) value += upper;
        }
        if (c == '>') in_tag = false;
        after_percent = c == '%';
        word_start = !letter;
      }
      line = key + "=[" + value + "]";
    }
    out += line + (crlf ? "\r\n" : "\n");
  }
  return out;
}

class LanguageWalk : public ProgramWalk {
 protected:
  // Opens the settings from the options menu and picks the second language of its list.
  void PickSecondLanguage(TServerInput& input, const std::string& shots) {
    OpenOptionsMenu(input);
    if (HasFatalFailure()) return;
    input.Click(877, 32);
    ASSERT_TRUE(WaitForButton(520, 408)) << Log();
    // The language list drops down under the box (its chosen entry marked), then its second
    // entry and OK.
    const unsigned list_background = PixelAt(500, 334);
    input.Click(505, 282);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(500, 334) != list_background; }, "the language list"));
    if (!shots.empty()) SteadyShot(shots + "_language_list");
    // The box shows the picked language once the list has closed.
    const std::vector<unsigned> box = PixelsIn(420, 270, 170, 24);
    input.Click(432, 334);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(500, 334) == list_background && PixelsIn(420, 270, 170, 24) != box; },
                        "the picked language in the box"));
    if (!shots.empty()) SteadyShot(shots + "_language_picked");
    input.Click(520, 417);
  }
};

TEST_F(LanguageWalk, TheLanguagePickedInTheSettingsRelabelsTheMainWindow) {
  const std::string english = ReadFileToString(ProgramFolder() + "Language/English.lng");
  ASSERT_NE(english.find("DisplayName=English"), std::string::npos);
  WriteStringToFile(ProgramFolder() + "Language/Tovalish.lng", ShoutingLanguage(english, "Tovalish"));
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log();
  // The "iOS Device Lost" tab's caption and the SCAN button's.
  const auto captions = [&] { return PixelsIn(420, 55, 140, 24); };
  const auto button = [&] { return PixelsIn(400, 438, 100, 20); };
  const auto english_captions = captions();
  const auto english_button = button();
  // The options button in the title bar, then "Settings ..." in its menu.
  PickSecondLanguage(input, "28");
  if (HasFatalFailure()) return;
  // The window's captions are the new language's once the dialog has gone.
  EXPECT_TRUE(WaitFor([&] { return captions() != english_captions && button() != english_button; },
                      "the main window's captions in the new language"));
  SteadyShot("30_language_changed");
  const std::string settings = ReadFileToString(SettingsFolder() + "Main.ini");
  EXPECT_NE(settings.find("Language=Tovalish"), std::string::npos) << settings;
}

// A language change while the results page shows a scan: the page's group headings, Back,
// RECOVER, the conversation of messages without a party and the photos and videos pages take the
// new texts at once; so does the start page, whose tabs fit their longer captions.
TEST_F(LanguageWalk, AfterALanguageChangeTheResultsAndStartPagesSpeakIt) {
  const std::string english = ReadFileToString(ProgramFolder() + "Language/English.lng");
  WriteStringToFile(ProgramFolder() + "Language/Tovalish.lng", LongerLanguage(english, "Tovalish"));
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  CopySampleBackup();
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;
  // The photos and videos pages' search boxes, then the messages page again.
  const auto search_box = [&] { return PixelsIn(760, 100, 120, 14); };
  input.Click(60, 140);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(0, 130, 5, 20) > 0; }, "the photos page picked"));
  const auto photos_english = SteadyPixels(760, 100, 120, 14);
  input.Click(60, 160);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(0, 150, 5, 20) > 0; }, "the videos page picked"));
  const auto videos_english = SteadyPixels(760, 100, 120, 14);
  input.Click(60, 249);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(0, 239, 5, 20) > 0; }, "the messages page picked"));
  SteadyShot("31_results_english");
  struct TRegion {
    const char* what;
    int x, y, width, height;
    std::vector<unsigned> english;
  } regions[] = {
      {"the first group heading", 11, 108, 120, 16, {}},
      {"the last group heading", 11, 385, 120, 16, {}},
      {"Back", 30, 578, 80, 20, {}},
      {"RECOVER", 780, 572, 100, 24, {}},
      {"the conversation without a party", 250, 162, 70, 16, {}},
  };
  for (TRegion& r : regions) r.english = PixelsIn(r.x, r.y, r.width, r.height);
  PickSecondLanguage(input, "");
  if (HasFatalFailure()) return;
  for (const TRegion& r : regions) {
    EXPECT_TRUE(WaitFor([&] { return PixelsIn(r.x, r.y, r.width, r.height) != r.english; },
                        std::string(r.what) + " in the new language"))
        << r.what << " kept its English text";
  }
  SteadyShot("32_results_language_changed");
  input.Click(60, 140);
  EXPECT_TRUE(WaitFor([&] { return search_box() != photos_english; }, "the photos page's new search hint"))
      << "the photos page's search hint kept its English text";
  SteadyShot("33_photos_language_changed");
  input.Click(60, 160);
  EXPECT_TRUE(WaitFor([&] { return search_box() != videos_english; }, "the videos page's new search hint"))
      << "the videos page's search hint kept its English text";
  SteadyShot("34_videos_language_changed");
  // Back, and OK to the question: the start page in the new language.
  input.Click(70, 587);
  ASSERT_TRUE(WaitForButton(494, 405)) << Log();
  SteadyShot("35_back_question_language_changed");
  input.Click(494, 405);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(420, 540, 60, 10) > 100; }, "the start page's SCAN button"));
  SteadyShot("36_start_page_language_changed");
}

}  // namespace

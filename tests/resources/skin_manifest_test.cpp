// The skin manifest against the pictures the forms name: every one is there, in its states, at
// the forms' size and margins, and the build wrote each file at its size and at twice it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/resources/form_pictures.h"
#include "tests/resources/skin_files.h"
#include "tools/skingen/skin_manifest.h"

namespace {

// Parsed on the first call and kept until the program ends, so the pointers Match hands out stay
// valid for every test.
const TSkinManifest& Manifest() {
  static const TSkinManifest manifest = LoadSkinManifest(TOVALIN_SKIN_MANIFEST);
  return manifest;
}

// The manifest's picture of that name that has all the states the forms give it.
const TSkinPicture* Match(const TFormPicture& wanted) {
  // A name alone does not settle it: an entry with other frames or states is passed over, and a
  // later one of the same name may still fit.
  for (const TSkinPicture& p : Manifest().pictures) {
    if (p.name != wanted.name) continue;
    // Image lists are matched by their number of frames alone; the frame names are not compared.
    if (wanted.frames > 0) {
      if (static_cast<int>(p.frames.size()) == wanted.frames) return &p;
      continue;
    }
    const std::vector<std::string> have = p.StateNames();
    // A form picture without states asks for the one nameless state "". Only the wanted states are
    // looked up, so an entry with more states than the form uses still matches.
    const std::vector<std::string> want = wanted.states.empty() ? std::vector<std::string>{""} : wanted.states;
    if (std::all_of(want.begin(), want.end(),
                    [&](const std::string& s) { return std::find(have.begin(), have.end(), s) != have.end(); })) {
      return &p;
    }
  }
  return nullptr;
}

}  // namespace

TEST(SkinManifest, HoldsEveryPictureOfTheFormsAtItsSize) {
  for (const TFormPicture& wanted : FormPictures()) {
    SCOPED_TRACE(wanted.name);
    const TSkinPicture* p = Match(wanted);
    // ASSERT rather than EXPECT, because p is dereferenced below; the first missing picture
    // therefore ends the test.
    ASSERT_NE(p, nullptr) << "not in the manifest with states or frames as the forms name them";
    // A width or height of 0 in the form's record means there is no size to hold the manifest to.
    if (wanted.width > 0) {
      EXPECT_EQ(p->width, wanted.width);
    }
    if (wanted.height > 0) {
      EXPECT_EQ(p->height, wanted.height);
    }
    if (wanted.margins) {
      ASSERT_TRUE(p->margins.has_value()) << "no nine-slice margins";
      EXPECT_EQ(*p->margins, *wanted.margins);
    }
  }
}

// The reverse of the test above: a manifest entry that no form names fails here. Names alone are
// compared, so states and sizes do not matter.
TEST(SkinManifest, NamesOnlyPicturesOfTheForms) {
  std::set<std::string> names;
  for (const TFormPicture& p : FormPictures()) names.insert(p.name);
  for (const TSkinPicture& p : Manifest().pictures) {
    EXPECT_TRUE(names.count(p.name)) << p.name << " (line " << p.line << ") is no picture of a form";
  }
}

TEST(SkinManifest, EveryFileIsWrittenAtItsSizeAndAtTwiceIt) {
  int files = 0;
  for (const TSkinPicture& p : Manifest().pictures) {
    for (const std::string& state : p.StateNames()) {
      // State "ImageOver" of "Form/btnOK" becomes "Form/btnOK.ImageOver"; the nameless state adds
      // no dot.
      const std::string name = p.name + (state.empty() ? "" : "." + state);
      SCOPED_TRACE(name);
      const TPixelImage one = ReadSkinFile(SkinFile(name));
      // An unreadable file comes back as an empty image of size 0x0, so this stops before the size
      // checks would report a misleading mismatch.
      ASSERT_FALSE(one.pixels.empty()) << "missing or unreadable: " << SkinFile(name);
      // The file's width is not always the picture's: a strip holds its frames side by side, while
      // the height stays that of one frame.
      EXPECT_EQ(one.width, p.FileWidth());
      EXPECT_EQ(one.height, p.height);
      const TPixelImage two = ReadSkinFile(SkinFile(name, 2));
      ASSERT_FALSE(two.pixels.empty()) << "missing or unreadable: " << SkinFile(name, 2);
      EXPECT_EQ(two.width, 2 * p.FileWidth());
      EXPECT_EQ(two.height, 2 * p.height);
      ++files;
    }
  }
  // Keeps the test from passing on a manifest with few or no pictures, where the loops would check
  // next to nothing. A state counts once for its two sizes.
  EXPECT_GT(files, 300);
}

TEST(SkinManifest, ReadsPicturesAndRefusesFaultyLines) {
  // One text with each kind of line: two colours, a font, a blank line, a comment, a picture with
  // states, a strip and a copy made with "as". Only the last three become pictures, in the order
  // written.
  const TSkinManifest m = ParseSkinManifest(
      "colour page #1E2429   # the page\n"
      "colour veil #17171780\n"
      "font wordmark DejaVu Sans bold 17\n"
      "\n"
      "# a comment\n"
      "Form/btnOK 109x37 button tone=primary margins=8,7,6,5 use=200x37 states=ImageNormal,ImageOver\n"
      "Form/icons 18x18 icon_list strip=a,b,c\n"
      "Other/btnOK as Form/btnOK\n");
  ASSERT_EQ(m.pictures.size(), 3u);
  EXPECT_EQ(m.Colour("page"), (TSkinColour{0x1E, 0x24, 0x29, 255}));
  // Eight hex digits carry the alpha in the last two, here 80; the six digits of "page" give alpha
  // 255.
  EXPECT_EQ(m.Colour("veil").a, 0x80);
  EXPECT_EQ(m.Font("wordmark").family, "DejaVu Sans");
  EXPECT_TRUE(m.Font("wordmark").bold);
  const TSkinPicture& ok = m.pictures[0];
  EXPECT_EQ(ok.width, 109);
  EXPECT_EQ(ok.recipe, "button");
  EXPECT_EQ(ok.Param("tone"), "primary");
  EXPECT_EQ(*ok.margins, (TSkinMargins{8, 7, 6, 5}));
  EXPECT_EQ(ok.use_width, 200);
  EXPECT_EQ(ok.FileName("ImageOver", 2), "Form/btnOK.ImageOver@2x.png");
  // Three frames of 18 pixels: 3 * 18 = 54.
  EXPECT_EQ(m.pictures[1].FileWidth(), 54);
  EXPECT_EQ(m.pictures[1].FileName(""), "Form/icons.png");
  // The copy takes over the states of its source but builds its file names from its own name.
  EXPECT_EQ(m.pictures[2].states, ok.states);
  EXPECT_EQ(m.pictures[2].FileName("ImageNormal"), "Other/btnOK.ImageNormal.png");

  // Each text is parsed on its own, so the copy of Form/b has no source to find, and the repeated
  // file needs both of its lines within one text.
  const char* faulty[] = {
      "Form/a 0x10 fill",                       // no size
      "Form/a 10x10",                           // no recipe
      "Form/a 10y10 fill",                      // not a size
      "Form/a 10x10 fill margins=1,2,3",        // three margins
      "Form/a 10x10 fill states=a,a",           // a state twice
      "Form/a 10x10 fill states=a strip=b",     // both kinds
      "Form/a 10x10 fill stray",                // not key=value
      "a 10x10 fill",                           // no folder
      "Form/../a 10x10 fill",                   // leaves the folder
      "Form/a as Form/b",                       // "as" before its source
      "colour x #12345",                        // not a colour
      "font f Sans heavy 12",                   // no such weight
      "Form/a 10x10 fill\nForm/a 10x10 fill",   // one file twice
  };
  for (const char* text : faulty) {
    EXPECT_THROW(ParseSkinManifest(text), ESkinManifestError) << text;
  }
}

#pragma once
// The skin manifest: one readable text file that names every skin picture of the program with its
// size, the recipe that draws it, its states and its nine-slice margins, together with the small
// palette and type scale the recipes draw with.
//
//   # a comment
//   colour <name> #RRGGBB[AA]
//   font <name> <family, may hold blanks> <regular|bold> <px>
//   <picture> <W>x<H> <recipe> [key=value ...]
//   <picture> as <earlier picture>
//
// Keys with a meaning of their own:
//   states=a,b,c      one file per state: <picture>.a.png, <picture>.b.png ...
//   strip=a,b,c       one file holding the frames side by side (an image list); W x H is one frame
//   margins=L,T,R,B   the nine-slice margins the picture is drawn with
//   use=WxH           the size a form draws the picture at (the gallery shows it so)
// Every other key is a parameter of the recipe. "as" repeats an earlier picture under another
// name (the same drawing, states and margins).
//
// A picture is written at its size and again at twice its size as <file>@2x.png.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"

// A colour with alpha, 0..255 each.
struct TSkinColour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const TSkinColour&) const = default;
};

struct TSkinFont {
  std::string family;
  bool bold = false;
  double px = 12;
};

struct TSkinMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TSkinMargins&) const = default;
};

struct TSkinPicture {
  std::string name;     // "FormMsgBox/btnOK"
  int width = 0;        // of one state or frame
  int height = 0;
  std::string recipe;
  std::vector<std::string> states;  // one file each; empty: one file of the picture's name
  std::vector<std::string> frames;  // frames of one strip file
  std::optional<TSkinMargins> margins;
  int use_width = 0, use_height = 0;  // 0: drawn at its own size
  std::map<std::string, std::string> params;
  int line = 0;         // where the manifest defines it

  // The recipe's parameter, or `fallback`.
  std::string Param(const std::string& key, const std::string& fallback = {}) const;
  // The states (or the one nameless state) in order.
  std::vector<std::string> StateNames() const { return states.empty() ? std::vector<std::string>{""} : states; }
  // The file name of a state ("" for the picture itself), without folder; `scale` 2 adds "@2x".
  std::string FileName(const std::string& state, int scale = 1) const;
  // The width of one file (a strip holds all its frames).
  int FileWidth() const { return frames.empty() ? width : width * static_cast<int>(frames.size()); }
};

struct TSkinManifest {
  std::map<std::string, TSkinColour> colours;
  std::map<std::string, TSkinFont> fonts;
  std::vector<TSkinPicture> pictures;

  // A palette colour by name; ESkinManifestError when it is not there.
  TSkinColour Colour(const std::string& name) const;
  const TSkinFont& Font(const std::string& name) const;
  const TSkinPicture* Find(const std::string& name) const;
};

class ESkinManifestError : public Exception {
 public:
  using Exception::Exception;
};

// Reads a manifest (the text of the file); raises ESkinManifestError naming the line at fault:
// unknown line kinds, bad sizes or colours, a picture file named twice, "as" before its source.
TSkinManifest ParseSkinManifest(const std::string& text);
TSkinManifest LoadSkinManifest(const std::string& path);

// "#RRGGBB" or "#RRGGBBAA"; nullopt for anything else.
std::optional<TSkinColour> ParseSkinColour(const std::string& text);

/*
 * Turns manifest pictures into PNG files. WriteSkinFiles walks the pictures, their states and both
 * scales; for each file RenderSkinFile draws on a Cairo surface and copies the pixels to a bitmap,
 * and EncodeSkinPng makes the file's bytes from it. The drawing itself is done by recipe
 * functions, which DrawOne calls with a filled TRecipeContext. Old files are deleted only after
 * every picture has been drawn and written, so an exception on the way leaves them in place.
 */
#include "tools/skingen/skin_render.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "controls/png_image.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "tools/skingen/skin_recipes.h"

namespace {

struct TSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Names the picture and its manifest line, so the message leads to the entry at fault.
[[noreturn]] void Fail(const TSkinPicture& picture, const std::string& what) {
  throw ESkinManifestError("skin manifest line " + std::to_string(picture.line) + " (" + picture.name + "): " + what);
}

// Draws one state or frame in the picture's own units. The clip keeps a recipe from painting into
// the neighbouring frame of a strip, and save and restore undo the clip and any pen, dash or
// source the recipe leaves set.
void DrawOne(TRecipe recipe, cairo_t* cr, const TSkinManifest& manifest, const TSkinPicture& picture,
             const std::string& state, int index) {
  TRecipeContext context;
  context.cr = cr;
  context.manifest = &manifest;
  context.picture = &picture;
  context.state = state;
  context.index = index;
  context.w = picture.width;
  context.h = picture.height;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, picture.width, picture.height);
  cairo_clip(cr);
  recipe(context);
  cairo_restore(cr);
}

}  // namespace

void RenderSkinFile(const TSkinManifest& manifest, const TSkinPicture& picture, const std::string& state, int scale,
                    TBitmap& out) {
  const TRecipe recipe = FindRecipe(picture.recipe);
  if (recipe == nullptr) Fail(picture, "no recipe \"" + picture.recipe + "\"");
  const int width = picture.FileWidth() * scale;
  const int height = picture.height * scale;
  std::unique_ptr<cairo_surface_t, TSurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, TContextDeleter> cr(cairo_create(surface.get()));
  // Recipes work in unscaled units and the matrix does the rest: a 100 by 30 picture at scale 2
  // fills 200 by 60 pixels.
  cairo_scale(cr.get(), scale, scale);
  // Without frames the file holds the one state asked for, and its place in StateNames becomes the
  // index. With frames, `state` is not looked at and each frame's name is passed as the state.
  if (picture.frames.empty()) {
    const std::vector<std::string> states = picture.StateNames();
    const auto it = std::find(states.begin(), states.end(), state);
    if (it == states.end()) Fail(picture, "no state \"" + state + "\"");
    DrawOne(recipe, cr.get(), manifest, picture, state, static_cast<int>(it - states.begin()));
  } else {
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
      cairo_save(cr.get());
      // Frames lie side by side: with a width of 20, frame 2 starts at x = 40, which is pixel 80
      // at scale 2.
      cairo_translate(cr.get(), static_cast<double>(i) * picture.width, 0);
      DrawOne(recipe, cr.get(), manifest, picture, picture.frames[i], static_cast<int>(i));
      cairo_restore(cr.get());
    }
  }
  // A Cairo context keeps its first error and ignores later drawing, so one check here covers the
  // surface, the context and all the drawing.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) Fail(picture, cairo_status_to_string(cairo_status(cr.get())));
  // Cairo may hold drawing back; it has to be flushed before the pixels are read directly.
  cairo_surface_flush(surface.get());

  // Cairo's ARGB32 is the bitmap's layout (premultiplied 0xAARRGGBB): rows are copied as they are.
  out.SetPixelFormat(pf32bit);
  out.SetSize(width, height);
  out.SetAlphaFormat(afPremultiplied);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Row by row, because Cairo's stride may be larger than width * 4.
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.ScanLine(y), data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4);
  }
}

// Looks for a pixel that is not opaque, stopping at the first, and sets the caller's bitmap to the
// matching alpha format. Dropping alpha loses nothing when every value is 0xFF, as premultiplied
// colours then equal the plain ones.
std::string EncodeSkinPng(TBitmap& pixels) {
  bool opaque = true;
  for (int y = 0; y < pixels.Height() && opaque; ++y) {
    const std::uint32_t* row = pixels.ScanLine(y);
    for (int x = 0; x < pixels.Width() && opaque; ++x) opaque = (row[x] >> 24) == 0xFF;
  }
  pixels.SetAlphaFormat(opaque ? afIgnored : afPremultiplied);
  TPngImage png;
  png.AssignBitmap(pixels, false, clNone);
  // Changing the filters or the level changes the bytes of the files, so WriteSkinFiles would
  // rewrite them although the pictures look the same.
  png.SetFilters(PngFilterBit(pfSub) | PngFilterBit(pfUp));
  png.SetCompressionLevel(9);
  TMemoryStream stream;
  png.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.GetSize()));
}

int WriteSkinFiles(const TSkinManifest& manifest, const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<fs::path> written;
  int count = 0;
  for (const TSkinPicture& picture : manifest.pictures) {
    for (const std::string& state : picture.StateNames()) {
      // Counted once for each state, not for each scale: a picture with three states adds 3 and
      // goes through the inner loop six times.
      ++count;
      for (int scale : {1, 2}) {
        const std::string path = JoinPath(folder, picture.FileName(state, scale));
        TBitmap pixels;
        RenderSkinFile(manifest, picture, state, scale, pixels);
        const std::string bytes = EncodeSkinPng(pixels);
        ForceDirectories(ExtractFilePath(path));
        if (!FileExists(path) || ReadFileToString(path) != bytes) WriteFileAtomic(path, bytes);
        // Normalised as the paths of the folder walk below are, so that the two spellings compare
        // equal.
        written.insert(fs::path(path).lexically_normal());
      }
    }
  }
  // Pictures the manifest no longer names go: PNG files (not links) in the manifest's own
  // subfolders only, so nothing else that lies in the output folder is touched.
  std::set<std::string> subfolders;
  // "frmAbout/img_Bg" gives "frmAbout"; a name without a slash is taken whole.
  for (const TSkinPicture& picture : manifest.pictures) subfolders.insert(picture.name.substr(0, picture.name.find('/')));
  std::error_code ec;
  std::vector<fs::path> stale;
  for (const std::string& sub : subfolders) {
    const fs::path root = fs::path(folder) / sub;
    // A subfolder that cannot be opened sets ec, and the loop is passed over.
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      // is_regular_file follows links, so the link test is needed as well.
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->path().extension() == ".png" &&
          written.count(it->path().lexically_normal()) == 0) {
        stale.push_back(it->path());
      }
    }
    ec.clear();
  }
  // Removed after the walk, so that no folder changes while it is being iterated. A file that
  // cannot be removed is passed over.
  for (const fs::path& p : stale) fs::remove(p, ec);
  return count;
}

#include "tools/skingen/skin_render.h"

#include <cairo.h>

#include <algorithm>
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

[[noreturn]] void Fail(const TSkinPicture& picture, const std::string& what) {
  throw ESkinManifestError("skin manifest line " + std::to_string(picture.line) + " (" + picture.name + "): " + what);
}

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

TSkinPixels RenderSkinFile(const TSkinManifest& manifest, const TSkinPicture& picture, const std::string& state,
                           int scale) {
  const TRecipe recipe = FindRecipe(picture.recipe);
  if (recipe == nullptr) Fail(picture, "no recipe \"" + picture.recipe + "\"");
  const int width = picture.FileWidth() * scale;
  const int height = picture.height * scale;
  std::unique_ptr<cairo_surface_t, TSurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, TContextDeleter> cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), scale, scale);
  if (picture.frames.empty()) {
    const std::vector<std::string> states = picture.StateNames();
    const auto it = std::find(states.begin(), states.end(), state);
    if (it == states.end()) Fail(picture, "no state \"" + state + "\"");
    DrawOne(recipe, cr.get(), manifest, picture, state, static_cast<int>(it - states.begin()));
  } else {
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
      cairo_save(cr.get());
      cairo_translate(cr.get(), static_cast<double>(i) * picture.width, 0);
      DrawOne(recipe, cr.get(), manifest, picture, picture.frames[i], static_cast<int>(i));
      cairo_restore(cr.get());
    }
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) Fail(picture, cairo_status_to_string(cairo_status(cr.get())));
  cairo_surface_flush(surface.get());

  TSkinPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];  // premultiplied 0xAARRGGBB
      const unsigned a = p >> 24;
      std::uint8_t* out = &pixels.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      if (a == 0) continue;
      auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
      out[0] = straight((p >> 16) & 0xFF);
      out[1] = straight((p >> 8) & 0xFF);
      out[2] = straight(p & 0xFF);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return pixels;
}

std::string EncodeSkinPng(const TSkinPixels& pixels) {
  bool opaque = true;
  for (std::size_t i = 3; i < pixels.rgba.size(); i += 4) opaque = opaque && pixels.rgba[i] == 255;
  TPngImage png;
  png.CreateEmptyImage(opaque ? 2 : 6, 8, pixels.width, pixels.height);
  TChunkIHDR* header = png.Header();
  for (int y = 0; y < pixels.height; ++y) {
    std::uint8_t* row = header->Rows() + static_cast<std::size_t>(pixels.height - 1 - y) * header->RowSize();
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint8_t* in = &pixels.rgba[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
      row[3 * x] = in[2];
      row[3 * x + 1] = in[1];
      row[3 * x + 2] = in[0];
      if (!opaque) header->Alpha()[static_cast<std::size_t>(y) * pixels.width + x] = in[3];
    }
  }
  png.SetFilters(0x1F);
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
      ++count;
      for (int scale : {1, 2}) {
        const std::string path = JoinPath(folder, picture.FileName(state, scale));
        const std::string bytes = EncodeSkinPng(RenderSkinFile(manifest, picture, state, scale));
        ForceDirectories(ExtractFilePath(path));
        if (!FileExists(path) || ReadFileToString(path) != bytes) WriteFileAtomic(path, bytes);
        written.insert(fs::path(path).lexically_normal());
      }
    }
  }
  // Pictures the manifest no longer names go (only PNG files of ours, links are not followed).
  std::error_code ec;
  std::vector<fs::path> stale;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->path().extension() == ".png" &&
        written.count(it->path().lexically_normal()) == 0) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
  return count;
}

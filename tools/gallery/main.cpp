// gallery: shows the skin pictures (and, as they are built, the skinned controls) in a real
// window, or renders them without a screen to a PNG file.
//   gallery [--section TEXT] [--scale 2] [--width W] [--height H] [--exit-after MS]
//   gallery --png FILE [--section TEXT] [--scale 2] [--width W]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/paint.h"
#include "tools/gallery/gallery_form.h"

namespace {

struct TArgs {
  TGalleryOptions options;
  std::string png;
  int exit_after = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: gallery [--section TEXT] [--scale 1|2] [--width W] [--height H] [--exit-after MS]\n"
               "       gallery --png FILE [--section TEXT] [--scale 1|2] [--width W]\n");
  return 2;
}

bool ParseArgs(int argc, char** argv, TArgs& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (arg == "--section") args.options.section = value;
    else if (arg == "--scale" && (number == 1 || number == 2)) args.options.scale = number;
    else if (arg == "--width" && number >= 200 && number <= 8192) args.options.width = number;
    else if (arg == "--height" && number >= 200 && number <= 8192) args.options.height = number;
    else if (arg == "--exit-after" && number > 0) args.exit_after = number;
    else if (arg == "--png") args.png = value;
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TArgs args;
  if (!ParseArgs(argc, argv, args)) return Usage();

  if (!args.png.empty()) {
    // No screen: the headless window system draws the window, which is as tall as its content.
    args.options.fit_content = true;
    auto* form = Application().CreateForm<TGalleryForm>(args.options);
    form->Show();
    Application().ProcessMessages();
    if (!SaveWindowToPng(form->Handle(), args.png)) {
      std::fprintf(stderr, "gallery: cannot write %s\n", args.png.c_str());
      return 1;
    }
    return 0;
  }

  std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
  if (!backend) {
    std::fprintf(stderr, "gallery: cannot open the display (DISPLAY=%s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  InstallWindowBackend(std::move(backend));
  auto* form = Application().CreateForm<TGalleryForm>(args.options);
  if (args.exit_after > 0) {
    auto* timer = MakeComponent<TTimer>(form);
    timer->SetInterval(static_cast<unsigned>(args.exit_after));
    timer->SetOnTimer([](TObject*) { Application().Terminate(); });
  }
  Application().Run();
  return 0;
}

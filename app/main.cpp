// The program Tovalin.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_version.h"
#include "device/itunes_environment.h"
#include "foundation/gui/program_entry.h"
#include "foundation/log.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "platform/win/gtk/gtk_backend.h"
#include "ui/main_form.h"

namespace {

// The environment variable that keeps the program off the screen (the headless window system,
// for tests): "1".
constexpr char kHeadlessVariable[] = "TOVALIN_HEADLESS";

bool Headless() {
  const char* value = std::getenv(kHeadlessVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The window system is chosen only by a process that is going to show its window.
void CreateMainForm() {
  if (!Headless()) {
    std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
    if (!backend) {
      std::fprintf(stderr, "Tovalin: cannot open the display (DISPLAY=%s).\n",
                   std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
      std::exit(1);
    }
    InstallWindowBackend(std::move(backend));
  }
  Application().CreateForm<TFormTovalinMain>(TMainFormStart::Program);
}

}  // namespace

int main(int argc, char** argv) {
  TProgramEntrySteps steps;
  steps.startup = {
      [] { WriteLog("Tovalin " TOVALIN_VERSION_TEXT " started"); },
  };
  steps.clear_uac = RestoreiTunesModuleRegistry;
  steps.create_main_form = CreateMainForm;
  return RunProgramEntry(argc, argv, steps);
}

#pragma once
// A dump of the components of the live forms, for end-to-end checks that find and click a
// control by its name: one line per component, owned components after their owner, as
//   <name path> <class> <left>,<top>,<width>,<height> <visible|hidden> <enabled|disabled>
// where the name path is the owner chain's names joined with "." ("FormMsgBox.btnOK"), the
// rectangle is on the screen (controls on a shown form; "-" for other components), and
// "visible" means the control can be seen (it and all its parents are visible).
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

struct TComponentDumpEntry {
  std::string path;
  std::string class_name;
  std::optional<TRect> screen_rect;
  bool visible = false;
  bool enabled = false;
};

// The entries of a component and everything it owns (recursively).
std::vector<TComponentDumpEntry> CollectComponentDump(TComponent* root);
// The entries of every live form.
std::vector<TComponentDumpEntry> CollectLiveFormsDump();
std::string FormatComponentDump(const std::vector<TComponentDumpEntry>& entries);
// The component with that name path among the live forms ("FormMsgBox.btnOK"), or null.
TComponent* FindComponentByPath(const std::string& path);

// The environment variable naming a file that the application keeps up to date with the dump of
// the live forms (rewritten when idle after something moved, appeared or went).
inline constexpr const char* kComponentDumpVariable = "TOVALIN_COMPONENT_DUMP";
void WriteComponentDumpWhenAsked();

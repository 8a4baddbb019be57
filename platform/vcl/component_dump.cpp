/*
 * Lists the components of the live forms as text and finds one of them by its dotted name path.
 * Collect walks the ownership tree depth first and adds an entry per component, which
 * FormatComponentDump turns into a line. WriteComponentDumpWhenAsked puts the result in a file if
 * the environment names one and the layout generation has changed since the last attempt.
 * FindComponentByPath goes the other way, from the names in a path down the same tree.
 */
#include "platform/vcl/component_dump.h"

#include <cstdlib>

#include "platform/base/files.h"
#include "platform/vcl/forms.h"

namespace {

void Collect(TComponent* component, const std::string& prefix, std::vector<TComponentDumpEntry>& out) {
  TComponentDumpEntry entry;
  // An unnamed component shows its class in parentheses. That is no valid component name, so
  // FindComponentByPath cannot follow such a step.
  const std::string name = component->Name().empty() ? "(" + component->ClassName() + ")" : component->Name();
  entry.path = prefix.empty() ? name : prefix + "." + name;
  entry.class_name = component->ClassName();
  if (auto* control = dynamic_cast<TControl*>(component)) {
    bool visible = true;
    bool enabled = true;
    // Visibility and enabling follow the parent chain, while the path and the recursion follow
    // ownership; the two trees can differ.
    for (TControl* c = control; c != nullptr; c = c->Parent()) {
      visible = visible && c->Visible();
      enabled = enabled && c->Enabled();
    }
    TCustomForm* form = GetParentForm(control);
    const bool placed = form != nullptr && form->HandleAllocated();
    if (placed) {
      TPoint origin;
      // Left and Top of a window without a parent are screen coordinates already; those of a child
      // count from its parent's client area.
      if (auto* window = dynamic_cast<TWinControl*>(control); window != nullptr && window->Parent() == nullptr) {
        origin = {window->Left(), window->Top()};
      } else if (control->Parent() != nullptr) {
        origin = control->Parent()->ClientToScreen({control->Left(), control->Top()});
      } else {
        origin = {control->Left(), control->Top()};
      }
      entry.screen_rect = Bounds(origin.X, origin.Y, control->Width(), control->Height());
    }
    entry.visible = visible && (form == nullptr || form->Showing());
    entry.enabled = enabled;
  }
  out.push_back(entry);
  for (TComponent* owned : component->ComponentList()) Collect(owned, entry.path, out);
}

}  // namespace

std::vector<TComponentDumpEntry> CollectComponentDump(TComponent* root) {
  std::vector<TComponentDumpEntry> out;
  if (root != nullptr) Collect(root, "", out);
  return out;
}

std::vector<TComponentDumpEntry> CollectLiveFormsDump() {
  std::vector<TComponentDumpEntry> out;
  for (TCustomForm* form : Screen().FormList()) Collect(form, "", out);
  return out;
}

std::string FormatComponentDump(const std::vector<TComponentDumpEntry>& entries) {
  std::string text;
  for (const TComponentDumpEntry& e : entries) {
    text += e.path + " " + e.class_name + " ";
    if (e.screen_rect) {
      const TRect& r = *e.screen_rect;
      text += std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Width()) + "," +
              std::to_string(r.Height());
    } else {
      text += "-";
    }
    text += e.visible ? " visible" : " hidden";
    text += e.enabled ? " enabled\n" : " disabled\n";
  }
  return text;
}

TComponent* FindComponentByPath(const std::string& path) {
  std::size_t start = 0;
  TComponent* current = nullptr;
  // The comparison includes the end so that "FormMsgBox." still yields its empty last name, for
  // which FindComponent answers null.
  while (start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (current == nullptr) {
      // Of several forms with the same name, the last in the list is taken.
      for (TCustomForm* form : Screen().FormList()) {
        if (SameText(form->Name(), name)) current = form;
      }
    } else {
      current = current->FindComponent(name);
    }
    if (current == nullptr || dot == std::string::npos) return current;
    start = dot + 1;
  }
  return current;
}

void WriteComponentDumpWhenAsked() {
  static unsigned long written_generation = 0;
  static bool written = false;
  const char* path = std::getenv(kComponentDumpVariable);
  if (path == nullptr || *path == '\0') return;
  if (written && written_generation == LayoutGeneration()) return;
  // Noted before the write, so a write that fails is not tried again until the layout changes once
  // more.
  written_generation = LayoutGeneration();
  written = true;
  try {
    WriteFileAtomic(path, FormatComponentDump(CollectLiveFormsDump()));
  } catch (const std::exception&) {
    // A dump that cannot be written is no reason to stop the program.
  }
}

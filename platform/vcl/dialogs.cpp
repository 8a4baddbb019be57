#include "platform/vcl/dialogs.h"

#include "platform/base/text.h"
#include "platform/vcl/forms.h"
#include "platform/win/chooser.h"

namespace {

std::vector<TChooserFilter> ParseFilter(const std::string& filter) {
  std::vector<TChooserFilter> filters;
  const std::vector<std::string> parts = SplitString(filter, "|");
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    TChooserFilter entry{parts[i], {}};
    for (const std::string& pattern : SplitString(parts[i + 1], ";")) {
      const std::string trimmed = Trim(pattern);
      if (!trimmed.empty()) entry.patterns.push_back(trimmed);
    }
    if (!entry.patterns.empty()) filters.push_back(std::move(entry));
  }
  return filters;
}

// The application's loop serves the chooser; a terminating application cancels it.
std::optional<std::string> RunInApplication(const TChooserRequest& request) {
  return RunChooser(request, [] {
    Application().HandleMessage();
    return !Application().Terminated();
  });
}

}  // namespace

bool TOpenDialog::Execute() {
  TChooserRequest request;
  request.kind = TChooserKind::OpenFile;
  request.title = title_;
  request.folder = initial_dir_;
  request.file_name = file_name_;
  request.filters = ParseFilter(filter_);
  request.filter_index = filter_index_ > 0 ? static_cast<std::size_t>(filter_index_ - 1) : 0;
  const std::optional<std::string> chosen = RunInApplication(request);
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory,
                     TSelectDirExtOpts options, TWinControl* parent) {
  TChooserRequest request;
  request.kind = TChooserKind::Folder;
  request.title = caption;
  request.folder = directory.empty() ? root : directory;
  request.file_name = directory;
  request.create_folders = options.Contains(sdNewFolder);
  if (parent != nullptr) {
    TCustomForm* form = GetParentForm(parent);
    if (form != nullptr && form->HandleAllocated()) request.owner = form->Handle();
  }
  const std::optional<std::string> chosen = RunInApplication(request);
  if (!chosen) return false;
  directory = *chosen;
  return true;
}

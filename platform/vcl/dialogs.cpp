/*
 * Runs the file and folder choosers and a small modal error box. Execute and SelectDirectory each
 * fill a TChooserRequest, pass it to RunChooserInApplication and store the answer only when there
 * is one, so a cancelled chooser leaves the caller's path as it was. ShowErrorBox builds its form
 * in code and blocks until it closes.
 */
#include "platform/vcl/dialogs.h"

#include "platform/base/text.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

namespace {

// Walks the parts two at a time, so a name without a pattern part after it is ignored, and a pair
// whose patterns are all blank is dropped. "A|*.a; *.b|B" gives one entry, A, with "*.a" and
// "*.b".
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

// The error box's form.
class TErrorBox final : public TForm {
 public:
  TErrorBox(TComponent* owner, const std::string& text) : TForm(owner) {
    SetName("ErrorBox");
    SetCaption(Application().Title());
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(360);
    SetClientHeight(112);
    TFormBuilder b(this);
    b.Add<TLabel>("lblMessage", this, [&text](TLabel& l) {
      l.SetAutoSize(false);
      l.SetWordWrap(true);
      // The label spans the client width less 16 on each side: 360 - 32 = 328.
      l.SetBounds(16, 16, 328, 48);
      l.SetCaption(text);
    });
    b.Add<TButton>("btnOK", this, [](TButton& button) {
      button.SetBounds(272, 76, 75, 25);
      button.SetCaption("OK");
      button.SetDefault(true);
      button.SetCancel(true);
      button.SetModalResult(mrOk);
    });
    b.Done();
  }
};

}  // namespace

std::optional<std::string> RunChooserInApplication(const TChooserRequest& request) {
  Application().CancelHint();  // the hint of what opened the chooser goes with it
  // The callback handles the application's messages and returns false once it is terminating,
  // which is what ends the chooser then.
  return RunChooser(request, [] {
    Application().HandleMessage();
    return !Application().Terminated();
  });
}

void ShowErrorBox(const std::string& text) {
  // The box has no owner component, so this pointer has to hold it until ShowModal returns.
  const TComponentPtr<TErrorBox> box(MakeComponent<TErrorBox>(nullptr, text));
  box->ShowModal();
}

bool TOpenDialog::Execute() {
  TChooserRequest request;
  request.kind = TChooserKind::OpenFile;
  request.title = title_;
  request.folder = initial_dir_;
  request.file_name = file_name_;
  request.filters = ParseFilter(filter_);
  // The property counts from 1 and the request from 0: 2 becomes 1, while zero and negative values
  // select the first filter.
  request.filter_index = filter_index_ > 0 ? static_cast<std::size_t>(filter_index_ - 1) : 0;
  const std::optional<std::string> chosen = RunChooserInApplication(request);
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
    // A form whose window does not exist yet is not used as owner.
    if (form != nullptr && form->HandleAllocated()) request.owner = form->Handle();
  }
  const std::optional<std::string> chosen = RunChooserInApplication(request);
  if (!chosen) return false;
  directory = *chosen;
  return true;
}

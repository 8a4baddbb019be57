#pragma once
// The start page: the frame on the main window's home page. It guides the user from no device to
// a connected, trusted device, backs that device up or lists the backups on the computer, and
// leads into the repair page.
#include "platform/vcl/forms.h"

class TAMoblieDevice;
class TARestoreModeDevice;
class TSkImageButton;

class TFrameHalfPageForm : public TFrame {
 public:
  explicit TFrameHalfPageForm(TComponent* owner);
  ~TFrameHalfPageForm() override;

  // The tab "iOS Device Lost"; the main window reads its button state.
  TSkImageButton* btnFromBackupPage = nullptr;

  // What the main window tells the page as devices come and go.
  void ShowDevice(TAMoblieDevice* device);
  void ClearDevice();
  void ShowRestoreDevice(TARestoreModeDevice* device);
  void ClearRestoreDevice();
  void ShowNeedTrust();
  void ClearNeedTrust();

  // Whether the page shows work in progress (a backup), so that closing asks first.
  bool ShowsProgress() const;
};

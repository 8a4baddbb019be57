#include "ui/start_page.h"

#include "controls/sk_image_button.h"

TFrameHalfPageForm::TFrameHalfPageForm(TComponent* owner) : TFrame(owner) {
  SetName("FrameHalfPageForm");
}

TFrameHalfPageForm::~TFrameHalfPageForm() = default;

void TFrameHalfPageForm::ShowDevice(TAMoblieDevice*) {}
void TFrameHalfPageForm::ClearDevice() {}
void TFrameHalfPageForm::ShowRestoreDevice(TARestoreModeDevice*) {}
void TFrameHalfPageForm::ClearRestoreDevice() {}
void TFrameHalfPageForm::ShowNeedTrust() {}
void TFrameHalfPageForm::ClearNeedTrust() {}
bool TFrameHalfPageForm::ShowsProgress() const { return false; }

#include "ui/results_page.h"

TFrameHoardexShowForm::TFrameHoardexShowForm(TComponent* owner) : TFrame(owner) {
  SetName("FrameHoardexShowForm");
}

TFrameHoardexShowForm::~TFrameHoardexShowForm() = default;

void TFrameHoardexShowForm::Scan(const std::string&, bool) {}
bool TFrameHoardexShowForm::IsRecoveryTarget(TAMoblieDevice*) const { return false; }

#include "ui/repair_page.h"

TFrameFixOS::TFrameFixOS(TComponent* owner) : TFrame(owner) { SetName("FrameFixOS"); }

TFrameFixOS::~TFrameFixOS() = default;

void TFrameFixOS::EnterRepair(const std::string&, int, const std::string&) {}
bool TFrameFixOS::IsRepairTarget(TAMoblieDevice*) const { return false; }
bool TFrameFixOS::IsRestoreRepairTarget(TARestoreModeDevice*) const { return false; }
bool TFrameFixOS::ShowsProgress() const { return false; }

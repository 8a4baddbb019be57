#include "ui/main_form.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/start_page.h"

std::atomic<unsigned char> ScanSource{0};

void TFormTovalinMain::CreatePages() {}
void TFormTovalinMain::ShowResults(const std::string&, bool) {}
void TFormTovalinMain::ShowRepairPage(const std::string&, int, const std::string&) {}
void TFormTovalinMain::BackHome() {}
void TFormTovalinMain::SetTaskbarProgress(int) {}
void TFormTovalinMain::ClearTaskbarProgress() {}

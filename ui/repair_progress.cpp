/*
 * Turns a restore stage and its percentage into bar units, and tidies the status text.
 */
#include "ui/repair_progress.h"

#include <algorithm>

#include "foundation/text_helpers.h"
#include "platform/base/text.h"

namespace {

int PerMilleOf(int stage) {
  if (stage >= 0 && stage < static_cast<int>(std::size(kRepairStagePerMille))) return kRepairStagePerMille[stage];
  return kRepairExtraStagePerMille;
}

// Rounds up, in long long so the product can't overflow: 101 units at 30 per mille give (3030 +
// 999) / 1000 = 4.
int CeilPerMille(int max, int per_mille) { return static_cast<int>((static_cast<long long>(max) * per_mille + 999) / 1000); }

}  // namespace

int RepairStageUnits(int max, int stage) { return CeilPerMille(max, PerMilleOf(stage)); }

int RepairProgressTarget(int max, int stage, int percent) {
  if (stage < 0) return 0;
  int target = 0;
  // The six listed shares add up to 1000, so stage 6 starts at a full bar; RepairAnimationEnd
  // holds it back.
  const int before = std::min(stage, static_cast<int>(std::size(kRepairStagePerMille)));
  for (int s = 0; s < before; ++s) target += RepairStageUnits(max, s);
  target += static_cast<int>(ScaleProgress(ProgressTotal{RepairStageUnits(max, stage)}, ProgressPart{percent}, ProgressWhole{100}));
  return target;
}

int RepairAnimationEnd(int max, int target, bool full) {
  if (full) return max;
  return std::min(target, max - max * 5 / 100);
}

std::string RepairStatusLine(const std::string& text) {
  std::string line = text;
  if (const auto dots = line.find("..."); dots != std::string::npos) line.erase(dots, 3);
  return Trim(line) + " ...";
}

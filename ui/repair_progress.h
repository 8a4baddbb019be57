#pragma once
// How the repair page shows the restore's stages on its bar: each stage has its share of the
// bar, a stage's percentage fills its share, and an unfinished repair never shows more than 95 %.
#include <string>

// Per mille of the bar for the stages 0 to 5, and for the extra stage past them.
inline constexpr int kRepairStagePerMille[] = {30, 230, 510, 130, 30, 70};
inline constexpr int kRepairExtraStagePerMille = 100;

// The bar units of a stage: ceil(max × its share).
int RepairStageUnits(int max, int stage);
// Where the bar goes for a stage at a percentage: the full units of the stages before it and
// the stage's own units scaled by the percentage.
int RepairProgressTarget(int max, int stage, int percent);
// Where an animation to the target stops: max when full, else at most max - floor(max × 5 %).
int RepairAnimationEnd(int max, int target, bool full);
// A status text as the page shows it while the repair goes on: its first "..." removed, trimmed,
// followed by " ...".
std::string RepairStatusLine(const std::string& text);

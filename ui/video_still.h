#pragma once
// Video stills through the media thumbnail library, bound from beside the program.
#include <string>

class TBudgetAccount;

// The still's picture file bytes (a bitmap file image) of a video file in format "mp4", "mov" or
// "m4v"; empty when the library is missing or could not make one, or when `budget` cannot give
// what cutting it may hold (see ExtractVideoFrameAs).
std::string CutVideoStill(const std::string& file, const std::string& format, TBudgetAccount* budget = nullptr);

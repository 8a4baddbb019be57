/*
 * Cuts a video's still by demuxer name, once the file is known to exist.
 */
#include "ui/video_still.h"

#include "platform/base/files.h"
#include "ui/video_frames.h"

std::string CutVideoStill(const std::string& file, const std::string& format, TBudgetAccount* budget) {
  if (!FileExists(file)) return {};
  return ExtractVideoFrameAs(file, format, budget);
}

#pragma once
// Still pictures of videos through the media thumbnail library (libframepeek.so beside the
// program), bound by name on first use.
#include <cstdint>
#include <string>

#include "thumblib/framepeek.h"

class TBudgetAccount;

// The demuxer name the library is given for a video's file name: "mp4", "mov" or "m4v" by its
// extension, whatever its case; "" for any other file (no picture is cut out of it).
std::string VideoDemuxerName(const std::string& file_name);

// What cutting one still may hold in memory at most, for a frame of the largest size the
// library takes: the decoded frame, its 32-bit copy, the bitmap image made of it and the copy
// handed back, about 16 bytes a pixel in all.
inline constexpr std::uint64_t kStillDecodeBytes = static_cast<std::uint64_t>(kMaxStillPixels) * 16;

// A frame of the video file as the library's BMP file image; "" when the file is no video the
// library reads, the library is missing, or the library refuses the file as outside data (a
// link, no regular file). Extractions run one at a time (the library's own lock). With
// `budget`, kStillDecodeBytes are charged to the scan's budget while the frame is cut; when
// they do not fit, nothing is cut and "" answered (the account is then spent).
std::string ExtractVideoFrame(const std::string& backup_file, const std::string& file_name,
                              TBudgetAccount* budget = nullptr);
// The same with the demuxer name given ("mp4", "mov", "m4v"; another is refused by the library).
std::string ExtractVideoFrameAs(const std::string& backup_file, const std::string& demuxer,
                                TBudgetAccount* budget = nullptr);

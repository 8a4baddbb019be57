#pragma once
// Still pictures of videos through the media thumbnail library (libframepeek.so beside the
// program), bound by name on first use.
#include <string>

// The demuxer name the library is given for a video's file name: "mp4", "mov" or "m4v" by its
// extension, whatever its case; "" for any other file (no picture is cut out of it).
std::string VideoDemuxerName(const std::string& file_name);

// A frame of the video file as the library's BMP file image; "" when the file is no video the
// library reads, the library is missing, or the library refuses the file as outside data (a
// link, no regular file). Extractions run one at a time (the library's own lock).
std::string ExtractVideoFrame(const std::string& backup_file, const std::string& file_name);

#pragma once
// Saving message rows as "Messages.html" with their attachments: one conversation after the
// other, in the order the rows come.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "foundation/gui/picture_decode.h"
#include "recovery/display_records.h"

class TTargetFolder;

// The JPEG a page shows of a HEIC or HEIF attachment: at the picture's own size, or fitted to
// kMaxPageJpegSide on its longer side; decoded through DecodePicture under kPageJpegBudget (one
// picture at a time, on the save's thread: a 48-megapixel photo fits it, in its memory and its
// time) and given up at a stop.
inline constexpr int kMaxPageJpegSide = 4096;
inline constexpr TDecodeBudget kPageJpegBudget{100, 16, std::uint64_t{512} << 20, kPictureLeastTime,
                                               kPictureTimePerMegapixel};
inline constexpr int kPageJpegQuality = 85;
// The JPEG bytes, "" when the picture cannot be decoded within the budget (the reason logged).
std::string HeifPictureAsJpeg(const std::string& picture);

// The conversation a message belongs to: its name, else its address, else "unknown".
std::string MessageConversation(const TDisplaySMSRecord& record);

// Writes "Messages.html" into the folder and answers how many rows were lost: every row when the
// folder is missing or the page cannot be written, else the attachments that could not be
// copied. Once the page is written, `add_to_attachments` (when given) is called with the folder
// the attachments went to, where one was made, for the page's own files there; what it answers
// counts as lost too. `progress` (when given) hears how many of the rows are written as each is
// (its attachment copied, its JPEG made).
int SaveMessagesHtml(const TTargetFolder& folder, const std::string& device_name,
                     std::span<const TDisplaySMSRecord* const> rows,
                     const std::function<int(const TTargetFolder& attachments)>& add_to_attachments = {},
                     const std::function<void(std::size_t done, std::size_t count)>& progress = {});

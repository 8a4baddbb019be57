#pragma once
// Saving message rows as "Messages.html" with their attachments: one conversation after the
// other, in the order the rows come.
#include <span>
#include <string>

#include "recovery/display_records.h"

// The conversation a message belongs to: its name, else its address, else "unknown".
std::string MessageConversation(const TDisplaySMSRecord& record);

// Writes "Messages.html" into the folder (ending with "/") and answers how many rows were lost:
// every row when the folder is missing or the page cannot be written, else the attachments that
// could not be copied.
int SaveMessagesHtml(const std::string& folder, const std::string& device_name,
                     std::span<const TDisplaySMSRecord* const> rows);

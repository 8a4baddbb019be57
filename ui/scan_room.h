#pragma once
// How much room a scan needs in the private temporary folder: the working copies of the
// backup's databases that the categories read through a copy of their own (the messages, the
// calendar, the WhatsApp chats, the photo library with its log once for the photos and once for
// the videos, the photos' thumbnail caches), which may all exist at once. Known before the scan starts, so a folder too
// small for them can be changed before anything fails.
#include <cstdint>

class TManifestFile;

std::uint64_t ScanCopyBytes(const TManifestFile& manifest);

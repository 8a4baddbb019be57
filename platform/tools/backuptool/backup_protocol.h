#pragma once
// The backup tool's pipe protocol, as the program (the server) and the tool (the client) both
// speak it.
//
// The tool is started in one of two ways:
//   AppleMobileBackup --pipe <socket path>           the program asks for the backup over the pipe
//   AppleMobileBackup --backup --target <UDID>       the tool backs that device up on its own and
//                                                    tells the outcome by its exit code (0 = done)
//
// Each message is a frame (platform/os/pipe_frames.h): a 4-byte little-endian length, then
// that many bytes of an XML property list in UTF-8 without byte-order mark and without a
// terminating zero. The program sends one request (a dictionary with AMSRequestKey
// "AMSBackupRequest" and the device's UDID under AMSTargetIdentifierKey); the tool answers
// with dictionaries carrying the progress (AMSBackupPercentageKey, an unsigned integer) or a
// failure (errorCode, an unsigned integer, with an optional errorDescription text), and closes
// the pipe when it is done. While it works it repeats its last percentage at least every
// kBackupToolHeartbeatMs, so a silent tool is a hung tool.
#include <cstddef>
#include <cstdint>

inline constexpr char kBackupToolPipeOption[] = "--pipe";
inline constexpr char kBackupToolBackupOption[] = "--backup";
inline constexpr char kBackupToolTargetOption[] = "--target";

inline constexpr char kAMSRequestKey[] = "AMSRequestKey";
inline constexpr char kAMSBackupRequest[] = "AMSBackupRequest";
inline constexpr char kAMSTargetIdentifierKey[] = "AMSTargetIdentifierKey";
inline constexpr char kAMSDeviceIdentifierKey[] = "AMSDeviceIdentifierKey";
inline constexpr char kAMSMessageSignatureKey[] = "AMSMessageSignatureKey";
inline constexpr char kAMSBackupPercentageKey[] = "AMSBackupPercentageKey";
inline constexpr char kBackupErrorCodeKey[] = "errorCode";
inline constexpr char kBackupErrorDescriptionKey[] = "errorDescription";

// The longest message either side accepts; a longer one is a protocol error.
inline constexpr std::size_t kBackupMessageMaxBytes = 1u << 20;
// The tool repeats its progress at least this often while it works.
inline constexpr int kBackupToolHeartbeatMs = 10000;

// The tool's own failure codes (errorCode, and the reason behind a non-zero exit code).
inline constexpr std::uint32_t kBackupToolBadRequest = 0x71000001;       // no or a malformed request
inline constexpr std::uint32_t kBackupToolDeviceNotFound = 0x71000002;   // no device with that UDID
inline constexpr std::uint32_t kBackupToolDeviceFailed = 0x71000003;     // the device's services did not answer
inline constexpr std::uint32_t kBackupToolFolderFailed = 0x71000004;     // the backup folder cannot be written
inline constexpr std::uint32_t kBackupToolDeviceRefused = 0x71000005;    // the device ended the backup with an error
inline constexpr std::uint32_t kBackupToolProtocolError = 0x71000006;    // the device sent what the tool cannot follow
inline constexpr std::uint32_t kBackupToolNoCommonVersion = 0x71000007;  // no protocol version both sides speak
inline constexpr std::uint32_t kBackupToolNoBackupSource = 0x71000008;   // a virtual device without a backup
inline constexpr std::uint32_t kBackupToolSyncLocked = 0x71000009;       // another sync holds the device
inline constexpr std::uint32_t kBackupToolTooManyEntries = 0x7100000A;  // more entries than a backup may hold

#pragma once
// The repair pipe: how the restore wrapper (the client) tells the repair page (the server) how
// a repair goes. One message per connection, never answered (the server closes the connection):
//
//   offset 0   4 bytes  Type, little-endian: 0 started, 1 finished, 2 progress, 3 status text
//   offset 4   4 bytes  Flag: type 1 the result (0 success, else an error number); type 2 the
//                       stage (0 to 5, 6 the extra stage past the six); type 3 the value 1 marks
//                       the final status text (the one to show when the repair fails)
//   offset 8   4 bytes  Value: type 2 the percentage within the stage
//   offset 12  rest     Text: UTF-8, ending at a zero byte; taken only when the message is at
//                       least 14 bytes long
//
// The server accepts only a client of its own user that is the wrapper it started.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr char kRepairPipeName[] = "tl_5E69BDEC_7EF2_4421_9043_3B20BE3314B4";

inline constexpr std::int32_t kRepairStarted = 0;
inline constexpr std::int32_t kRepairFinished = 1;
inline constexpr std::int32_t kRepairProgress = 2;
inline constexpr std::int32_t kRepairStatus = 3;

// The stages of a repair as the progress messages number them, and the extra stage after them.
inline constexpr std::int32_t kRepairStageCount = 6;
inline constexpr std::int32_t kRepairExtraStage = 6;

// The longest text a message carries (a longer one is cut).
inline constexpr std::size_t kRepairTextMax = 1024;

struct TMsgRecord {
  std::int32_t Type = 0;
  std::int32_t Flag = 0;
  std::int32_t Value = 0;
  std::string Text;

  bool operator==(const TMsgRecord&) const = default;
};

// The bytes of a message; the text is cut to kRepairTextMax bytes and ends with a zero byte.
std::vector<std::uint8_t> EncodeRepairMessage(const TMsgRecord& message);

// Reads a message the pipe delivered. Nothing for a message this side cannot trust: shorter
// than 12 bytes, of an unknown type, a progress message with a negative or unknown stage. A
// progress percentage outside 0 to 100 is brought into it. The text loses carriage returns
// and line feeds, is cut to kRepairTextMax bytes, and invalid UTF-8 in it is replaced.
std::optional<TMsgRecord> ParseRepairMessage(std::span<const std::uint8_t> bytes);

// The table parsers' start finders and record parsers over arbitrary bytes. The first byte
// picks the table (messages, calendar of each layout, calls of each layout, WhatsApp, then the
// messages of iOS 5 and their MMS parts); the rest
// is carved as a database file by the engine with that table's parser, and each record parser
// is also run directly at the first positions of the bytes, as carved and as freeblock
// content. Nothing may read outside the bytes, loop, or take unbounded memory. The message
// table is carved on several threads too, and with every record header read anew, with the
// messages of one thread in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "recovery/carved_record.h"
#include "recovery/parser_calendar.h"
#include "recovery/parser_callhistory.h"
#include "recovery/mms_parts.h"
#include "recovery/parser_sms.h"
#include "recovery/parser_sms_ios5.h"
#include "recovery/parser_whatsapp.h"
#include "tests/recovery/support/message_digest.h"

namespace {

struct TCarvers {
  std::vector<TMessage> messages;
  std::vector<TCalendarItem> items;
  std::vector<TZCallRecord> records;
  std::vector<TCall> calls;
  std::vector<TZwamessage> whatsapp;
  std::vector<TMsgPiece> pieces;
};

// Binds the chosen table's carver to the engine and returns its table's name.
template <typename TUse>
void WithCarver(int which, TParserInfo& engine, TCarvers& out, TUse use) {
  switch (which) {
    case 0:
    case 1: {
      TMessageCarver carver(engine, out.messages, which == 0 ? 38 : 51);
      use([&](TRecordStream& s, bool fb) {
        return which == 0 ? carver.ParseMessageRecord38(s, 0, fb) : carver.ParseMessageRecord51(s, 0, fb);
      });
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      const TCalendarLayout layouts[] = {TCalendarLayout::Ios7, TCalendarLayout::Ios8, TCalendarLayout::Ios9,
                                         TCalendarLayout::Ios10};
      TCalendarCarver carver(engine, out.items, layouts[which - 2]);
      use([&](TRecordStream& s, bool fb) { return carver.ParseCalendarItem(s, 0, fb); });
      break;
    }
    case 6:
    case 7:
    case 8: {
      const TCallLayout layouts[] = {TCallLayout::Ios7, TCallLayout::Ios8, TCallLayout::Ios9};
      TCallCarver carver(engine, out.records, out.calls, layouts[which - 6]);
      use([&](TRecordStream& s, bool fb) {
        return which == 6 ? carver.ParseCallRecord7(s, 0, fb)
                          : which == 7 ? carver.ParseCallRecord8(s, 0, fb) : carver.ParseCallRecord9(s, 0, fb);
      });
      break;
    }
    case 9: {
      TWhatsappCarver carver(engine, out.whatsapp);
      use([&](TRecordStream& s, bool fb) { return carver.ParseWhatsappRecord(s, 0, fb); });
      break;
    }
    case 10: {
      TMessageCarverIos5 carver(engine, out.messages, 33);
      use([&](TRecordStream& s, bool fb) { return carver.ParseMessageRecord(s, 0, fb); });
      break;
    }
    default: {
      TMsgPieceCarver carver(engine, out.pieces);
      use([&](TRecordStream& s, bool fb) { return carver.ParsePieceRecord(s, 0, fb); });
      break;
    }
  }
}

const char* TableOf(int which) {
  if (which <= 1) return "message";
  if (which <= 5) return "CalendarItem";
  if (which == 6) return "call";
  if (which <= 8) return "ZCALLRECORD";
  if (which == 9) return "ZWAMESSAGE";
  return which == 10 ? "message" : "msg_pieces";
}

constexpr int kColumns[] = {38, 51, 52, 59, 61, 67, 14, 17, 18, 29, 33, 12};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int which = data[0] % 12;
  std::vector<std::uint8_t> image(data + 1, data + size);
  TCarvers out;
  {
    // The record parser straight on the bytes.
    TParserInfo engine(std::vector<std::uint8_t>(), TableOf(which), kColumns[which]);
    WithCarver(which, engine, out, [&](auto parse) {
      TRecordStream stream(image);
      for (std::int64_t position = 0; position < static_cast<std::int64_t>(image.size()) && position < 256; ++position)
        for (const bool from_freeblock : {false, true}) {
          stream.Seek(position);
          parse(stream, from_freeblock);
        }
    });
  }
  // The engine over the bytes as a database file, once as they are and once with a page size
  // it accepts.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (image.size() < 100) break;
      const std::uint32_t page_size = 512u << (image[16] % 3);
      image[16] = static_cast<std::uint8_t>(page_size >> 8);
      image[17] = 0;
      image[20] = 0;
    }
    TParserInfo engine(image, TableOf(which), kColumns[which]);
    WithCarver(which, engine, out, [&](auto) { engine.ParseTable(); });
    if (which <= 1) {
      // One thread, several threads, and one thread reading every record header anew instead
      // of taking the serial types the engine read: the same messages in the same order.
      struct TRun {
        int threads;
        bool take_engine_types;
      };
      constexpr TRun kRuns[] = {{1, true}, {3, true}, {1, false}};
      std::vector<std::vector<TMessage>> found(std::size(kRuns));
      std::vector<std::vector<bool>> truncated(std::size(kRuns));
      for (std::size_t i = 0; i < std::size(kRuns); ++i) {
        TParserInfo carving(image, TableOf(which), kColumns[which]);
        truncated[i] = CarveTable<TMessageCarver>(carving, kRuns[i].threads, found[i], kColumns[which],
                                                  kRuns[i].take_engine_types);
      }
      for (std::size_t i = 1; i < std::size(kRuns); ++i)
        if (truncated[i] != truncated[0] || MessagesDigest(found[i]) != MessagesDigest(found[0])) std::abort();
    }
  }
  return 0;
}

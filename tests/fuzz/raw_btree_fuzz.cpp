// A damaged file's pages read without SQLite: the page-size guess, the schema entry searched on
// any page, the walk of the table's b-tree with its row-id bounds, the leaves taken from
// outside it by their records, the freelist found by its trunks' shape, the live records read
// with their overflow chains, and the columns of the CREATE statements found. Whatever the
// bytes, it must end, stay within its bounds and keep its memory bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "recovery/carved_record.h"
#include "recovery/parser_info.h"
#include "recovery/schema_sql.h"
#include "tests/recovery/support/generic_carver.h"

namespace {

void ReadDamaged(std::vector<std::uint8_t> image) {
  TParserInfo engine(std::move(image), "message", 51);
  engine.SetDamaged("fuzz");
  TGenericCarver carver(engine, 51, {{0x00, 0x55}});
  carver.KeepRows = false;
  std::int64_t sum = 0;
  engine.ReadLiveRecords([&](std::int64_t row_id, const TCarvedRecord& record) {
    sum += row_id;
    for (int column = 0; column < record.Count(); ++column) {
      sum += record.Integer(column);
      sum += static_cast<std::int64_t>(record.Text(column).size());
      sum += static_cast<std::int64_t>(record.ColumnBytes(column).size());
    }
  });
  ParseCreateTable(engine.TableSql());
  engine.ParseTable();
  if (sum == 42) engine.ReadLiveRecords([](std::int64_t, const TCarvedRecord&) {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseCreateTable(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::uint8_t> image(data, data + size);
  ReadDamaged(image);
  if (image.size() >= 100) {
    // Once with a header whose page size the engine takes, once with none (the size guessed
    // from the pages).
    const std::uint32_t page_size = 512u << (image[16] % 3);
    std::vector<std::uint8_t> sized = image;
    sized[16] = static_cast<std::uint8_t>(page_size >> 8);
    sized[17] = 0;
    sized[20] = 0;
    ReadDamaged(std::move(sized));
    image[0] ^= 0xFF;
    image[16] = 0xFF;
    ReadDamaged(std::move(image));
  }
  return 0;
}

// Files of outside data: a link, a FIFO, a socket, a device or a folder in a file's place is
// refused without being opened or followed, a file larger than its cap is refused, and what is
// read or copied comes from the one descriptor that was checked.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/checked_file.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"
#include "platform/base/temp_folder.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"

TEST(CheckedFile, EverythingButARegularFileIsRefusedUnopened) {
  const ScopedTempFolder dir;
  const std::string outside = dir.Path() + "secret.txt";
  WriteTestFile(outside, "private key");
  struct TRefusal {
    int code;
    const char* said;
  };
  const auto expected = [](THostileEntry kind) -> TRefusal {
    switch (kind) {
      case THostileEntry::LinkOutside:
      case THostileEntry::LinkToDevZero: return {ELOOP, "is a symbolic link"};
      case THostileEntry::Fifo: return {ENODEV, "is a FIFO"};
      case THostileEntry::Socket: return {ENODEV, "is a socket"};
      case THostileEntry::Device: return {ENODEV, "is a device"};
      case THostileEntry::Folder: return {EISDIR, "is a folder"};
    }
    return {};
  };
  for (const THostileEntry kind : kHostileEntries) {
    SCOPED_TRACE(HostileEntryName(kind));
    const TRefusal c = expected(kind);
    const std::string path = dir.Path() + "entry";
    if (!MakeHostileEntry(path, kind, outside)) {
      // Making device nodes needs rights a test may not have.
      std::printf("skipped: cannot make a %s here\n", HostileEntryName(kind));
      continue;
    }
    const TCheckedFile file(path, 1 << 20);
    EXPECT_FALSE(file.Ok());
    EXPECT_EQ(file.ErrorCode(), c.code);
    EXPECT_NE(file.Error().find(c.said), std::string::npos) << file.Error();
    EXPECT_THROW(file.ReadAll(), EOSError);
    // A copy of it is refused the same way and leaves nothing behind.
    const std::string copy = dir.Path() + "copy";
    EXPECT_EQ(CopyToNewFile(path, copy), c.code);
    EXPECT_FALSE(PathExists(copy));
    EXPECT_THROW(TMappedFile{path}, EOSError);
    EXPECT_EQ(ReadFileToString(outside), "private key");
  }
}

TEST(CheckedFile, SizeCapAndMissingFiles) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "big", std::string(100, 'x'));
  const TCheckedFile big(dir.Path() + "big", 99);
  EXPECT_FALSE(big.Ok());
  EXPECT_EQ(big.ErrorCode(), EFBIG);
  EXPECT_TRUE(TCheckedFile(dir.Path() + "big", 100).Ok());

  const TCheckedFile missing(dir.Path() + "missing", 100);
  EXPECT_EQ(missing.ErrorCode(), ENOENT);
  EXPECT_NE(missing.Error().find("No such file"), std::string::npos) << missing.Error();
  const TCheckedFile none;
  EXPECT_FALSE(none.Ok());
  EXPECT_NE(none.CopyToNewFile(dir.Path() + "x", 0600), 0) << "a file never opened copies nothing";
  EXPECT_FALSE(PathExists(dir.Path() + "x"));
}

TEST(CheckedFile, ReadsAndCopiesTheCheckedFile) {
  const ScopedTempFolder dir;
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
  WriteTestFile(dir.Path() + "photo.jpg", content);
  const TCheckedFile file(dir.Path() + "photo.jpg", kMaxPhotoFileBytes);
  ASSERT_TRUE(file.Ok()) << file.Error();
  EXPECT_EQ(file.Size(), content.size());
  EXPECT_EQ(file.ReadAll(), content);
  EXPECT_EQ(file.ReadAll(), content) << "read from the start again";

  // A working copy: mode 0600 (the umask cannot widen it), never over an existing file.
  const std::string copy = dir.Path() + "copy.jpg";
  ASSERT_EQ(file.CopyToNewFile(copy, 0600), 0);
  EXPECT_EQ(ReadFileToString(copy), content);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file.CopyToNewFile(copy, 0600), EEXIST);
  // A link planted at the copy's name is not followed either.
  ASSERT_EQ(symlink((dir.Path() + "elsewhere").c_str(), (dir.Path() + "planted").c_str()), 0);
  EXPECT_EQ(file.CopyToNewFile(dir.Path() + "planted", 0600), EEXIST);
  EXPECT_FALSE(PathExists(dir.Path() + "elsewhere"));

  // The name swapped for a link after the check: what was opened is what is read.
  ASSERT_EQ(rename(copy.c_str(), (dir.Path() + "moved.jpg").c_str()), 0);
  WriteTestFile(dir.Path() + "other", "other bytes");
  const TCheckedFile opened(dir.Path() + "moved.jpg", kMaxPhotoFileBytes);
  ASSERT_TRUE(opened.Ok());
  ASSERT_EQ(unlink((dir.Path() + "moved.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir.Path() + "other").c_str(), (dir.Path() + "moved.jpg").c_str()), 0);
  EXPECT_EQ(opened.ReadAll(), content);
}

TEST(CheckedFile, MappedFilesAreCheckedToo) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "data", "0123456789");
  EXPECT_EQ(TMappedFile(dir.Path() + "data").Size(), 10u);
  EXPECT_THROW(TMappedFile(dir.Path() + "data", false, 9), EOSError);
  const TCheckedFile file(dir.Path() + "data", 100);
  EXPECT_EQ(TMappedFile(file).Bytes()[9], '9');
  // Read in at once: the same bytes, and they outlive a move of the mapping.
  TMappedFile read_in(dir.Path() + "data", true);
  const TMappedFile moved = std::move(read_in);
  EXPECT_EQ(std::string(moved.Bytes().begin(), moved.Bytes().end()), "0123456789");
  EXPECT_THROW(TMappedFile(dir.Path() + "data", true, 9), EOSError);
}

TEST(CheckedFile, ALargeFileIsReadInWholeAndInOrder) {
  // Large enough to be read in parts, with a last part shorter than the others: every byte
  // lands where it belongs (each 4-byte word holds its own offset).
  const ScopedTempFolder dir;
  const std::size_t size = (std::size_t{65} << 20) + 123;
  std::string content(size, '\0');
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const auto word = static_cast<std::uint32_t>(i);
    std::memcpy(content.data() + i, &word, 4);
  }
  WriteTestFile(dir.Path() + "large", content);
  const TMappedFile read_in(dir.Path() + "large", true);
  ASSERT_EQ(read_in.Size(), size);
  EXPECT_EQ(std::memcmp(content.data(), read_in.Bytes().data(), size), 0);
}

TEST(CheckedFile, ReleasedBytesReadAsBefore) {
  // Memory handed back, read in or mapped, in whole pages and in pieces that are no whole
  // page, at the start, in the middle and at the end: every byte still reads as the file has it.
  const ScopedTempFolder dir;
  const std::size_t size = (std::size_t{5} << 20) + 777;
  std::string content(size, '\0');
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const auto word = static_cast<std::uint32_t>(i * 2654435761U);
    std::memcpy(content.data() + i, &word, 4);
  }
  WriteTestFile(dir.Path() + "large", content);
  for (const bool read_in : {true, false}) {
    SCOPED_TRACE(read_in ? "read in" : "mapped");
    const TMappedFile file(dir.Path() + "large", read_in);
    ASSERT_EQ(file.Size(), size);
    file.ReleaseRange(0, std::size_t{2} << 20);
    file.ReleaseRange((std::size_t{3} << 20) + 100, 5000);
    file.ReleaseRange(size - 9000, 20000);
    file.ReleaseRange(size + 10, 4096);
    EXPECT_EQ(std::memcmp(content.data(), file.Bytes().data(), size), 0);
    file.ReleaseRange(0, size);
    EXPECT_EQ(std::memcmp(content.data(), file.Bytes().data(), size), 0);
  }
  // A file cut short after it was read in keeps the bytes it had: they could not be read again.
  const TMappedFile read_in(dir.Path() + "large", true);
  ASSERT_EQ(truncate((dir.Path() + "large").c_str(), 4096), 0);
  read_in.ReleaseRange(0, size);
  EXPECT_EQ(std::memcmp(content.data(), read_in.Bytes().data(), size), 0);
}

TEST(CheckedFile, CopiesOfSparseFilesKeepTheirHoles) {
  // Sparse giants as a crafted backup holds them: the copy has every byte where the file has
  // it and takes no more disk than the file does, however large the file says it is.
  const ScopedTempFolder dir;
  const std::string page(4096, 'd');
  struct TCase {
    const char* name;
    std::uint64_t size;
    std::vector<TSparsePiece> pieces;
  };
  const TCase cases[] = {
      {"only a hole", std::uint64_t{1} << 30, {}},
      {"a database with a tail of 2 GB", (std::uint64_t{2} << 30) + 8192, {{0, page + page}}},
      {"data in the middle", std::uint64_t{3} << 30, {{std::uint64_t{3} << 29, page}}},
      {"data at the very end", (std::uint64_t{1} << 30) + 10, {{std::uint64_t{1} << 30, "0123456789"}}},
      {"pieces not on page bounds", 1000000, {{5, "abc"}, {70000, page}, {999990, "z"}}},
      {"no hole", 3 * 4096, {{0, page + page + page}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.Path() + "giant";
    MakeSparseFile(source, c.size, c.pieces);
    const TCheckedFile file(source, std::uint64_t{4} << 30);
    ASSERT_TRUE(file.Ok()) << file.Error();
    EXPECT_EQ(file.AllocatedBytes(), std::min(AllocatedBytesOf(source), c.size));
    for (const bool to_descriptor : {false, true}) {
      SCOPED_TRACE(to_descriptor ? "to a descriptor after a header" : "to a new file");
      const std::string copy = dir.Path() + "copy";
      unlink(copy.c_str());
      std::uint64_t base = 0;
      if (to_descriptor) {
        // Written from the descriptor's position on: what stands before it stays.
        const int fd = open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "HEAD", 4), 4);
        base = 4;
        EXPECT_EQ(file.CopyToDescriptor(fd), 0);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(base + c.size)) << "the position stands at the end";
        close(fd);
      } else {
        ASSERT_EQ(file.CopyToNewFile(copy, 0600), 0);
      }
      EXPECT_EQ(FileSizeOf(copy).value_or(-1), static_cast<std::int64_t>(base + c.size));
      // A page of slack for the header and for pieces that share a block.
      EXPECT_LE(AllocatedBytesOf(copy), AllocatedBytesOf(source) + 8192) << "the copy was made dense";
      const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      std::string head(4, '\0');
      if (to_descriptor) {
        ASSERT_EQ(pread(fd, head.data(), 4, 0), 4);
        EXPECT_EQ(head, "HEAD");
      }
      for (const TSparsePiece& piece : c.pieces) {
        std::string read(piece.bytes.size(), '\0');
        ASSERT_EQ(pread(fd, read.data(), read.size(), static_cast<off_t>(base + piece.offset)),
                  static_cast<ssize_t>(read.size()));
        EXPECT_EQ(read, piece.bytes) << "at " << piece.offset;
        // The bytes around a piece read as the file's: zeros.
        char around = 'x';
        if (piece.offset > 0) {
          ASSERT_EQ(pread(fd, &around, 1, static_cast<off_t>(base + piece.offset - 1)), 1);
          EXPECT_EQ(around, '\0');
        }
      }
      close(fd);
    }
  }
}

TEST(CheckedFile, ASparseFileReadInCostsTheMemoryOfWhatItHolds) {
  // Read in at once, a file of 2 GB that holds a few pages: the bytes read as the file has
  // them, and the memory over its holes is never touched (no page of it is resident).
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "tail.db";
  const std::uint64_t size = (std::uint64_t{2} << 30) + 100;
  const std::string head(8192, 'h');
  MakeSparseFile(path, size, {{0, head}, {std::uint64_t{1} << 30, "middle"}, {size - 4, "tail"}});
  const TMappedFile file(path, true);
  ASSERT_EQ(file.Size(), size);
  const auto bytes = file.Bytes();
  // A stretch of the holes, looked at before any byte of it is read.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t hole_begin = std::size_t{512} << 20;
  const std::size_t hole_bytes = std::size_t{64} << 20;
  std::vector<unsigned char> resident(hole_bytes / page);
  ASSERT_EQ(mincore(const_cast<std::uint8_t*>(bytes.data()) + hole_begin, hole_bytes, resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return (c & 1) != 0; }), 0)
      << "the holes were read into memory";
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8192), head);
  EXPECT_EQ(std::string(bytes.begin() + (std::size_t{1} << 30), bytes.begin() + (std::size_t{1} << 30) + 6), "middle");
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "tail");
  EXPECT_EQ(bytes[12345], 0);
  EXPECT_EQ(bytes[hole_begin + 777], 0);
  EXPECT_EQ(bytes[size - 5], 0);
}

#pragma once
// A small record of folders the program writes into, kept among its own files so that a later
// start finds what a killed process left there: a UTF-8 text file, one line a folder, the newest
// last. The file is read as outside data: it must be a regular file (never a link, a FIFO or a
// device) of at most a bounded size, and a line that holds a NUL is passed over, so whoever reads
// a folder from it checks what lies there before touching it. It is written whole and brought to
// the disk, its folder's entry too, before Write returns: a process killed a moment later still
// leaves it behind.
#include <cstddef>
#include <string>
#include <vector>

// What a record file held when it was read.
struct TFolderRecordLines {
  std::vector<std::string> lines;  // the lines, oldest first, each once; none with a NUL
  std::vector<std::string> passed;  // lines passed over (a NUL in them)
  // Why the file was not read at all ("" when it was, or is missing): a link, a FIFO, larger
  // than the record can be. Such a file names nothing.
  std::string refused;
};

class TFolderRecord {
 public:
  // `most`: the folders kept; the oldest are forgotten first.
  TFolderRecord(std::string file, std::size_t most);

  // The folders as they were written (lines that are absolute paths), oldest first, each once.
  // Nothing when the file is missing or refused.
  std::vector<std::string> Read() const;
  // Every line as it is, for records whose lines carry more than a path.
  TFolderRecordLines ReadLines() const;
  // Replaces the record with the lines (the newest `most` of them). Raises EOSError when it
  // cannot be written, or a line holds a line break or NUL.
  void Write(const std::vector<std::string>& lines) const;
  const std::string& File() const { return file_; }
  // The longest a record of `most` lines is read: a longer file names nothing.
  static std::size_t MaxBytes(std::size_t most);

 private:
  std::string file_;
  std::size_t most_;
};

#pragma once
// A small record of folders the program writes into, kept among its own files so that a later
// start finds what a killed process left there: a UTF-8 text file, one absolute folder a line,
// the newest last. The file is read as outside data (at most a bounded size; a line that is no
// absolute path or holds a NUL is passed over), so whoever reads a folder from it checks what
// lies there before touching it. It is written whole and brought to the disk, its folder's entry
// too, before Write returns: a process killed a moment later still leaves it behind.
#include <cstddef>
#include <string>
#include <vector>

class TFolderRecord {
 public:
  // `most`: the folders kept; the oldest are forgotten first.
  TFolderRecord(std::string file, std::size_t most);

  // The folders as they were written, oldest first, each once. Nothing when the file is
  // missing, cannot be read or is larger than `most` paths could make it.
  std::vector<std::string> Read() const;
  // Replaces the record with the folders (the newest `most` of them). Raises EOSError when it
  // cannot be written, or a folder holds a line break or NUL.
  void Write(const std::vector<std::string>& folders) const;
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  std::size_t most_;
};

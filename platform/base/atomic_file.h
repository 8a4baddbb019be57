#pragma once
// Writing a file whole or not at all, with the content made while it is written.
#include <functional>
#include <string>

// Writes through a temporary file in the same folder and renames it over the target once
// `write` has filled the temporary file's open descriptor and it reached the disk, so a reader
// sees the old content or the new, never a part (WriteFileAtomic with a content too large to
// hold whole). `write` raises when it cannot write; the temporary file is then removed.
void WriteFileAtomicWith(const std::string& path, const std::function<void(int fd)>& write);

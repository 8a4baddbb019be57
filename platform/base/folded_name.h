#pragma once
// Names compared as the disks that ignore letter case compare them.
#include <string>
#include <string_view>

// A file name as the disks that ignore case compare it (FAT, exFAT and NTFS map each character to
// its upper case): every character of the text mapped to its simple Unicode upper case, so two
// names are one on such a disk when these agree. Invalid bytes stay as they are.
std::string FoldedFileName(std::string_view name);

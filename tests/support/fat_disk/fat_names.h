/* What a FAT, exFAT or NTFS disk refuses of a new entry's name, as Windows writes them: the
 * test file systems that stand in for such a disk (the FUSE one, fat_disk.cpp, and the preloaded
 * library where none can be mounted) answer by the same rule. C, so that the preloaded library,
 * built without the C++ runtime, shares it. */
#ifndef TOVALIN_TESTS_SUPPORT_FAT_NAMES_H
#define TOVALIN_TESTS_SUPPORT_FAT_NAMES_H

#include <errno.h>
#include <string.h>

static inline int FatUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/* Whether the word (length bytes) is one Windows keeps for a device: CON, PRN, AUX, NUL,
 * COM1-9, LPT1-9, in any case. */
static inline int FatReservedWord(const char* word, size_t length) {
  static const char* const kWords[] = {"CON", "PRN", "AUX", "NUL"};
  size_t i;
  for (i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
    size_t j;
    if (length != 3) break;
    for (j = 0; j < 3 && FatUpper((unsigned char)word[j]) == kWords[i][j]; ++j) {
    }
    if (j == 3) return 1;
  }
  if (length == 4 && word[3] >= '1' && word[3] <= '9') {
    const int a = FatUpper((unsigned char)word[0]), b = FatUpper((unsigned char)word[1]),
              c = FatUpper((unsigned char)word[2]);
    if ((a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T')) return 1;
  }
  return 0;
}

/* 0 when a FAT disk takes `name` (one plain name) for a new entry; else the errno value it
 * answers: EINVAL for a character it refuses (control characters, " * : < > ? \ |), a trailing
 * dot or space, or a device's name; ENAMETOOLONG past 255 UTF-16 units. */
static inline int FatRefusesName(const char* name) {
  const size_t length = strlen(name);
  size_t units = 0;
  size_t word = length;
  size_t i;
  if (length == 0) return EINVAL;
  for (i = 0; i < length; ++i) {
    const unsigned char c = (unsigned char)name[i];
    if (c < 0x20 || strchr("\"*:<>?\\|", c) != NULL) return EINVAL;
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    if (c == '.' && word == length) word = i;
  }
  if (name[length - 1] == '.' || name[length - 1] == ' ') return EINVAL;
  if (units > 255) return ENAMETOOLONG;
  while (word > 0 && name[word - 1] == ' ') --word;
  if (FatReservedWord(name, word)) return EINVAL;
  return 0;
}

#endif

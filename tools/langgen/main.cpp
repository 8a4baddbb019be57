// langgen: writes the English language file from the program's forms and message table.
#include <cstdio>

#include "ui/language_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: langgen <English.lng>\n");
    return 2;
  }
  if (!WriteEnglishLanguageFile(argv[1])) {
    std::fprintf(stderr, "langgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

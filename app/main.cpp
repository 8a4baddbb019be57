// The program Tovalin.
#include <cstdio>

#include "build_version.h"
#include "foundation/log.h"

int main(int argc, char** argv) {
  WriteLog("Tovalin " TOVALIN_VERSION_TEXT " started");
  std::printf("Tovalin %s\n", TOVALIN_VERSION_TEXT);
  return 0;
}

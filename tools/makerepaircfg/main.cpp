// makerepaircfg: packs the repair configuration's ini list into the protected archive
// "iOSCfg.dat", with the password the program uses by default.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "device/repair_config.h"
#include "tools/repairfixtures/repair_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makerepaircfg <models.ini> <iOSCfg.dat>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "makerepaircfg: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    WriteRepairConfig(argv[2], text.str(), kDefaultRepairConfigPassword);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makerepaircfg: %s\n", e.what());
    return 1;
  }
  return 0;
}

// AppleMobileBackup: the backup tool (see platform/tools/backuptool/backup_protocol.h).
#include <string>
#include <vector>

#include "platform/tools/backuptool/tool_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunBackupTool(args);
}

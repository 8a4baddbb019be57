// What a device sends in a backup session: the raw stream of an upload (names and data blocks)
// comes from the fuzzer, and so do the paths of a download, a move and a removal, all inside a
// private backup folder that is emptied after each input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/base/temp_folder.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/mobilebackup2_session.h"
#include "platform/tools/backuptool/tool_reporter.h"

namespace {

class TFuzzDevice : public IBackupDeviceLink {
 public:
  std::deque<TToolPlist> messages;
  std::span<const std::uint8_t> raw;

  TLinkResult ReceiveMessage(TToolPlist& message) override {
    if (messages.empty()) return TLinkResult::Failed;
    message = std::move(messages.front());
    messages.pop_front();
    return TLinkResult::Ok;
  }
  bool SendStatus(int, const std::string&, plist_t) override { return true; }
  bool SendRaw(std::span<const std::uint8_t>) override { return true; }
  bool ReceiveRaw(std::span<std::uint8_t> bytes) override {
    if (raw.size() < bytes.size()) return false;
    std::copy_n(raw.begin(), bytes.size(), bytes.begin());
    raw = raw.subspan(bytes.size());
    return true;
  }
};

TToolPlist Message(const char* name, plist_t item) {
  TToolPlist array(plist_new_array());
  plist_array_append_item(Node(array), plist_new_string(name));
  if (item != nullptr) plist_array_append_item(Node(array), item);
  return array;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ScopedTempFolder root("tl_fz_");
  TBackupTarget target(root.Path(), "UDID");
  if (!target.Open()) return 0;
  TFuzzDevice device;
  // The first bytes name paths (up to a zero byte); the rest is the upload stream.
  std::span<const std::uint8_t> input(data, size);
  std::string path;
  while (!input.empty() && input[0] != 0 && path.size() < 200) {
    path += static_cast<char>(input[0]);
    input = input.subspan(1);
  }
  if (!input.empty()) input = input.subspan(1);
  device.raw = input;
  plist_t moves = plist_new_dict();
  plist_dict_set_item(moves, path.c_str(), plist_new_string(("UDID/" + path).c_str()));
  plist_t removals = plist_new_array();
  plist_array_append_item(removals, plist_new_string(path.c_str()));
  plist_t downloads = plist_new_array();
  plist_array_append_item(downloads, plist_new_string(path.c_str()));
  device.messages.push_back(Message("DLMessageUploadFiles", nullptr));
  device.messages.push_back(Message("DLMessageDownloadFiles", downloads));
  device.messages.push_back(Message("DLMessageMoveItems", moves));
  device.messages.push_back(Message("DLContentsOfDirectory", plist_new_string(path.c_str())));
  device.messages.push_back(Message("DLMessageRemoveItems", removals));
  TSilentReporter reporter;
  TMobileBackup2Session(device, target, reporter).Run();
  target.Discard();
  return 0;
}

#pragma once
// A small file system of a test's own, to fill: a disk that is full as a user's can be.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Runs `work` in a forked copy of the test program with `folder` (an empty folder that exists)
// made a tmpfs of `bytes` bytes and `inodes` entries, in a mount namespace of that copy's own:
// nothing is left mounted, however the copy ends. The text `work` answers comes back (an
// exception's message as "exception: <message>"; a copy that died as "died"). nullopt where this
// machine lets no test mount a file system (not root, no namespaces): the caller then injects
// the failure instead. `work` runs in the copy: it must not use the test's assertions.
std::optional<std::string> RunOnSmallDisk(const std::string& folder, std::size_t bytes, int inodes,
                                          const std::function<std::string()>& work);

// Makes `folder` (an empty folder that exists) a tmpfs of `bytes` bytes and `inodes` entries for
// the calling thread and the threads it starts from now on, in a mount namespace of their own:
// nothing stays mounted once the test program ends. False where this machine lets no test
// mount a file system.
bool MountSmallDiskHere(const std::string& folder, std::size_t bytes, int inodes);

// A tmpfs of `bytes` bytes mounted at `folder` (an empty folder that exists) while the object
// lives, seen by every thread of the test program and by the programs it starts; unmounted
// (detached) when it goes. Mounted() is false where this machine lets no test mount a file
// system; Why() then says why.
class TSmallDiskMount {
 public:
  TSmallDiskMount(const std::string& folder, std::size_t bytes);
  ~TSmallDiskMount();
  TSmallDiskMount(const TSmallDiskMount&) = delete;
  TSmallDiskMount& operator=(const TSmallDiskMount&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

// Fills the folder's file system: writes one file as large as it takes. The errno value of the
// write that found it full (ENOSPC), or 0 when none did.
int FillDisk(const std::string& folder);

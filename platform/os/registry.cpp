/*
 * Offers the Windows registry calls on top of two text files, one for each supported root. An open
 * key is only a number that stands for a root, a path and rights; each call looks the path up
 * again in the hive's tree. Reads use a cached tree that Current reloads when the file's identity
 * changes, while writes go through Modify, which applies the change to a fresh parse of the file
 * and then drops the cache. One mutex in the Store guards the handles, hives and cached trees, so
 * the helpers that take a Store or a Hive expect it to be held.
 */
#include "platform/os/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"
#include "platform/os/store_file.h"

namespace {

// Asking for one of these rights is enough to make an open on a read-only hive fail, even when the
// key exists.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS | WRITE_DAC | WRITE_OWNER;

// Holds a path and no node pointer, because the tree is replaced on a reload. A handle thus
// outlives its key, and later use reports ERROR_KEY_DELETED.
struct Handle {
  HKEY root = 0;
  std::vector<std::string> path;
  REGSAM access = 0;
};

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  // The -1 tells a missing file from an empty one, whose size is 0. Two looks at a missing file
  // compare equal, so its empty tree can stay cached.
  off_t size = -1;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct Hive {
  std::optional<std::string> file;  // set by RegSetHiveFile
  bool writable = true;
  // The cached tree and the file it was read from.
  bool loaded = false;
  std::string loaded_file;
  FileIdentity identity;
  TRegKeyNode tree;
};

Hive ReadOnlyHive() {
  Hive hive;
  hive.writable = false;
  return hive;
}

struct Store {
  std::mutex lock;
  std::map<HKEY, Handle> handles;
  HKEY next_handle = 0x100;
  Hive current_user;
  Hive local_machine = ReadOnlyHive();
};

Store& TheStore() {
  static Store store;
  return store;
}

// Gives null for other roots. Handles get their root from Resolve, which admits only these two, so
// callers that start from a handle use the result without a check.
Hive* HiveOf(Store& store, HKEY root) {
  if (root == HKEY_CURRENT_USER) return &store.current_user;
  if (root == HKEY_LOCAL_MACHINE) return &store.local_machine;
  return nullptr;
}

std::string DefaultHiveFile(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return GetExecutableDir() + "registry/HKEY_LOCAL_MACHINE.reg";
  std::string config;
  // A relative XDG_CONFIG_HOME is passed over as if it were not set, and HOME is tried next.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && IsAbsolutePath(value)) {
    config = value;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    config = "/tmp";
  }
  return IncludeTrailingPathDelimiter(config) + "tovalin/registry/HKEY_CURRENT_USER.reg";
}

std::string FileOf(const Hive& hive, HKEY root) { return hive.file ? *hive.file : DefaultHiveFile(root); }

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The hive's tree as the file holds it now.
const TRegKeyNode& Current(Hive& hive, HKEY root) {
  const std::string file = FileOf(hive, root);
  // The identity is taken before the read. If the file is replaced in between, the older identity
  // is stored with the newer content, and the next call sees a difference and reloads; the other
  // order could keep stale content cached.
  const FileIdentity identity = IdentityOf(file);
  if (hive.loaded && hive.loaded_file == file && hive.identity == identity) return hive.tree;
  std::string bytes;
  // Assigning the tree ends the life of the old nodes, so a node pointer from an earlier call must
  // not be used after this one. A file that cannot be read gives an empty tree, which is cached as
  // well.
  hive.tree = ReadFileBounded(file, kMaxSettingsFileBytes, bytes) == TFileReadResult::kOk
                  ? ParseRegistryHive(DecodeText(bytes).text)
                  : TRegKeyNode();
  hive.loaded = true;
  hive.loaded_file = file;
  hive.identity = identity;
  return hive.tree;
}

bool ValidKeyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxRegKeyNameLength) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The components of a sub-key path; nullopt for a path Windows would refuse. One trailing "\"
// is allowed.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view sub_key) {
  std::vector<std::string> parts;
  // An empty path has no components and so means the key itself.
  if (sub_key.empty()) return parts;
  if (sub_key.back() == '\\') sub_key.remove_suffix(1);
  for (std::string& part : SplitString(sub_key, "\\")) {
    if (!ValidKeyName(part)) return std::nullopt;
    parts.push_back(std::move(part));
  }
  return parts;
}

const TRegKeyNode* Walk(const TRegKeyNode& root, const std::vector<std::string>& path) {
  const TRegKeyNode* key = &root;
  for (const std::string& part : path) {
    key = key->FindKey(part);
    if (!key) return nullptr;
  }
  return key;
}

TRegKeyNode* Walk(TRegKeyNode& root, const std::vector<std::string>& path) {
  // Casting const away is sound here because the root came in as non-const, and the nodes found
  // belong to it.
  return const_cast<TRegKeyNode*>(Walk(static_cast<const TRegKeyNode&>(root), path));
}

std::optional<Handle> Resolve(Store& store, HKEY key) {
  // The roots need no entry in the table and carry full rights. For a hive that is not writable,
  // the refusal then comes from Modify.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return Handle{key, {}, KEY_ALL_ACCESS};
  const auto it = store.handles.find(key);
  if (it == store.handles.end()) return std::nullopt;
  return it->second;
}

HKEY AddHandle(Store& store, Handle handle) {
  const HKEY id = store.next_handle++;
  // Numbers run from 0x100 to 0x7FFFFFFF and then start over.
  if (store.next_handle >= 0x80000000) store.next_handle = 0x100;
  store.handles[id] = std::move(handle);
  return id;
}

// Applies a change to the hive's file. `change` returns an error code and sets `changed`.
long Modify(Hive& hive, HKEY root, const std::function<long(TRegKeyNode&, bool& changed)>& change) {
  if (!hive.writable) return ERROR_ACCESS_DENIED;
  long rc = ERROR_SUCCESS;
  const TStoreUpdate result =
      UpdateStoreFile(FileOf(hive, root), [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
        // The change works on the file's present content and not on the cached tree, which may
        // lack what another process has written since.
        TRegKeyNode tree = bytes ? ParseRegistryHive(DecodeText(*bytes).text) : TRegKeyNode();
        bool changed = false;
        rc = change(tree, changed);
        // An error or an unchanged tree asks for no write, so a change that fails halfway leaves
        // nothing in the file.
        if (rc != ERROR_SUCCESS || !changed) return std::nullopt;
        return SerializeRegistryHive(tree);
      });
  // Dropped whatever the outcome, so the next Current reads the file again. The old tree stays in
  // memory until then, which keeps the caller's node pointer valid.
  hive.loaded = false;
  // A storage error takes the place of the code that the change returned.
  if (result == TStoreUpdate::kReadFailed || result == TStoreUpdate::kWriteFailed) return ERROR_REGISTRY_IO_FAILED;
  return rc;
}

struct Located {
  Handle handle;
  Hive* hive = nullptr;
  const TRegKeyNode* node = nullptr;
};

// Runs `body` on the open key's node in the current tree, under the store's lock, once the
// handle is known and has the rights needed.
long WithKey(HKEY key, REGSAM needed, const std::function<long(Located&)>& body) {
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  const std::optional<Handle> found = Resolve(store, key);
  if (!found) return ERROR_INVALID_HANDLE;
  Located at{*found};
  // Each needed bit must be there; having some of them is not enough.
  if ((at.handle.access & needed) != needed) return ERROR_ACCESS_DENIED;
  at.hive = HiveOf(store, at.handle.root);
  at.node = Walk(Current(*at.hive, at.handle.root), at.handle.path);
  return at.node ? body(at) : ERROR_KEY_DELETED;
}

long OpenOrCreate(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result, std::uint32_t* disposition,
                  bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  const std::optional<Handle> base = Resolve(store, key);
  if (!base) return ERROR_INVALID_HANDLE;
  const std::optional<std::vector<std::string>> parts = SplitKeyPath(sub_key);
  if (!parts) return ERROR_BAD_PATHNAME;
  // The new handle's rights are those asked for in this call and are not cut down to the base
  // key's.
  Handle handle{base->root, base->path, access & ~KEY_WOW64_RES};
  handle.path.insert(handle.path.end(), parts->begin(), parts->end());
  // The depth counts from the root, so the base key's own path is included.
  if (handle.path.size() > kMaxRegKeyDepth) return ERROR_BAD_PATHNAME;
  Hive& hive = *HiveOf(store, handle.root);
  if (!hive.writable && (access & kWriteRights)) return ERROR_ACCESS_DENIED;

  bool existed = Walk(Current(hive, handle.root), handle.path) != nullptr;
  if (!existed) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    // Creating needs the right on the base handle, but opening a key that exists does not.
    if (!(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const long rc = Modify(hive, handle.root, [&](TRegKeyNode& tree, bool& changed) {
      TRegKeyNode* node = &tree;
      for (const std::string& part : handle.path) {
        // Missing parents are created along the way, and one new component is enough to count as a
        // change.
        if (!node->FindKey(part)) changed = true;
        node = &node->FindOrAddKey(part);
      }
      // Another process may have created the key since the lookup above. The tree inside the
      // update decides, so the disposition then says that an existing key was opened.
      existed = !changed;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  // Keep the spelling the keys were created with.
  std::vector<std::string> spelled;
  // After a creation this reads the file again, since Modify dropped the cache. If the key has
  // vanished meanwhile, the caller's spelling is kept for the missing parts.
  const TRegKeyNode* node = &Current(hive, handle.root);
  for (const std::string& part : handle.path) {
    node = node ? node->FindKey(part) : nullptr;
    spelled.push_back(node ? node->name : part);
  }
  handle.path = std::move(spelled);
  *result = AddHandle(store, std::move(handle));
  return ERROR_SUCCESS;
}

}  // namespace

long RegOpenKeyEx(HKEY key, std::string_view sub_key, std::uint32_t, REGSAM access, HKEY* result) {
  return OpenOrCreate(key, sub_key, access, result, nullptr, false);
}

long RegCreateKeyEx(HKEY key, std::string_view sub_key, std::uint32_t, REGSAM access, HKEY* result,
                    std::uint32_t* disposition) {
  return OpenOrCreate(key, sub_key, access, result, disposition, true);
}

long RegCloseKey(HKEY key) {
  // The roots are not in the handle table, so closing one does nothing and succeeds, however often
  // it is done.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  return store.handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long RegFlushKey(HKEY key) {
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  // Changes are stored before the call that makes them returns, so nothing is pending here and
  // only the handle is checked.
  return Resolve(store, key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long RegQueryValueEx(HKEY key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                     std::uint32_t* data_size) {
  if (data && !data_size) return ERROR_INVALID_PARAMETER;
  return WithKey(key, KEY_QUERY_VALUE, [&](Located& at) {
    const TRegValueData* value = at.node->FindValue(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    const auto size = static_cast<std::uint32_t>(value->data.size());
    // With a buffer of 8 bytes for a value of 16, data_size becomes 16 and the buffer is left
    // alone, so the caller can try again. With no buffer at all, the call succeeds and just
    // reports type and size.
    if (data && *data_size < size) {
      *data_size = size;
      return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, value->data.data(), size);
    if (data_size) *data_size = size;
    return ERROR_SUCCESS;
  });
}

long RegSetValueEx(HKEY key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                   std::uint32_t data_size) {
  if ((!data && data_size) || data_size > kMaxRegValueBytes || name.size() > kMaxRegValueNameLength)
    return ERROR_INVALID_PARAMETER;
  const std::string bytes(reinterpret_cast<const char*>(data), data_size);
  return WithKey(key, KEY_SET_VALUE, [&](Located& at) {
    return Modify(*at.hive, at.handle.root, [&](TRegKeyNode& tree, bool& changed) {
      // The key is looked up again because at.node belongs to the cached tree and this one was
      // parsed just now; the key may be gone from it.
      TRegKeyNode* target = Walk(tree, at.handle.path);
      if (!target) return ERROR_KEY_DELETED;
      TRegValueData* value = target->FindValue(name);
      if (!value) {
        target->values.push_back({std::string(name), type, bytes});
      } else if (value->type != type || value->data != bytes) {
        value->type = type;
        value->data = bytes;
      } else {
        // The same type and bytes leave changed false, so the file is not rewritten.
        return ERROR_SUCCESS;
      }
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

long RegDeleteValue(HKEY key, std::string_view name) {
  return WithKey(key, KEY_SET_VALUE, [&](Located& at) {
    // This first check spares a file update when the cached tree shows no such value. The one
    // inside the update covers a value that went away in between.
    if (!at.node->FindValue(name)) return ERROR_FILE_NOT_FOUND;
    return Modify(*at.hive, at.handle.root, [&](TRegKeyNode& tree, bool& changed) {
      TRegKeyNode* target = Walk(tree, at.handle.path);
      if (!target) return ERROR_KEY_DELETED;
      changed = std::erase_if(target->values, [&](const TRegValueData& v) { return SameText(v.name, name); }) > 0;
      return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

long RegEnumKeyNames(HKEY key, std::vector<std::string>& names) {
  names.clear();
  return WithKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Located& at) {
    for (const TRegKeyNode& sub : at.node->keys) names.push_back(sub.name);
    // Sorted without regard to ASCII case, so the order does not depend on how the file lists the
    // keys. Value names, in contrast, come in the tree's order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
    return ERROR_SUCCESS;
  });
}

long RegEnumValueNames(HKEY key, std::vector<std::string>& names) {
  names.clear();
  return WithKey(key, KEY_QUERY_VALUE, [&](Located& at) {
    for (const TRegValueData& value : at.node->values) names.push_back(value.name);
    return ERROR_SUCCESS;
  });
}

std::string RegHiveFile(HKEY root) {
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  const Hive* hive = HiveOf(store, root);
  return hive ? FileOf(*hive, root) : std::string();
}

// Handles stay open across the switch: they hold only root and path, so their next use looks the
// same path up in the new file.
void RegSetHiveFile(HKEY root, const std::string& path, bool writable) {
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  if (Hive* hive = HiveOf(store, root)) {
    hive->file = path;
    hive->writable = writable;
    hive->loaded = false;
  }
}

void RegResetHiveFiles() {
  Store& store = TheStore();
  const std::lock_guard guard(store.lock);
  // Assigning whole hives drops the chosen files and the cached trees together; open handles are
  // kept and then refer to the default files.
  store.current_user = Hive{};
  store.local_machine = ReadOnlyHive();
}

/*
 * Builds the parameter lists for two outside programs, the updater and the active-user ping, and
 * starts them detached. Each list is a vector of Item, rendered twice: Arguments gives the bare
 * texts for the process, Line gives the one-line text for the log. Both public forms and the
 * launch draw on the same list, so they agree. GetUpdaterPath decides whether RunUpdater does
 * anything and where SendActiveUserPing looks for its settings.
 */
#include "foundation/updater.h"

#include <unistd.h>

#include "foundation/ini_files.h"
#include "foundation/log.h"
#include "foundation/product_options.h"
#include "foundation/registry.h"
#include "foundation/settings.h"
#include "platform/base/files.h"
#include "platform/base/spawn.h"

namespace {

// The two flags shape only the text made by Line; Arguments ignores them, since an argument vector
// needs neither quotes nor spacing.
struct Item {
  std::string text;
  bool quoted = false;
  bool wide_gap = false;  // two blanks before it
};

std::vector<Item> UpdaterItems(bool manual) {
  return {{"/appupt"},
          {manual ? "/manual" : "/auto"},
          {"/product"},
          {kProductName, true},
          {"/fn"},
          {GetExecutablePath(), true},
          {"/location", false, true},
          {GetExecutableDir(), true},
          {"/language"},
          {GetUILanguage(), true}};
}

std::vector<Item> PingItems() {
  return {{"/u"}, {kActiveUserAddress, true}, {"/a"}, {kProductId}, {"/v"}, {ExeVersion},
          {"/t"}, {"2"},                      {"/p"}, {PartnerId},  {"/d"}, {"7"}};
}

std::vector<std::string> Arguments(const std::vector<Item>& items) {
  std::vector<std::string> args;
  for (const Item& item : items) args.push_back(item.text);
  return args;
}

std::string Line(const std::vector<Item>& items) {
  std::string line;
  for (const Item& item : items) {
    // The first item gets no separator because the line is still empty. The manual updater line
    // thus begins /appupt /manual /product, and two blanks come only before /location.
    if (!line.empty()) line += item.wide_gap ? "  " : " ";
    line += item.quoted ? "\"" + item.text + "\"" : item.text;
  }
  return line;
}

void Start(const std::string& what, const std::string& program, const std::vector<Item>& items) {
  WriteLog(what + ": " + program + " " + Line(items));
  if (!FileExists(program) || access(program.c_str(), X_OK) != 0) {
    WriteLog(what + ": \"" + program + "\" is not there");
    return;
  }
  std::vector<std::string> argv = Arguments(items);
  // By convention the program's own path is argv[0], so it goes in front of the items.
  argv.insert(argv.begin(), program);
  if (SpawnDetached(argv) <= 0) WriteLog(what + ": could not start \"" + program + "\"");
}

}  // namespace

std::string GetUpdaterPath() {
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kUpdaterKey)) return {};
    const std::string path = registry.ReadString("AppPath");
    // A relative path or a missing file gives the same empty answer as a missing key, so callers
    // test only for empty.
    return IsAbsolutePath(path) && FileExists(path) ? path : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> UpdaterArguments(bool manual) { return Arguments(UpdaterItems(manual)); }

std::string UpdaterParameters(bool manual) { return Line(UpdaterItems(manual)); }

void RunUpdater(bool manual) {
  const std::string updater = GetUpdaterPath();
  if (updater.empty()) return;
  Start("RunUpdater", updater, UpdaterItems(manual));
}

std::vector<std::string> ActiveUserPingArguments() { return Arguments(PingItems()); }

std::string ActiveUserPingParameters() { return Line(PingItems()); }

void SendActiveUserPing() {
  const std::string updater = GetUpdaterPath();
  if (!updater.empty()) {
    TSafeIniFile settings;
    settings.LoadFromFile(ExtractFilePath(updater) + "update/update.spt");
    // The fallback is 1, so without a stored value the ping still goes out. With no updater there
    // is no settings file to consult, and this check is skipped.
    if (settings.ReadInteger("Tovalin", "STAT_ActUser", 1) == 0) return;
  }
  Start("SendActiveUserPing", GetExecutableDir() + kActiveUserPingProgram, PingItems());
}

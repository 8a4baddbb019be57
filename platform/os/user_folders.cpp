/*
 * Finds the user's home and XDG folders from the environment, falling back on the account database
 * for the home.
 */
#include "platform/os/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/files.h"

std::string UserHomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return ExcludeTrailingPathDelimiter(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string XdgBaseDir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative or empty value counts as unset.
  if (value != nullptr && IsAbsolutePath(value)) return ExcludeTrailingPathDelimiter(value);
  const std::string home = UserHomeDir();
  return home.empty() ? std::string() : home + fallback;
}

#pragma once
// Usage counts through the statistics library, bound at run time. The library is our own
// stand-in (libtallyquin.so beside the program): it sends nothing. Every call that reaches a
// bound library is recorded in the log with its arguments and answer.
//
// Entry points, C linkage, texts as zero-terminated UTF-16:
//   void SetStatParam(const char16_t* product, const char16_t* version, const char16_t* partner,
//                     const char16_t* address);
//   int  DoStatistic(const char16_t* product, const char16_t* counter, int mode, int, int, int);
// and "SetCachePath", "DoInstallStatistic", "DoUninstallStatistic", "PostLocalCache",
// "ClearCacheByApp", which are bound when present and never called.
#include <string>

inline constexpr char kStatisticLibraryName[] = "libtallyquin.so";
// Where the maker's usage service would be; nothing is ever sent there.
inline constexpr char kUsageStatisticsAddress[] = "https://stats.quenlow.example/usage.php";

// Loads the library: a plain file name is taken from the program's folder, an absolute path as
// it is; anything else is refused. Binds the entry points (a missing one stays unbound) and
// replaces any library bound before. True when the library loaded.
bool LoadStatisticLib(const std::string& file_name);
// Unbinds and unloads the library.
void FreeStatisticLib();

// Each does nothing when its entry point is not bound (CallDoStatistic then answers -1), and
// never raises.
void CallSetStatParam(const std::string& product_id, const std::string& version, const std::string& partner_id,
                      const std::string& address);
int CallDoStatistic(const std::string& product_id, const std::string& counter, int mode, int a, int b, int c);
// The counter as decimal text for the product, with mode 0 and mode 7.
void CountUsage(int counter);
void CountUsageEx(int counter);

// Stand-in for the maker's usage-statistics library: the program binds these entry points at
// run time and counts user actions through them. Nothing is stored or sent anywhere.
#define TALLYQUIN_EXPORT extern "C" __attribute__((visibility("default")))

TALLYQUIN_EXPORT void SetStatParam(const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
TALLYQUIN_EXPORT void SetCachePath(const char16_t*) {}
TALLYQUIN_EXPORT int DoStatistic(const char16_t*, const char16_t*, int, int, int, int) { return 0; }
TALLYQUIN_EXPORT int DoInstallStatistic(const char16_t*, const char16_t*) { return 0; }
TALLYQUIN_EXPORT int DoUninstallStatistic(const char16_t*, const char16_t*) { return 0; }
TALLYQUIN_EXPORT int PostLocalCache(const char16_t*) { return 0; }
TALLYQUIN_EXPORT int ClearCacheByApp(const char16_t*) { return 0; }

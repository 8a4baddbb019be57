#pragma once
// The product's options and identity, read once at start-up by LoadProductOptions. Written on
// the main thread before anything reads them.
#include <string>

inline constexpr char kProductId[] = "tovalinpc";
inline constexpr char kProductName[] = "Tovalin Pro";

// The program's four-part file version; "" until loaded.
extern std::string ExeVersion;
// The partner id: [Option] pr of PR.dat beside the program, default "quenlow".
extern std::string PartnerId;
// The custom language: [CusLan] Name of Lang.dat beside the program, default "".
extern std::string CustomLanguage;

// Fills the three values; a missing file or key keeps the current value, and nothing raises.
void LoadProductOptions();
// The same with the option files read from `folder` (with a trailing "/").
void LoadProductOptions(const std::string& folder);

#pragma once
// Made-up values that several fixture schemas share: GUID-shaped texts and word texts, both
// deterministic for a given random generator.
#include <cstddef>
#include <random>
#include <string>

// 36 characters in the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper-case hexadecimal).
std::string FixtureGuid(std::mt19937_64& random);
// Words separated by blanks, cut to exactly `length` characters.
std::string FixtureWords(std::mt19937_64& random, std::size_t length);

#pragma once
// Small pictures for generated backups: a colour pattern that differs by seed, as JPEG (through
// libjpeg) or PNG (stored through zlib), so the program's picture loading has real files to read.
#include <cstdint>
#include <string>

std::string MakePatternJpeg(int width, int height, std::uint32_t seed);
std::string MakePatternPng(int width, int height, std::uint32_t seed);

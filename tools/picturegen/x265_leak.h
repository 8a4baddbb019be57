#pragma once
// Included once by each program that writes HEIC pictures (and has no other leak suppressions):
// the HEVC encoder x265 keeps a block of every encoder it opened until the process ends, which
// the leak checker of a sanitizer build would report at the end of the program.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif
#endif

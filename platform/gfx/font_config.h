#pragma once
// The program's own font set-up: fontconfig reads fonts.conf beside the program (which maps the
// face names of the forms to faces with their metrics and falls back to Noto), never the
// desktop's or the user's font settings. Every face the drawing layer makes comes from it.
#include <string>

typedef struct _FcConfig FcConfig;

// The configuration file beside the program.
std::string FontConfigFile();
// The loaded set-up (made on first use, kept for the life of the process; any thread). When the
// file is missing or broken, fontconfig's own default set-up stands in.
FcConfig* ProgramFontConfig();

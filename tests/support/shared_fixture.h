#pragma once
// Fixtures that take long to write (a whole generated backup, a virtual device), written once
// for each build of what writes them and shared by the tests that only read them: concurrent
// tests wait for the first one to finish writing.
#include <functional>
#include <string>

// The folder (with a trailing "/") named `name` under the build's fixture cache, written by
// `write` (which gets an empty folder) unless a folder written since the file `made_by` (the
// program whose code writes it) last changed is there already. Earlier versions go.
std::string SharedFixtureFolder(const std::string& name, const std::string& made_by,
                                const std::function<void(const std::string& folder)>& write);

#pragma once
// Pictures of windows that cannot stand in the gallery's layout (popup menus, hints): what a
// shown top-level window holds, copied into a picture the gallery can show.
#include <vector>

#include "platform/vcl/ext_ctrls.h"

// The windows' pixels put together as they stand on the screen (their alpha kept), in an image
// as large as the rectangle around them.
TImage* SnapshotWindows(TComponent* owner, const std::vector<HWND>& windows);

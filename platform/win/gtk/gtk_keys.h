#pragma once
// Keys of GDK events as the system's virtual key codes.
#include <gdk/gdk.h>

#include "platform/gfx/gdi_types.h"

// The virtual key of a key event (0 for keys the system has no code for). Letters and digits
// are found by the key's place on a Latin layout, so they work on any keyboard layout.
UINT VirtualKeyOf(const GdkEventKey* event);

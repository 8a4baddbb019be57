#pragma once
// The list-view control reads the track position of a dragged thumb through a hook point. While
// a skinned list view sends its own thumb-track scroll messages, the answer is the full position
// the view sent, so positions beyond the 16 bits of the message arrive whole.

// Puts the view's answer in place (once for the process; later calls do nothing).
void InstallScrollInfoHook();

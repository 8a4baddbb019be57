#pragma once
// What the tests of pages on a screen with a scale factor share: the headless screen made to
// stand for a scaled one, and a measure of whether a picture holds the screen's resolution or
// is a picture of its logical size doubled.

class TBitmap;

// Makes the headless screen one of the scale (as under GDK_SCALE) when nothing was drawn in
// the process yet, and answers whether the screen has that scale. ctest runs each test in a
// process of its own; a run of the whole test program that drew at scale 1 first cannot.
bool UseScaledHeadlessScreen(int scale);

// The edges of a bitmap of scale 2: the 2 x 2 blocks of its pixels that differ from the block on
// their right (detail, a line), and of those the ones whose own four pixels differ. A picture
// made at its logical size and doubled has no sharp edge; one made at the screen's resolution
// has about half of its edges sharp.
struct TSharpEdges {
  int edges = 0;
  int sharp = 0;
};
TSharpEdges SharpEdgesOf(TBitmap& picture);

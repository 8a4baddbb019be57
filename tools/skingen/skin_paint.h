#pragma once
// Small drawing helpers over cairo shared by the recipes and glyphs: colours, rounded shapes,
// gradients, and what a state name asks of a picture.
#include <cairo.h>

#include <string>

#include "tools/skingen/skin_manifest.h"

// Colour arithmetic in sRGB bytes.
TSkinColour Mix(TSkinColour a, TSkinColour b, double t);  // t 0: a, 1: b (alpha mixed too)
TSkinColour Lighten(TSkinColour c, double amount);         // towards white
TSkinColour Darken(TSkinColour c, double amount);          // towards black
TSkinColour WithAlpha(TSkinColour c, int alpha);

// The WCAG relative luminance (0..1) and contrast ratio (1..21) of opaque colours.
double RelativeLuminance(TSkinColour c);
double ContrastRatio(TSkinColour a, TSkinColour b);

void SetColour(cairo_t* cr, TSkinColour c);
// A vertical linear gradient from `top` at y0 to `bottom` at y1 as the source.
void SetVerticalGradient(cairo_t* cr, double y0, double y1, TSkinColour top, TSkinColour bottom);
void SetHorizontalGradient(cairo_t* cr, double x0, double x1, TSkinColour left, TSkinColour right);

// Path of a rectangle with rounded corners (radius clamped to half the smaller side).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills a rectangle (pixel edges) with a colour.
void FillRect(cairo_t* cr, double x, double y, double w, double h, TSkinColour c);
// A one-pixel line along the pixel row y (or column x), crisp at any whole scale.
void HLine(cairo_t* cr, double x0, double x1, double y, TSkinColour c, double thickness = 1);
void VLine(cairo_t* cr, double x, double y0, double y1, TSkinColour c, double thickness = 1);

// What a state name asks of a picture: the button and image states of the forms ("ImageOver",
// "BackgroundHot", "nor", "dev_sel_dis", "ItemPic_BgSelect" ...).
struct TSkinLook {
  bool hover = false;
  bool down = false;
  bool disabled = false;
  bool selected = false;
  bool checked = false;
  bool focus = false;
};
TSkinLook LookOf(const std::string& state);

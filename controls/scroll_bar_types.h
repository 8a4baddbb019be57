#pragma once
// The words of the skinned scroll bars: the parts of a bar, the direction and code of a change,
// the events, the picture indexes and the option indexes.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/vcl/controls.h"

// The parts of a bar. spLeftBtn is the left (horizontal) or top (vertical) arrow button,
// spRightBtn the right or bottom one, spTrack the thumb, spLeftSpace the free track between the
// first button and the thumb, spRightSpace the free track between the thumb and the second button.
enum TScrollBarPos { spNone, spLeftBtn, spRightBtn, spTrack, spLeftSpace, spRightSpace };

// Whether a change increases (smAdd) or decreases (smDec) the position.
enum TScrollMode { smAdd, smDec };

// The code of a change: its low four bits are a scroll-bar code (SB_LINEUP 0, SB_LINEDOWN 1,
// SB_PAGEUP 2, SB_PAGEDOWN 3, SB_THUMBPOSITION 4, SB_THUMBTRACK 5); the wheel adds 16 (a turn
// up) or 32 (a turn down) to SB_THUMBPOSITION.
using TIScrollCode = int;
inline constexpr TIScrollCode kScrollCodeWheelUp = 16 + 4;
inline constexpr TIScrollCode kScrollCodeWheelDown = 32 + 4;

// SmallChange and LargeChange are stored within 0 .. 32767 (0: derived from the range).
inline constexpr int kScrollBarIncMax = 32767;

// A change made by the user (arrows, track clicks, thumb drag, wheel) or by ScrollBy.
// start_change: the first change of one press or drag. code: see TIScrollCode. mode: whether
// the position grew or shrank. change_value: the new position less the old one (negative when it
// shrank; its magnitude is the distance moved).
using TScrollEvent =
    std::function<void(TObject* sender, bool start_change, TIScrollCode code, TScrollMode mode, int change_value)>;

// Owner drawing of one part. Called with default_draw false before the bar's own drawing: left
// false, the bar draws nothing more for that part; set true, the bar draws it and calls the
// handler once more, with default_draw true, to draw over it.
using TScrollDrawEvent = std::function<void(TCanvas* draw_canvas, TScrollBarPos draw_type, const TRect& draw_rect,
                                            TButtonState draw_state, bool& default_draw)>;

// The thirteen skin pictures of a bar, by index.
enum TScrollBarPicture {
  sbpBtnLeft = 0,        // first arrow button (left or top), normal
  sbpBtnLeftHot = 1,     // first arrow button, hot and pressed
  sbpBtnRight = 2,       // second arrow button (right or bottom), normal
  sbpBtnRightHot = 3,    // second arrow button, hot and pressed
  sbpScrollBgTop = 4,    // track background, start cap
  sbpScrollBg = 5,       // track background, middle (nine-slice by ScrollBg_Option)
  sbpScrollBgBottom = 6, // track background, end cap
  sbpTrackTop = 7,       // thumb, start cap
  sbpTrackTopHot = 8,
  sbpTrackCenter = 9,    // thumb, middle (nine-slice by Track_Option)
  sbpTrackCenterHot = 10,
  sbpTrackBottom = 11,   // thumb, end cap
  sbpTrackBottomHot = 12,
};
inline constexpr int kScrollBarPictureCount = 13;
// The pictures' property names ("BtnLeft" ... "TrackBottomHot"), by index.
std::string_view ScrollBarPictureName(int index);
// The index of a picture's property name; -1 for another name.
int ScrollBarPictureIndex(std::string_view name);

// The Boolean options of a bar, by index (the same indexes on the bar, its host and its skin).
inline constexpr int kOptionAutoArrow = 1000;   // arrows hidden while their pictures are missing (default on)
inline constexpr int kOptionAllowArrow = 1001;  // arrow buttons shown at all (default on)
inline constexpr int kOptionAutoSize = 1002;    // the thickness follows the pictures (default on)
inline constexpr int kOptionAutoHide = 1003;    // hidden while there is nothing to scroll (default off)
inline constexpr int kOptionAutoCenter = 1004;  // pictures narrower than the bar centred across it (default on)

#pragma once
// How skinned hints ride on the class library's hint machinery: the library's hook points are
// taken over while skinned hints are in use.
//
// - Every mouse message of a control (the application's hint mouse-message procedure): for a
//   control marked for a skinned hint the application's hint window becomes a
//   TSkSkinHintWindow drawing for that hint, with the hint's delays; for other controls the
//   window draws the plain hint.
// - Setting a control's CustomHint (the controls' custom-hint procedure): a TSkSkinHint also
//   learns of the control, to mark it when it has loaded.
// - The application's OnShowHint: marked controls get the skinned window class, the hint's
//   OnActiveHint runs; the handler that was there before is called after.
//
// A control whose CustomHint is still a TSkSkinHint when it is hovered is marked then.
#include <string>

#include "platform/vcl/forms.h"

class TSkSkinHint;

// Takes the hook points over (once), and OnShowHint again when it was replaced since.
void InstallSkinHintHooks();
// The class library's own procedures again, and OnShowHint as it was before (when still ours).
void RemoveSkinHintHooks();
bool SkinHintHooksInstalled();

void SkinHintMouseMessage(TApplication& application, TControl* control, TMessage& message);
void SkinSetCustomHint(TControl& control, TCustomHint* value);
void SkinShowHint(std::string& hint_str, bool& can_show, THintInfo& hint_info);

// Makes the application's hint window one of the class (null: the class library's), unless it
// already is exactly one.
void SetHintWindowClass(TApplication& application, const THintWindowClass* window_class);
// The skinned hint a control shows: its mark's, or its CustomHint when that is a TSkSkinHint
// (the control is then marked), or the common one (see CommonSkinHint) when it has no
// CustomHint.
TSkSkinHint* SkinHintFor(TControl* control);

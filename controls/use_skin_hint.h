#pragma once
// TUseSkinHint: the mark of a control that shows the skinned hint. Owned by the control, named
// "SkUseSkinHint", never streamed; it points at the skinned hint (not owned; cleared when that
// hint goes).
#include "platform/vcl/classes.h"

class TControl;
class TSkSkinHint;

inline constexpr const char* kUseSkinHintName = "SkUseSkinHint";

class TUseSkinHint : public TComponent {
 public:
  explicit TUseSkinHint(TComponent* owner);
  ~TUseSkinHint() override;
  void BeforeDestruction() override;

  TSkSkinHint* Hint() const { return hint_; }
  void SetHint(TSkSkinHint* hint);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TSkSkinHint* hint_ = nullptr;
};

// The control's mark (a component of that name and class it owns), or null.
TUseSkinHint* FindUseSkinHint(const TControl* control);
// The skinned hint the control is marked for, or null.
TSkSkinHint* MarkedSkinHint(const TControl* control);
// Marks the control for the hint (making the mark when it has none) and clears its CustomHint,
// so that the class library's own custom-hint display is not used for it.
void MarkForSkinHint(TControl* control, TSkSkinHint* hint);

// The skinned hint of every control that has neither a mark nor a CustomHint of its own (null,
// the default: those show the plain hint). Not owned; it is forgotten when that hint goes.
TSkSkinHint* CommonSkinHint();
void SetCommonSkinHint(TSkSkinHint* hint);
// The skinned hint the control shows: its mark's; else the common one when it has no
// CustomHint; else null. The control is not marked.
TSkSkinHint* ShownSkinHint(const TControl* control);

#pragma once
// The transparent label: the class library's label under the same name, for the forms whose
// labels show the pictures behind them. It never fills its area, and a fault while its text is
// drawn costs the text, never the paint of the window.
//
//   class TFormX : public TForm {
//     using TLabel = TLabel_Transparent::TLabel;  // the form's labels are transparent ones
#include <string_view>

#include "platform/vcl/std_ctrls.h"

namespace TLabel_Transparent {

class TLabel : public ::TLabel {
 public:
  explicit TLabel(TComponent* owner);

 protected:
  int DrawLabelText(HDC dc, std::string_view text, TRect& rect, UINT flags) override;
};

}  // namespace TLabel_Transparent

/*
 * Keeps the two automatic directions of a hint's arrow from being on together, and copies all
 * settings from another TArrowOption.
 */
#include "controls/hint_arrow_option.h"

void TArrowOption::SetArrowAutoDown(bool on) {
  arrow_auto_down_ = on;
  if (on) arrow_auto_up_ = false;
}

void TArrowOption::SetArrowAutoUp(bool on) {
  arrow_auto_up_ = on;
  if (on) arrow_auto_down_ = false;
}

void TArrowOption::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TArrowOption*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other != this) *this = *other;
}

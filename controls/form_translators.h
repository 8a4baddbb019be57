#pragma once
// The translator table of the program's forms: the class library's rows
// (foundation/gui/form_translation.h) with the skinned controls in their places. A component goes to
// the first row that takes its class, so a row of a derived class comes before its base's (the
// label note before the label, the HTML label before the skinned label).
//
//   row  classes                       what is translated
//   1    TLabelNote                    every item's text (.Items[i].Caption); not its own caption
//   2    TImageNote                    its hint (.Hint), only while ShowHint is set
//   3    TLabel                        caption
//   4    TSkHtmLabel                   caption, through its caption setter
//   5    TSkLabel                      caption
//   6    TButton, TCheckBox, TRadioButton   caption
//   7    TMenuItem                     caption
//   8    TSkImageButtonEx              caption
//   9    TSkFoldPanel                  the header button's caption (ButtonCaption)
//   10   TSkImageButton                caption; then the hint, whose default is the new caption
//                                      (a button without a hint key gets its caption as hint)
//   11   TComboBox                     every item; the selection stays
//   12   TListView                     every column's caption
#include "foundation/gui/form_translation.h"

TTranslatorTable SkinnedFormTranslators();

// Translates a form or frame of the program through that table.
void TranslateSkinnedForm(TLanguage& language, TComponent* component);

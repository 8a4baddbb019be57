#include "ui/msg_box.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/sk_image_button.h"
#include "controls/skin_pictures.h"
#include "foundation/check_helpers.h"
#include "foundation/processes.h"
#include "foundation/settings.h"
#include "foundation/timer_thread.h"
#include "foundation/web_links.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/message_texts.h"
#include "ui/open_link.h"

namespace {

constexpr char kSkin[] = "FormMsgBox/";
constexpr TColor kTitleColour = static_cast<TColor>(16382457);
constexpr TColor kTextColour = static_cast<TColor>(14474460);
constexpr TColor kDoNotShowColour = static_cast<TColor>(10064264);
constexpr int kITunesWatchPeriodMs = 3000;
// Room beside a button's caption, and between the buttons and whatever stands left of them.
constexpr int kButtonCaptionMargin = 10;
constexpr int kButtonGap = 10;
constexpr char kITunesProcess[] = "iTunes.exe";
// Dragging a borderless window: a move started from the caption area or from the client area.
constexpr WPARAM kDragFromCaption = 0xF012;
constexpr WPARAM kDragFromTitle = 0xF011;

void LoadFaces(TSkImageButton& button, const std::string& name) {
  LoadButtonFaces(button, std::string(kSkin) + name);
}

void AddPictures(TImageNote& note, const std::string& name, std::initializer_list<const char*> states) {
  for (const char* state : states) {
    TPictureItem* item = note.Items()->Add();
    item->SetName(state);
    LoadSkinPicture(*item->Picture(), std::string(kSkin) + name + "." + state);
  }
}

}  // namespace

TFormMsgBox::TFormMsgBox(TComponent* owner) : TForm(owner), language_("Velmora") {
  SetName("FormMsgBox");
  Build();
  // Made for one showing: created, translated, freed by its caller.
  FormCreate(this);
}

TFormMsgBox::~TFormMsgBox() { FormDestroy(this); }

void TFormMsgBox::Build() {
  SetBorderStyle(bsNone);
  SetClientWidth(450);
  SetClientHeight(255);
  SetColor(clWhite);
  SetPosition(poMainFormCenter);
  SetDoubleBuffered(true);
  SetKeyPreview(true);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  OnKeyPress = [this](TObject* s, char32_t& key) { FormKeyPress(s, key); };
  OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { Image1MouseDown(s); };
  const auto drag = [this](TObject* s, TMouseButton, TShiftState, int, int) { Image1MouseDown(s); };
  const auto picture = [](TImage& image, const char* name, bool stretch) {
    LoadSkinPicture(*image.Picture(), std::string(kSkin) + name);
    image.SetStretch(stretch);
  };

  TFormBuilder b(this);
  Image3 = b.Add<TImage>("Image3", this, [&](TImage& i) {
    i.SetBounds(2, 2, 446, 38);
    i.SetAnchors({akLeft, akTop, akRight});
    picture(i, "Image3", true);
    i.OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { Image3MouseDown(s); };
  });
  Image5 = b.Add<TImage>("Image5", this, [&](TImage& i) {
    i.SetBounds(11, 9, 20, 20);
    picture(i, "Image5", false);
  });
  lblMsgTitle = b.Add<TLabel>("lblMsgTitle", this, [&](TLabel& l) {
    l.SetBounds(38, 11, 60, 16);
    l.SetTransparent(true);
    l.SetCaption("Tovalin");
    SetTextFont(l, 13, kTitleColour);
    l.OnMouseDown = drag;
  });
  btnClose = b.Add<TSkImageButton>("btnClose", this, [&](TSkImageButton& c) {
    c.SetBounds(423, 5, 20, 20);
    c.SetAnchors({akTop, akRight});
    LoadFaces(c, "btnClose");
    c.SetHint("Close");
    c.SetShowHint(true);
    c.OnClick = [this](TObject* s) { btnCloseClick(s); };
  });
  ImgContentBg = b.Add<TImage>("ImgContentBg", this, [&](TImage& i) {
    i.SetBounds(2, 40, 446, 165);
    i.SetAnchors({akLeft, akTop, akRight, akBottom});
    picture(i, "ImgContentBg", true);
    i.OnMouseDown = drag;
  });
  ImageNote_Icon = b.Add<TImageNote>("ImageNote_Icon", this, [&](TImageNote& n) {
    n.SetBounds(29, 100, 46, 46);
    AddPictures(n, "ImageNote_Icon",
                {"Picture_0_Info", "Picture_1_OK", "Picture_2_Stopped", "Picture_3_Failed", "Picture_4_Warning"});
    n.SetImageIndex(0);
  });
  lbl_Des = b.Add<TLabel>("lbl_Des", this, [&](TLabel& l) {
    l.SetBounds(85, 81, 330, 21);
    l.SetTransparent(true);
    l.SetWordWrap(true);
    // The text names devices, folders and records as they are: an "&" in them is no accelerator.
    l.SetShowAccelChar(false);
    l.SetAutoSize(true);
    l.Constraints()->SetMinWidth(330);
    l.Constraints()->SetMaxWidth(330);
    l.Constraints()->SetMinHeight(21);
    l.Constraints()->SetMaxHeight(175);
    SetTextFont(l, 13, kTextColour);
    l.OnMouseDown = drag;
  });
  Image1 = b.Add<TImage>("Image1", this, [&](TImage& i) {
    i.SetBounds(2, 205, 446, 48);
    i.SetAnchors({akLeft, akRight, akBottom});
    picture(i, "Image1", true);
    i.OnMouseDown = drag;
  });
  const auto button = [&](TSkImageButton& c, const char* name, int left, const char* caption) {
    c.SetBounds(left, 213, 109, 37);
    c.SetAnchors({akRight, akBottom});
    LoadFaces(c, name);
    c.ImageOption()->SetMargins(8, 8, 8, 8);
    c.SetCaption(caption);
    SetTextFont(c, 15, kTitleColour, true);
  };
  btnOK = b.Add<TSkImageButton>("btnOK", this, [&](TSkImageButton& c) {
    button(c, "btnOK", 215, "OK");
    c.OnClick = [this](TObject* s) { btnOKClick(s); };
  });
  btnCancel = b.Add<TSkImageButton>("btnCancel", this, [&](TSkImageButton& c) {
    button(c, "btnCancel", 327, "Cancel");
    c.OnClick = [this](TObject* s) { btnCancelClick(s); };
  });
  chkDonotShow = b.Add<TImageNote>("chkDonotShow", this, [&](TImageNote& n) {
    n.SetBounds(8, 226, 18, 18);
    n.SetAnchors({akLeft, akBottom});
    AddPictures(n, "chkDonotShow", {"unchecked", "checked", "unchecked_disabled", "checked_disabled"});
    n.SetImageIndex(0);
    n.SetVisible(false);
    n.OnClick = [this](TObject* s) { chkDonotShowClick(s); };
  });
  lblDonotSHow = b.Add<TLabel>("lblDonotSHow", this, [&](TLabel& l) {
    l.SetBounds(32, 226, 180, 15);
    l.SetAnchors({akLeft, akBottom});
    l.SetTransparent(true);
    l.SetCaption("Do not show this message again");
    SetTextFont(l, 12, kDoNotShowColour);
    l.SetVisible(false);
    l.OnClick = [this](TObject* s) { chkDonotShowClick(s); };
  });
  btnRegHelp = b.Add<TSkImageButton>("btnRegHelp", this, [&](TSkImageButton& c) {
    c.SetBounds(8, 188, 89, 23);
    c.SetAnchors({akLeft, akBottom});
    c.SetCaption("Help");
    SetTextFont(c, 13, clWhite);
    c.SetButtonCaptionAlignment(taLeftJustify);
    LoadSkinPicture(*c.DnNormalIcon(), std::string(kSkin) + "btnRegHelp.DnNormalIcon");
    LoadSkinPicture(*c.DnHoverIcon(), std::string(kSkin) + "btnRegHelp.DnHoverIcon");
    LoadSkinPicture(*c.DnDownIcon(), std::string(kSkin) + "btnRegHelp.DnDownIcon");
    c.SetCursor(crHandPoint);
    c.SetVisible(false);
    c.OnClick = [this](TObject* s) { btnRegHelpClick(s); };
    c.OnMouseEnter = [this](TObject* s) { btnRegHelpMouseEnter(s); };
    c.OnMouseLeave = [this](TObject* s) { btnRegHelpMouseExit(s); };
  });
  // The frame: two-pixel lines on the four edges.
  const auto line = [&](TImage& i, int l, int t, int w, int h, TAnchors anchors) {
    i.SetBounds(l, t, w, h);
    i.SetAnchors(anchors);
    picture(i, "Image2", true);
  };
  Image2 = b.Add<TImage>("Image2", this, [&](TImage& i) { line(i, 0, 0, 450, 2, {akLeft, akTop, akRight}); });
  Image4 = b.Add<TImage>("Image4", this, [&](TImage& i) { line(i, 0, 253, 450, 2, {akLeft, akRight, akBottom}); });
  Image7 = b.Add<TImage>("Image7", this, [&](TImage& i) { line(i, 0, 0, 2, 255, {akLeft, akTop, akBottom}); });
  Image8 = b.Add<TImage>("Image8", this, [&](TImage& i) { line(i, 448, 0, 2, 255, {akTop, akRight, akBottom}); });
  b.Done();
  btnOK->SetDefault(true);
  UseKeyStops(*this, [this](std::vector<TKeyStop>& stops) {
    stops = {KeyStop(btnOK), KeyStop(btnCancel), CheckKeyStop(*chkDonotShow), KeyStop(btnRegHelp), KeyStop(btnClose)};
  });
  // The check box's mark holds its box and its caption.
  chkDonotShow->SetFocusCaption(lblDonotSHow);
  // A note read with its form only stores its index; the form stores the picture with it.
  for (TImageNote* note : {ImageNote_Icon, chkDonotShow}) {
    note->Picture()->Assign(note->Items()->Items(note->ImageIndex())->Picture());
  }
}

void TFormMsgBox::FormCreate(TObject*) {
  language_.LoadLanguage(GetUILanguage());
  TranslateSkinnedForm(language_, this);
}

void TFormMsgBox::FormDestroy(TObject*) {
  if (ITunesWatch != nullptr) {
    ITunesWatch->Stop(false);
    ITunesWatch = nullptr;
  }
}

void TFormMsgBox::btnOKClick(TObject*) { SetModalResult(mrOk); }
void TFormMsgBox::btnCancelClick(TObject*) { SetModalResult(mrCancel); }
void TFormMsgBox::btnCloseClick(TObject* sender) {
  if (CloseIsCancel) {
    btnCancelClick(sender);
  } else {
    btnOKClick(sender);
  }
}

void TFormMsgBox::FormKeyPress(TObject* sender, char32_t& key) {
  if (key == U' ') btnOKClick(sender);
}

void TFormMsgBox::btnRegHelpClick(TObject*) { OpenWebLinkOrSay(HelpKey); }

void TFormMsgBox::btnRegHelpMouseEnter(TObject*) {
  btnRegHelp->SetCursor(crHandPoint);
  btnRegHelp->Font()->SetStyle({fsUnderline});
}

void TFormMsgBox::btnRegHelpMouseExit(TObject*) {
  btnRegHelp->SetCursor(crDefault);
  btnRegHelp->Font()->SetStyle({});
}

void TFormMsgBox::chkDonotShowClick(TObject*) { ToggleImageNoteChecked(chkDonotShow); }

void TFormMsgBox::Image1MouseDown(TObject*) {
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragFromCaption, 0);
}

void TFormMsgBox::Image3MouseDown(TObject*) {
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragFromTitle, 0);
}

void TFormMsgBox::StartITunesWatch() {
  const HWND box = Handle();
  // The ticks run on the timer's thread and touch the box only through the posted message.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ITunesWatch = TTimerThread::Create(kITunesWatchPeriodMs, [box, answered] {
    if (answered->load() || FindProcessByName(kITunesProcess) != 0) return;
    answered->store(true);
    PostMessage(box, WM_MSGBOX_OK, 0, 0);
  });
}

void TFormMsgBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_MSGBOX_OK:
      btnOKClick(this);
      return;
    case WM_MSGBOX_CLOSE:
      if (!KeepOnCloseAll) btnCloseClick(this);
      return;
    default:
      TForm::Dispatch(message);
  }
}

std::vector<TFormMsgBox*> OpenMsgBoxes() {
  std::vector<TFormMsgBox*> boxes;
  TApplication& app = Application();
  for (int i = 0; i < app.ComponentCount(); ++i) {
    if (auto* box = dynamic_cast<TFormMsgBox*>(app.Components(i))) boxes.push_back(box);
  }
  return boxes;
}

void CloseAllMsgBoxes() {
  const std::vector<TFormMsgBox*> boxes = OpenMsgBoxes();
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    // A question is answered by the user alone.
    if ((*it)->IsQuestion) continue;
    try {
      if ((*it)->HandleAllocated()) PostMessage((*it)->Handle(), WM_MSGBOX_CLOSE, 0, 0);
    } catch (...) {
      // A box that cannot take the message is left; the next one is tried.
    }
  }
}

namespace {

// The owner of the notices queued once the question they waited for was answered.
const void* WaitingNoticesOwner() {
  static const char owner = 0;
  return &owner;
}

// The question asked last that is still open, or null.
TFormMsgBox* OpenQuestion() {
  const std::vector<TFormMsgBox*> boxes = OpenMsgBoxes();
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    if ((*it)->IsQuestion) return *it;
  }
  return nullptr;
}

}  // namespace

bool MsgBoxQuestionOpen() { return OpenQuestion() != nullptr; }

void DropWaitingNotices() {
  RemoveQueuedCalls(WaitingNoticesOwner());
  for (TFormMsgBox* box : OpenMsgBoxes()) box->AfterAnswer.clear();
}

namespace {

int TextWidthIn(TFont* font, const std::string& text) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  bitmap.Canvas()->Font()->Assign(font);
  return bitmap.Canvas()->TextWidth(text);
}

// A button whose caption (a translated one too) is wider than its face less a margin on each
// side grows to the left, its right edge kept, so no word runs into its edges.
void FitButtonToCaption(TSkImageButton& button) {
  const int needed = TextWidthIn(button.Font(), button.Caption()) + 2 * kButtonCaptionMargin;
  if (button.Width() >= needed) return;
  const int right = button.Left() + button.Width();
  button.SetBounds(right - needed, button.Top(), needed, button.Height());
}

void FitButtonsToCaptions(TFormMsgBox& box, bool cancel_shown) {
  FitButtonToCaption(*box.btnOK);
  if (!cancel_shown) return;
  FitButtonToCaption(*box.btnCancel);
  // OK stays left of Cancel.
  if (box.btnOK->Left() + box.btnOK->Width() > box.btnCancel->Left() - kButtonGap)
    box.btnOK->SetLeft(box.btnCancel->Left() - kButtonGap - box.btnOK->Width());
}

// The label ends before the first button; a longer text widens the box (the buttons keep to its
// right edge), so the label never lies under a button and takes its clicks.
void FitDoNotShowLabel(TFormMsgBox& box, bool cancel_shown) {
  TLabel& label = *box.lblDonotSHow;
  const int text = TextWidthIn(label.Font(), label.Caption());
  const int first_button = cancel_shown ? std::min(box.btnOK->Left(), box.btnCancel->Left()) : box.btnOK->Left();
  const int room = first_button - kButtonGap - label.Left();
  if (text > room) box.SetClientWidth(box.ClientWidth() + text - room);
  label.SetWidth(text);
}

}  // namespace

int MsgBoxIconIndex(int flags) {
  if ((flags & MsgBoxSuccessIcon) != 0) return 1;
  if ((flags & MsgBoxStoppedIcon) != 0) return 2;
  if ((flags & MsgBoxFailedIcon) != 0) return 3;
  if ((flags & MsgBoxWarningIcon) != 0) return 4;
  return 0;
}

int ShowMsgBoxEx(const std::string& text, const std::string& title, int flags, const std::string& ok_caption,
                 const std::string& cancel_caption, bool close_is_cancel, bool show_do_not_show, bool* do_not_show,
                 bool hide_close, bool watch_itunes, bool keep_on_close_all, bool show_help,
                 const std::string& help_key) {
  const bool cancel_shown = (flags & MsgBoxShowCancel) != 0;
  if (!cancel_shown) {
    if (TFormMsgBox* question = OpenQuestion()) {
      // The user's answer to the open question comes first; this notice follows it.
      question->AfterAnswer.push_back([=] {
        ShowMsgBoxEx(text, title, flags, ok_caption, cancel_caption, close_is_cancel, show_do_not_show, nullptr,
                     hide_close, watch_itunes, keep_on_close_all, show_help, help_key);
      });
      return mrOk;
    }
  }
  CloseAllMsgBoxes();
  // Made without owner, so it is translated under its own name; then owned by the application
  // under a name of its own, as a box that is still closing may hold the plain one.
  TComponentPtr<TFormMsgBox> owned = MakeOwned<TFormMsgBox>();
  TFormMsgBox& box = *owned;
  std::string name = box.Name();
  for (int n = 1; Application().FindComponent(name) != nullptr; ++n) name = box.Name() + "_" + std::to_string(n);
  box.SetName(name);
  Application().InsertComponent(&box);
  box.HandleNeeded();
  if (help_key == "Encrypt") {
    box.btnRegHelp->SetHint(
        box.Language().ReadString("Velmora_FormMsgBox_M", "EncryptHint", MessageDefault("Velmora_FormMsgBox_M", "EncryptHint")));
    box.btnRegHelp->SetShowHint(true);
  }
  box.ImageNote_Icon->SetImageIndex(MsgBoxIconIndex(flags));
  box.IsQuestion = cancel_shown;
  box.btnCancel->SetVisible(cancel_shown);
  if (!cancel_shown) box.btnOK->SetLeft(box.btnCancel->Left());
  if (!ok_caption.empty()) {
    box.btnOK->SetCaption(ok_caption);
    box.btnOK->Canvas()->Font()->Assign(box.btnOK->Font());
    const int width = box.btnOK->Canvas()->TextWidth(ok_caption);
    if (box.btnOK->Width() < width + 10) {
      box.btnOK->SetWidth(width);
      box.btnOK->SetLeft(box.btnCancel->Left() - width - 10);
    }
  }
  if (!cancel_caption.empty()) box.btnCancel->SetCaption(cancel_caption);
  FitButtonsToCaptions(box, cancel_shown);
  if (show_do_not_show) {
    box.chkDonotShow->SetVisible(true);
    box.lblDonotSHow->SetVisible(true);
    if (!cancel_shown) {
      box.SetClientHeight(box.ClientHeight() - 30);
      box.SetClientWidth(box.ClientWidth() - 30);
    }
  } else {
    // The text's limit first: a child's constraints changing lays the form out again.
    box.lbl_Des->Constraints()->SetMaxWidth(307);
    box.SetClientWidth(411);
    box.SetClientHeight(218);
    box.btnRegHelp->SetVisible(show_help);
    if (show_help) box.btnRegHelp->SetTop(box.ClientHeight() - 10 - box.btnRegHelp->Height());
  }
  if (hide_close) {
    box.btnClose->SetVisible(false);
    box.btnClose->SetHint("");
  }
  if (watch_itunes) box.StartITunesWatch();
  if (box.lblDonotSHow->Visible()) {
    box.lblDonotSHow->SetTop(box.chkDonotShow->Top() + (box.chkDonotShow->Height() - box.lblDonotSHow->Height()) / 2);
    FitDoNotShowLabel(box, cancel_shown);
  }
  box.CloseIsCancel = close_is_cancel;
  // Escape answers as Cancel; without one as the close button; without that too as OK.
  box.btnCancel->SetCancel(cancel_shown);
  box.btnClose->SetCancel(!cancel_shown && box.btnClose->Visible());
  box.btnOK->SetCancel(!cancel_shown && !box.btnClose->Visible());
  box.lbl_Des->SetAutoSize(false);
  box.lbl_Des->SetCaption(text);
  box.lbl_Des->SetAutoSize(true);
  box.HelpKey = help_key;
  // Fit: the icon centred in the content area, the text centred on the icon; a text too tall for
  // that widens and heightens the box step by step.
  for (int guard = 0; guard < 200; ++guard) {
    TImage& content = *box.ImgContentBg;
    box.ImageNote_Icon->SetTop(content.Top() + (content.Height() - box.ImageNote_Icon->Height()) / 2);
    box.lbl_Des->SetTop(box.ImageNote_Icon->Top() + (box.ImageNote_Icon->Height() - box.lbl_Des->Height()) / 2);
    if (box.lbl_Des->Top() >= content.Top() + 10) break;
    box.SetClientWidth(box.ClientWidth() + 20);
    TSizeConstraints& limits = *box.lbl_Des->Constraints();
    limits.SetMaxWidth(limits.MaxWidth() + 20);
    limits.SetMinWidth(limits.MinWidth() + 20);
    box.SetClientHeight(box.ClientHeight() + 10);
  }
  box.KeepOnCloseAll = keep_on_close_all;
  const int answer = box.ShowModal();
  if (show_do_not_show && do_not_show != nullptr) *do_not_show = IsImageNoteChecked(box.chkDonotShow);
  // What waited for the answer is shown after the asker has gone on with it (or, where another
  // question is still open, after that one).
  for (std::function<void()>& notice : box.AfterAnswer) QueueOnMainThread(std::move(notice), WaitingNoticesOwner());
  box.AfterAnswer.clear();
  return answer;
}

int ShowMsgBox(const std::string& text, const std::string& title, int flags, const std::string& ok_caption,
               const std::string& cancel_caption, bool close_is_cancel, bool hide_close) {
  return ShowMsgBoxEx(text, title, flags, ok_caption, cancel_caption, close_is_cancel, false, nullptr, hide_close,
                      false, false, false, "");
}

int ShowEncryptHelpBox(const std::string& text) {
  return ShowMsgBoxEx(text, "", 0, "", "", true, false, nullptr, false, false, false, true, "Encrypt");
}

int ShowDoNotShowBox(const std::string& text, bool* do_not_show, int flags, const std::string& ok_caption,
                     const std::string& cancel_caption, bool close_is_cancel) {
  return ShowMsgBoxEx(text, "", flags, ok_caption, cancel_caption, close_is_cancel, true, do_not_show, false, false,
                      false, false, "");
}

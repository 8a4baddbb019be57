#include "ui/page_template.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_bar_images.h"
#include "controls/skin_pictures.h"
#include "foundation/check_helpers.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/usage_statistics.h"
#include "listview/items_bracket.h"
#include "listview/list_item.h"
#include "listview/list_view_skin.h"
#include "listview/sk_list_view.h"
#include "listview/skin_parts.h"
#include "platform/base/exception_text.h"
#include "platform/base/freed_memory.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/img_list.h"
#include "recovery/database_damage.h"
#include "recovery/scan_budget.h"
#include "recovery/unread_reason.h"
#include "ui/form_look.h"
#include "ui/joinable_thread.h"
#include "ui/key_stops.h"
#include "ui/message_texts.h"
#include "ui/progress_pacer.h"
#include "ui/row_batches.h"

namespace {

constexpr char kSkin[] = "RestoreFrameTemplate/";
constexpr TColor kRecordAreaColor = static_cast<TColor>(0x29241E);
constexpr TColor kSearchBoxColor = static_cast<TColor>(0x2C2720);
// How often a held fill looks whether it may go on.
constexpr std::chrono::milliseconds kHeldFillLook{10};
// A slice of a fill or of an emptying looks at the clock every so many rows. A row of a long
// text costs tens of microseconds (more on a busy machine, where the heap's new pages come
// slowly), so a look every few rows keeps the slice within its time; a look costs a fraction
// of a microsecond.
constexpr std::size_t kRowsBetweenLooks = 16;
// Rows the update bracket of a fill's slice prepares for.
constexpr std::size_t kFillPreparedRows = 5000;
// How long a Reset may spend on the rows itself before it leaves them to later turns.
constexpr std::chrono::milliseconds kResetSlice{1};

using Clock = std::chrono::steady_clock;


}  // namespace

TRestoreFrameTemplate::TRestoreFrameTemplate(TComponent* owner)
    : TFrame(owner), Language(std::make_unique<TLanguage>("Velmora")) {
  SetName("RestoreFrameTemplate");
  SetBounds(0, 0, 676, 455);
  SetColor(kRecordAreaColor);
  // A page never scrolls as a whole: what it holds is laid out for its room, and a detail pane
  // taller than its room scrolls on its own. A bar of the page's would take room from the right
  // and move the list and the search box.
  SetAutoScroll(false);
  Build();
  pnlNoData->SetLeft(0);
  pnlNoData->SetTop(pnlFrameTop->Top() + pnlFrameTop->Height());
  State = psCreated;
}

TRestoreFrameTemplate::~TRestoreFrameTemplate() = default;

void TRestoreFrameTemplate::BeforeDestruction() {
  // A page that goes fills no further while its load ends.
  ++fill_round_;
  JoinLoad();
  RemoveQueuedCalls(&empty_slices_owner_);
  emptying_ = false;
  TFrame::BeforeDestruction();
}

void TRestoreFrameTemplate::Build() {
  TFormBuilder b(this);
  const std::string skin = kSkin;
  pnlFrameTop = b.Add<TPanel>("pnlFrameTop", this, [&](TPanel& p) {
    p.SetBounds(0, 0, 676, 34);
    p.SetAnchors({akLeft, akTop, akRight});
    p.SetBevelOuter(bvNone);
    p.SetColor(kRecordAreaColor);
  });
  Image1 = b.Add<TImage>("Image1", pnlFrameTop, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), skin + "Image1");
  });
  skCombox = b.Add<TSkComboBox>("skCombox", pnlFrameTop, [&](TSkComboBox& c) {
    LoadSkinPicture(*c.Background(), skin + "skCombox.Background");
    LoadSkinPicture(*c.BackgroundHot(), skin + "skCombox.BackgroundHot");
    LoadSkinPicture(*c.BackgroundClick(), skin + "skCombox.BackgroundClick");
    LoadSkinPicture(*c.BackgroundDisable(), skin + "skCombox.BackgroundDisable");
    c.BackgroundOption()->SetMargins(6, 0, 26, 0);
    UseSkinListLook(c);
    c.Font()->SetName("Tahoma");
    c.Font()->SetHeight(-12);
    c.Font()->SetColor(kExistingRowColor);
    c.SetItemHeight(18);
    c.SetComboboxHeight(24);
    c.SetBounds(10, 2, 186, 24);
    for (const char* text : {"Show all", "Only show the deleted", "Only show the existing"}) c.Items()->Add(text);
    c.SetItemIndex(0);
    c.OnChange = [this](TObject* s) { skComboxChange(s); };
  });
  ImgSearchBg = b.Add<TImageNote>("ImgSearchBg", pnlFrameTop, [&](TImageNote& n) {
    n.SetBounds(518, 5, 152, 18);
    n.SetAnchors({akTop, akRight});
    for (const char* state : {"nor", "over", "dis"}) {
      TPictureItem* item = n.Items()->Add();
      item->SetName(state);
      LoadSkinPicture(*item->Picture(), skin + "ImgSearchBg." + state);
    }
    n.SetImageIndex(0);
    n.OnMouseEnter = [this](TObject* s) { SearchMouseEnter(s); };
    n.OnMouseLeave = [this](TObject* s) { SearchMouseLeave(s); };
  });
  editSearch = b.Add<TEdit>("editSearch", pnlFrameTop, [&](TEdit& e) {
    e.SetBounds(541, 6, 105, 15);
    e.SetAnchors({akTop, akRight});
    e.SetBorderStyle(bsNone);
    // A hint longer than the box ends in "…" (a language's may be).
    e.SetEndEllipsis(true);
    e.SetColor(kSearchBoxColor);
    e.Font()->SetName("Tahoma");
    e.Font()->SetHeight(-12);
    e.Font()->SetColor(kSearchHintColor);
    e.OnChange = [this](TObject* s) { editSearchChange(s); };
    e.OnEnter = [this](TObject* s) { editSearchMouseDown(s); };
    e.OnExit = [this](TObject* s) { editSearchExit(s); };
    e.OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { editSearchMouseDown(s); };
    e.OnMouseEnter = [this](TObject* s) { SearchMouseEnter(s); };
    e.OnMouseLeave = [this](TObject* s) { SearchMouseLeave(s); };
  });
  // The box is lower than a mark clear of its text: the mark stands around its background.
  TRect search_mark = ImgSearchBg->BoundsRect();
  OffsetRect(search_mark, -editSearch->Left(), -editSearch->Top());
  InflateRect(search_mark, 3, 3);
  editSearch->SetFocusMarkAround(search_mark);
  btnSearchClear = b.Add<TSkImageButton>("btnSearchClear", pnlFrameTop, [&](TSkImageButton& c) {
    c.SetBounds(653, 5, 14, 18);
    c.SetAnchors({akTop, akRight});
    LoadSkinPicture(*c.ImageNormal(), skin + "btnSearchClear.ImageNormal");
    LoadSkinPicture(*c.ImageDown(), skin + "btnSearchClear.ImageDown");
    LoadSkinPicture(*c.ImageOver(), skin + "btnSearchClear.ImageOver");
    c.SetVisible(false);
    c.OnClick = [this](TObject* s) { btnSearchClearClick(s); };
  });
  const auto caption_label = [&](TSkLabel& l, const char* text) {
    l.SetVisible(false);
    l.SetCaption(text);
  };
  lblShowAll = b.Add<TSkLabel>("lblShowAll", pnlFrameTop, [&](TSkLabel& l) { caption_label(l, "Show all"); });
  lblShowDelete =
      b.Add<TSkLabel>("lblShowDelete", pnlFrameTop, [&](TSkLabel& l) { caption_label(l, "Only show the deleted"); });
  lblShowUndelete =
      b.Add<TSkLabel>("lblShowUndelete", pnlFrameTop, [&](TSkLabel& l) { caption_label(l, "Only show the existing"); });
  const auto check_image = [&](TImageNote& n, const char* name) {
    n.SetBounds(0, 0, 16, 16);
    n.SetVisible(false);
    for (const char* state : {"unchecked", "checked", "unchecked_disabled", "checked_disabled"}) {
      TPictureItem* item = n.Items()->Add();
      item->SetName(state);
      LoadSkinPicture(*item->Picture(), skin + name + "." + state);
    }
    n.OnClick = [this](TObject* s) { chkShowAllClick(s); };
  };
  chkShowAll = b.Add<TImageNote>("chkShowAll", pnlFrameTop, [&](TImageNote& n) { check_image(n, "chkShowAll"); });
  chkShowDelete =
      b.Add<TImageNote>("chkShowDelete", pnlFrameTop, [&](TImageNote& n) { check_image(n, "chkShowDelete"); });
  chkShowUnDelete =
      b.Add<TImageNote>("chkShowUnDelete", pnlFrameTop, [&](TImageNote& n) { check_image(n, "chkShowUnDelete"); });
  lv = b.Add<TSkListView>("lv", this, [&](TSkListView& v) {
    v.SetBounds(0, 34, 676, 418);
    v.SetAnchors({akLeft, akTop, akRight, akBottom});
    v.SetBorderStyle(bsNone);
    v.SetColor(kRecordAreaColor);
    v.Font()->SetName("Tahoma");
    v.Font()->SetHeight(-12);
    v.Font()->SetColor(clWhite);
    v.SetViewStyle(vsReport);
    v.SetCheckBoxes(true);
    v.SetCheckBoxOnColumnHeader(true);
    v.SetReadOnly(true);
    v.SetOpenOwnerDraw(true);
    v.SetItemHeight(48);
    v.GroupFont()->SetName("Tahoma");
    v.GroupFont()->SetHeight(-13);
    v.GroupFont()->SetColor(static_cast<TColor>(0x988E85));
    v.HeaderFont()->SetName("Tahoma");
    v.HeaderFont()->SetHeight(-12);
    v.HeaderFont()->SetColor(static_cast<TColor>(0x9D9B99));
    v.SetItemCheckBoxLeftOffset(5);
    v.SetGroupClickExpand(true);
    v.OnAdvancedCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState, TCustomDrawStage,
                                        bool& default_draw) { lvAdvancedCustomDrawItem(s, item, default_draw); };
    v.OnSelectItem = [this](TObject*, TListItem* item, bool selected) { lvSelectItem(item, selected); };
    v.OnCheckBoxClick = [this](TObject*, bool) { lvCheckChanged(); };
    v.OnItemCheckBoxClickEnd = [this](TListItem*) { lvCheckChanged(); };
    v.OnColumnEmptyChange = [this](TObject*, int column, bool) { FitColumnToContent(column); };
    // The program's row, group, header and bar pictures, so a selected or hovered row shows the
    // skin's own background wherever the page stands.
    LoadListViewSkin(&v);
    UseSkinCellTips(v);
  });
  pnlNoData = b.Add<TPanel>("pnlNoData", this, [&](TPanel& p) {
    p.SetBounds(0, 34, 676, 421);
    p.SetAnchors({akLeft, akTop, akRight, akBottom});
    p.SetBevelOuter(bvNone);
    p.SetColor(kRecordAreaColor);
    p.SetVisible(false);
  });
  Image12 = b.Add<TImage>("Image12", pnlNoData, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), skin + "Image12");
  });
  ImgNoDataIco = b.Add<TImage>("ImgNoDataIco", pnlNoData, [&](TImage& i) {
    i.SetAutoSize(true);
    LoadSkinPicture(*i.Picture(), skin + "ImgNoDataIco");
  });
  lblNoData = b.Add<TSkLabel>("lblNoData", pnlNoData, [&](TSkLabel& l) {
    l.SetAutoSize(false);
    l.SetAlignment(taCenter);
    l.Font()->SetName("Tahoma");
    l.Font()->SetHeight(-20);
    l.Font()->SetColor(static_cast<TColor>(0x514C49));
    l.SetBounds(0, 0, 676, 28);
    l.SetAnchors({akLeft, akTop, akRight});
  });
  b.Done();
  // Notes built with the form keep only their index until it is set again.
  ImgSearchBg->SetImageIndex(ImgSearchBg->ImageIndex());
  OnResize = [this](TObject* s) { FrameResize(s); };
}

void TRestoreFrameTemplate::SetEvents(TLoadStartEvent on_load_start, TLoadEndEvent on_load_end,
                                      TCheckChangedEvent on_check_changed, TLoadProgressEvent on_progress) {
  OnLoadStart = std::move(on_load_start);
  OnLoadEnd = std::move(on_load_end);
  OnCheckChanged = std::move(on_check_changed);
  OnProgress = std::move(on_progress);
}

void TRestoreFrameTemplate::JoinLoad() {
  if (!load_thread_) return;
  load_thread_->WaitFor();
  load_thread_.reset();
}

void TRestoreFrameTemplate::StartScan(const std::string& backup_dir, std::shared_ptr<const TManifestFile> manifest,
                                      std::shared_ptr<TScanBudget> budget) {
  // A load that still runs reads the list and its manifest: it ends before the next begins.
  JoinLoad();
  if (budget == nullptr) budget = TScanBudget::ForBackup(backup_dir);
  std::uint64_t round = 0;
  bool stopped = false;
  RunOnMainThreadAndWait([this, &round, &stopped, &budget] {
    // Written on the main thread only, which reads it for the thumbnails it asks for.
    LoadBudget = std::make_shared<TBudgetAccount>(std::move(budget), Name());
    Reset();
    round = fill_round_;
    // A scan stopped on the main thread before this page began: it stays empty. A stop after
    // this point ends the load through StopLoad.
    stopped = ScanAbortFlag != 0;
  });
  if (stopped) {
    WriteLog("Load of " + Name() + " ended: the scan was stopped before it began");
    return;
  }
  Progress = 0;
  BackupDir = backup_dir;
  Manifest = std::move(manifest);

  State = psLoadStarted;
  SelectedItem = nullptr;
  {
    const std::lock_guard<std::mutex> lock(error_lock_);
    load_error_.clear();
    load_error_reason_.clear();
    unread_reasons_.clear();
  }
  damaged_ = false;
  missing_files_ = 0;
  load_thread_ = std::make_unique<TJoinableThread>([this, round] { DoScan(round); });
}

void TRestoreFrameTemplate::DoScan(std::uint64_t round) {
  bool dropped = false;
  try {
    RunOnMainThreadAndWait([this] { DoLoadStart(); });
    // The rows of the last load point into its records: they are all gone before the load reads
    // (a slice at a time, so that the window answers meanwhile). A load stopped or replaced
    // meanwhile reads nothing.
    for (bool empty = false; !empty && !dropped;) {
      RunOnMainThreadAndWait([this, round, &dropped, &empty] {
        dropped = round != fill_round_;
        if (!dropped) empty = EmptyListSlice(Clock::now() + fill_slice_);
      });
    }
    if (!dropped) {
      try {
        LoadData();
      } catch (const EScanBudgetSpent& e) {
        // The category stops; what it had taken in before is shown (GetLoadOutcome tells).
        WriteLog("Loading " + Name() + " stopped: " + e.Message());
      }
    }
    State = psRecordsRead;
    // The list fills a slice at a time: between the slices the window repaints and takes input
    // (a stop among it) however many rows there are.
    bool filled = false;
    bool began = false;
    bool held = false;
    bool listed_at_stop = false;
    while (!filled && !dropped) {
      // A held fill looks again a little later.
      if (held) std::this_thread::sleep_for(kHeldFillLook);
      RunOnMainThreadAndWait([this, round, &dropped, &filled, &began, &held, &listed_at_stop] {
        // A load that was stopped, or whose page was emptied meanwhile, fills no further: one
        // stopped before its fill began shows nothing (or what the stop listed of it), one
        // stopped during it what it filled.
        dropped = round != fill_round_;
        listed_at_stop = dropped && !began && shows_load_;
        held = fill_held_;
        if (dropped || held) return;
        filled = FillListSlice(std::chrono::steady_clock::now() + fill_slice_);
        shows_load_ = true;
        if (!filled && !began) WriteLog("Filling " + Name() + " in slices");
        began = true;
      });
    }
    if (filled) {
      // The counts the page is asked for when its load ends are taken a batch of rows at a time.
      CountRowsInBatches();
      RunOnMainThreadAndWait([this] {
        WriteLog("Loaded " + Name() + ": " + std::to_string(GetItemCount()) + " rows, " +
                 std::to_string(CountDeleted()) + " deleted");
      });
    }
    if (dropped)
      WriteLog("Loading " + Name() + " stopped: " +
               (began            ? std::string("the rows filled before the stop are shown")
                : listed_at_stop ? std::string("the records found before the stop are shown")
                                 : std::string("its records are not shown")));
  } catch (...) {
    const std::string message = CurrentExceptionMessage();
    WriteLog("Loading " + Name() + " failed: " + message);
    const std::string reason = UnreadReasonOf(std::current_exception());
    const std::lock_guard<std::mutex> lock(error_lock_);
    load_error_ = message.empty() ? "load failed" : message;
    load_error_reason_ = reason;
  }
  // The load ends in every case, so nobody waits for this page for ever.
  State = psListFilled;
  Progress = 100;
  Manifest.reset();
  try {
    LoadEnded();
  } catch (...) {
    WriteLog("Ending the load of " + Name() + " failed: " + CurrentExceptionMessage());
  }
  try {
    RunOnMainThreadAndWait([this, round] {
      // Nobody waits for a stopped load any more.
      if (round == fill_round_) DoLoadEnd();
    });
  } catch (...) {
    WriteLog("Ending the load of " + Name() + " failed: " + CurrentExceptionMessage());
  }
  WriteLog("Load of " + Name() + " ended");
}

bool TRestoreFrameTemplate::FillListSlice(Clock::time_point until) {
  if (!row_fill_) {
    // The load's fill begins: FillList begins the row fill, whose rows come from here on.
    ForgetCutFill();
    filling_load_ = true;
    try {
      FillList();
    } catch (...) {
      filling_load_ = false;
      throw;
    }
    filling_load_ = false;
    if (!row_fill_) return true;
  }
  return AddFillRows(until);
}

void TRestoreFrameTemplate::BeginRowFill(TRowFill fill) {
  row_fill_ = std::move(fill);
  row_fill_next_ = 0;
  if (!filling_load_) AddFillRows(Clock::time_point::max());
}

bool TRestoreFrameTemplate::AddFillRows(Clock::time_point until) {
  if (!row_fill_) return true;
  TRowFill& fill = *row_fill_;
  const bool began = row_fill_next_ == 0;
  // The list takes room for all the fill's rows at once (a list counts its rows in an int).
  if (began) lv->Items()->ReserveItems(static_cast<int>(fill.count));
  bool done = false;
  InItemsBracket(
      lv->Items(),
      [&] {
        for (std::size_t looked = 1; row_fill_next_ < fill.count; ++row_fill_next_, ++looked) {
          // Whole rows only: a slice ends between two of them.
          if (looked % kRowsBetweenLooks == 0 && Clock::now() >= until) return;
          fill.add(row_fill_next_);
        }
        done = true;
      },
      static_cast<int>(std::min(fill.count - row_fill_next_, kFillPreparedRows)));
  if (began && row_fill_next_ > 0 && fill.first_added) fill.first_added();
  if (done) row_fill_.reset();
  return done;
}

bool TRestoreFrameTemplate::EmptyListSlice(Clock::time_point until) {
  if (!emptying_) return true;
  // The rows this slice frees are settled by the slice itself: left to pile up, they would all be
  // settled by the next large allocation, mostly a paint's.
  const TSettleFreedMemory settle;
  std::size_t looked = 0;
  const auto go_on = [&] { return ++looked % kRowsBetweenLooks != 0 || Clock::now() < until; };
  if (!lv->FreeLastRows(go_on)) return false;
  // Then the groups, from the last; the view forgets the rest (quick once they are gone).
  if (!lv->Groups()->ClearFromLast(go_on)) return false;
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  emptying_ = false;
  RemoveQueuedCalls(&empty_slices_owner_);
  return true;
}

void TRestoreFrameTemplate::QueueEmptySlice() {
  QueueOnMainThread(
      [this] {
        if (emptying_ && !EmptyListSlice(Clock::now() + fill_slice_)) QueueEmptySlice();
      },
      &empty_slices_owner_);
}

void TRestoreFrameTemplate::StopLoad() {
  ++fill_round_;
  // A fill cut short: the page keeps what it listed.
  if (row_fill_) {
    const std::size_t listed = row_fill_next_;
    row_fill_.reset();
    KeepFilledRows(listed);
    WriteLog("The list of " + Name() + " was stopped after " + std::to_string(listed) + " rows");
  } else if (!shows_load_ && (State == psLoadStarted || State == psRecordsRead) && TakeFoundAtStop()) {
    // What the load found before the stop is listed whole, now.
    ForgetCutFill();
    FillList();
    row_fill_.reset();
    shows_load_ = true;
    WriteLog("Listed " + Name() + " at the stop: " + std::to_string(GetItemCount()) + " rows, " +
             std::to_string(CountDeleted()) + " deleted");
  }
  // A list that shows the rows its fill reached before the stop can be filtered and searched.
  if (shows_load_) EnableFilters();
}

void TRestoreFrameTemplate::NoteUnreadData(const std::string& reason) {
  WriteLog("Loading " + Name() + ": " + reason);
  const std::lock_guard<std::mutex> lock(error_lock_);
  load_error_ = reason.empty() ? "not read" : reason;
}

void TRestoreFrameTemplate::NoteReadDamage(const TDatabaseDamage& damage) {
  if (damage.Damaged) damaged_ = true;
  if (!damage.AnyUnread()) return;
  const std::vector<std::string> reasons = UnreadReasons(damage);
  const std::lock_guard<std::mutex> lock(error_lock_);
  for (const std::string& reason : reasons) {
    WriteLog("Loading " + Name() + ": not all was read: " + reason);
    if (std::find(unread_reasons_.begin(), unread_reasons_.end(), reason) == unread_reasons_.end())
      unread_reasons_.push_back(reason);
  }
}

void TRestoreFrameTemplate::NoteJobEnd(bool done, const TDatabaseDamage& damage) {
  if (done) {
    NoteReadDamage(damage);
  } else if (ScanAbortFlag == 0) {
    NoteUnreadData("the category's database could not be read");
  }
}

TLoadOutcome TRestoreFrameTemplate::GetLoadOutcome() {
  if (!LoadError().empty()) return TLoadOutcome::Failed;
  if (LoadBudget != nullptr && LoadBudget->Spent()) return TLoadOutcome::OverBudget;
  bool unread = false;
  {
    const std::lock_guard<std::mutex> lock(error_lock_);
    unread = !unread_reasons_.empty();
  }
  // What could not be read leaves the category read in part; with nothing listed, unread.
  if (unread) return GetItemCount() > 0 ? TLoadOutcome::Partial : TLoadOutcome::Failed;
  return damaged_ ? TLoadOutcome::Damaged : TLoadOutcome::Read;
}

std::string TRestoreFrameTemplate::GetUnreadReason() {
  const std::lock_guard<std::mutex> lock(error_lock_);
  if (!load_error_.empty()) return load_error_reason_;
  std::string text;
  for (const std::string& reason : unread_reasons_) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

std::string TRestoreFrameTemplate::LoadError() const {
  const std::lock_guard<std::mutex> lock(error_lock_);
  return load_error_;
}

void TRestoreFrameTemplate::DoLoadStart() {
  if (OnLoadStart) OnLoadStart(this);
}

void TRestoreFrameTemplate::EnableFilters() {
  for (TImageNote* note : {chkShowAll, chkShowDelete, chkShowUnDelete}) note->SetEnabled(true);
  skCombox->SetEnabled(true);
  for (TSkLabel* label : {lblShowAll, lblShowDelete, lblShowUndelete}) label->SetEnabled(true);
  editSearch->SetEnabled(true);
}

void TRestoreFrameTemplate::DoLoadEnd() {
  EnableFilters();
  UpdateNoDataPanel();
  if (OnLoadEnd) OnLoadEnd(this, true);
}

void TRestoreFrameTemplate::DoCheckChanged() {
  if (OnCheckChanged) OnCheckChanged(this);
}

void TRestoreFrameTemplate::DoProgress() {
  if (OnProgress) OnProgress(this, "");
}

void TRestoreFrameTemplate::SetProgress(int value) {
  Progress = value;
  {
    const std::lock_guard<std::mutex> lock(progress_lock_);
    if (!progress_pacer_.Due() && value < 100) return;
  }
  RunOnMainThreadAndWait([this] { DoProgress(); });
}

void TRestoreFrameTemplate::CheckAll(bool checked) {
  CheckAllItems(lv, checked);
  lv->Invalidate();
}

void TRestoreFrameTemplate::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  Language->LoadLanguage(language_name.empty() ? GetUILanguage() : language_name);
  TranslateSkinnedForm(*Language, this);
  const bool showed_hint = editSearch->Text() == editSearch->Hint();
  editSearch->SetHint(GetSearchHint());
  if (showed_hint) {
    editSearch->SetTag(1);
    editSearch->SetText(editSearch->Hint());
    editSearch->SetTag(0);
  }
  // The filter in force stays chosen: the list still shows what it chose.
  const int kept = std::max(0, skCombox->ItemIndex());
  skCombox->Items()->Clear();
  for (TSkLabel* label : {lblShowAll, lblShowDelete, lblShowUndelete}) skCombox->Items()->Add(label->Caption());
  skCombox->SetItemIndex(kept);
  // An empty column is as wide as its heading in the new language.
  FitColumnsToContent();
}

TRestoreFrameTemplate::TRowCounts& TRestoreFrameTemplate::RowCounts() {
  // Counted anew only when a row came or went or a check mark changed since the last count: the
  // results page asks for the counts several times each time a page ends its load.
  if (!RowCountsHold(row_counts_)) {
    TRowCounts counts = CountsBegun();
    for (int i = 0; i < lv->AllItems.GetCount(); ++i) CountRow(*lv->AllItems.GetItem(i), counts);
    counts.valid = true;
    row_counts_ = counts;
  }
  return row_counts_;
}

TRestoreFrameTemplate::TRowCounts TRestoreFrameTemplate::CountsBegun() const {
  TRowCounts counts;
  counts.rows_version = lv->AllItems.Version();
  counts.checks_version = lv->ChecksVersion();
  return counts;
}

bool TRestoreFrameTemplate::RowCountsHold(const TRowCounts& counts) const {
  return counts.valid && counts.rows_version == lv->AllItems.Version() &&
         counts.checks_version == lv->ChecksVersion();
}

void TRestoreFrameTemplate::CountRow(const TkListItem& row, TRowCounts& counts) {
  if (row.GroupItem) return;
  ++counts.items;
  if (GetItemChecked(row)) ++counts.checked;
}

void TRestoreFrameTemplate::CountRowsInBatches() {
  TRowCounts counts;
  RunOnMainThreadAndWait([this, &counts] { counts = CountsBegun(); });
  VisitRowsInBatches(lv, [&counts](TkListItem& row) { CountRow(row, counts); });
  RunOnMainThreadAndWait([this, &counts] {
    counts.valid = true;
    // A row or a check mark that changed meanwhile leaves the counting to whoever asks next.
    if (RowCountsHold(counts)) row_counts_ = counts;
  });
}

int TRestoreFrameTemplate::GetCheckedCount() {
  if (emptying_) return 0;
  // Workers (a recovery) count for themselves, a batch at a time on the window's thread.
  return IsMainThread() ? RowCounts().checked : CountCheckedRowsInBatches(lv);
}

int TRestoreFrameTemplate::GetItemCount() {
  if (emptying_) return 0;
  return IsMainThread() ? RowCounts().items : CountDataItems(lv);
}

int TRestoreFrameTemplate::GetCheckedDeletedCount() {
  int count = 0;
  if (emptying_) return count;
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    if (item->GroupItem || item->Data() == nullptr || !GetItemChecked(*item)) continue;
    if (RowRecordDeleted(*item)) ++count;
  }
  return count;
}

int TRestoreFrameTemplate::ExportTo(const TTargetFolder& folder) {
  ExportFolder = folder;
  return SaveChecked(false);
}

int TRestoreFrameTemplate::ExportTo(const std::string& folder) { return ExportTo(TTargetFolder::Open(folder)); }

int TRestoreFrameTemplate::RestoreToDevice(TAMoblieDevice* device) {
  Device = device;
  return SaveChecked(true);
}

void TRestoreFrameTemplate::CheckedRecordRows(const std::function<void(TListItem& row)>& take) {
  // Taken on the window's thread a few milliseconds at a time: between the batches it repaints and
  // takes input however long the list.
  VisitRowsInBatches(lv, [&take](TkListItem& row) {
    if (!row.GroupItem && row.Data() != nullptr && GetItemChecked(row)) take(row);
  });
}

int TRestoreFrameTemplate::SaveChecked(bool to_device) {
  State = psSaving;
  Progress = 0;
  ProcessedCount = 0;
  return SaveCheckedRecords(to_device);
}

int TRestoreFrameTemplate::SaveEach(bool to_device, std::size_t count, const std::function<int(std::size_t)>& save) {
  // The records were taken once on the window's thread; the loop touches no row, and the window
  // hears of its progress a few times a second, not once a record.
  int failures = 0;
  const int checked = static_cast<int>(count);
  if (!to_device) CreateExporter();
  // An exporter that writes at its end leaves the rest of the bar to that.
  const int share = to_device ? 100 : std::clamp(RecordsShareOfExport(), 0, 100);
  TProgressPacer pacer;
  for (std::size_t i = 0; i < count; ++i) {
    if (ScanAbortFlag != 0) {
      if (!to_device) DropExporter();
      return failures;
    }
    int result = 0;
    try {
      result = save(i);
    } catch (...) {
      WriteLog("Saving a record of " + Name() + " failed: " + CurrentExceptionMessage());
      result = 1;
    }
    const int processed = ProcessedCount + 1;
    ProcessedCount = processed;
    Progress = std::min(share, checked > 0 ? static_cast<int>(share * static_cast<long long>(processed) / checked) : share);
    if (result != 0) ++failures;
    if (pacer.Due()) RunOnMainThreadAndWait([this] { DoProgress(); });
  }
  // The document holds every record handed to it: what it could not save failed.
  if (!to_device) {
    const int handed = ProcessedCount;
    exporter_pacer_ = TProgressPacer();
    failures = std::min(std::max(1, handed), failures + SaveExporter());
  }
  Progress = 100;
  RunOnMainThreadAndWait([this] { DoProgress(); });
  State = psSaved;
  return failures;
}

void TRestoreFrameTemplate::ExporterProgress(std::size_t done, std::size_t count) {
  const int share = std::clamp(RecordsShareOfExport(), 0, 100);
  if (share >= 100 || count == 0) return;
  // The records written so far, and the bar short of its end until the save has ended.
  ProcessedCount = static_cast<int>(std::min<std::size_t>(done, static_cast<std::size_t>(std::numeric_limits<int>::max())));
  Progress = std::min(99, share + static_cast<int>((100 - share) * static_cast<long long>(std::min(done, count)) /
                                                   static_cast<long long>(count)));
  if (exporter_pacer_.Due()) RunOnMainThreadAndWait([this] { DoProgress(); });
}

void TRestoreFrameTemplate::Reset() {
  ++fill_round_;
  shows_load_ = false;
  row_fill_.reset();
  // The rows go a slice at a time, the window answering between the slices: a short list at
  // once, a long one from the next turn of the window's thread on (the results page resets
  // every page in one turn).
  if (lv->AllItems.GetCount() > 0 && !emptying_) {
    emptying_ = true;
    if (!EmptyListSlice(Clock::now() + kResetSlice)) QueueEmptySlice();
  }
  for (TImageNote* note : {chkShowAll, chkShowDelete, chkShowUnDelete}) {
    note->SetEnabled(false);
    note->SetImageIndex(note == chkShowAll ? 3 : 2);
  }
  for (TSkLabel* label : {lblShowAll, lblShowDelete, lblShowUndelete}) label->SetEnabled(false);
  pnlNoData->SetVisible(false);
  skCombox->SetEnabled(false);
  skCombox->SetItemIndex(0);
  editSearch->SetEnabled(false);
  editSearch->SetTag(1);
  editSearch->SetHint(GetSearchHint());
  editSearch->SetText(editSearch->Hint());
  editSearch->SetTag(0);
  editSearch->Font()->SetColor(kSearchHintColor);
  btnSearchClear->SetVisible(false);
  SelectedItem = nullptr;
}

std::uint8_t TRestoreFrameTemplate::GetFilterMode() const {
  switch (skCombox->ItemIndex()) {
    case 1: return kFilterDeleted;
    case 2: return kFilterExisting;
    default: return kFilterAll;
  }
}

std::string TRestoreFrameTemplate::SearchText() const {
  const std::string& text = editSearch->Text();
  if (text == editSearch->Hint() || Trim(text).empty()) return {};
  return text;
}

void TRestoreFrameTemplate::Refilter() {
  ApplyFilter(GetFilterMode(), SearchText());
  UpdateNoDataPanel();
  DoCheckChanged();
}

void TRestoreFrameTemplate::chkShowAllClick(TObject* sender) {
  if (static_cast<TControl*>(sender)->Enabled()) {
    int index = 0;
    for (TImageNote* note : {chkShowAll, chkShowDelete, chkShowUnDelete}) {
      const bool on = note == sender;
      SetImageNoteChecked(note, on);
      if (on) skCombox->SetItemIndex(index);
      ++index;
    }
    Refilter();
  }
  if (usage_counted_ == TFilterUsage::CheckImages) chkShowDelClick();
}

void TRestoreFrameTemplate::skComboxChange(TObject*) {
  Refilter();
  if (usage_counted_ == TFilterUsage::Combo) chkShowDelClick();
}

void TRestoreFrameTemplate::SetFilterUsageCounters(int from_device, int from_backup, TFilterUsage counted) {
  usage_from_device_ = from_device;
  usage_from_backup_ = from_backup;
  usage_counted_ = counted;
}

void TRestoreFrameTemplate::chkShowDelClick() {
  const int counter = ScanFromDevice ? usage_from_device_ : usage_from_backup_;
  if (counter == 0) return;
  CountUsage(counter);
  CountUsageEx(counter + 1);
}

void TRestoreFrameTemplate::editSearchChange(TObject*) {
  if (editSearch->Text() == editSearch->Hint()) {
    editSearch->Font()->SetColor(kSearchHintColor);
    return;
  }
  if (editSearch->Tag() == 1) return;
  btnSearchClear->SetVisible(!SearchText().empty());
  Refilter();
}

// A click or Tab into the box: its grey hint goes, leaving the caret in an empty box.
void TRestoreFrameTemplate::editSearchMouseDown(TObject*) {
  if (editSearch->Text() != editSearch->Hint()) return;
  editSearch->SetTag(1);
  editSearch->SetText("");
  editSearch->Font()->SetColor(clWhite);
  editSearch->SetTag(0);
}

void TRestoreFrameTemplate::editSearchExit(TObject*) {
  if (!Trim(editSearch->Text()).empty()) return;
  editSearch->SetTag(1);
  editSearch->SetText(editSearch->Hint());
  editSearch->SetTag(0);
  editSearch->Font()->SetColor(kSearchHintColor);
}

void TRestoreFrameTemplate::btnSearchClearClick(TObject*) {
  editSearch->SetText("");
  if (editSearch->CanFocus()) editSearch->SetFocus();
}

void TRestoreFrameTemplate::SearchMouseEnter(TObject*) {
  if (editSearch->Enabled()) SetSearchLook(1);
}

void TRestoreFrameTemplate::SearchMouseLeave(TObject*) {
  if (editSearch->Enabled()) SetSearchLook(0);
}

void TRestoreFrameTemplate::SetSearchLook(int mode) {
  ImgSearchBg->SetImageIndex(mode);
  editSearch->SetColor(kSearchBoxColor);
  editSearch->SetEnabled(true);
  btnSearchClear->SetEnabled(true);
}

void TRestoreFrameTemplate::lvAdvancedCustomDrawItem(TCustomListView* sender, TListItem* item, bool&) {
  if (item == nullptr || IsGroupItem(item) || item->Data() == nullptr) return;
  sender->Canvas()->Font()->SetColor(RowRecordDeleted(*item) ? kDeletedRowColor : kExistingRowColor);
}

void TRestoreFrameTemplate::lvSelectItem(TListItem* item, bool selected) {
  if (selected) SelectedItem = item;
}

void TRestoreFrameTemplate::lvCheckChanged() { DoCheckChanged(); }

void TRestoreFrameTemplate::UseLanguagePrefix(const std::string& prefix) {
  Language = std::make_unique<TLanguage>(prefix);
}

std::string TRestoreFrameTemplate::PageText(const std::string& key) const {
  return Language->GetMsg(key, MessageDefault(Language->Prefix() + "_M", key));
}

void TRestoreFrameTemplate::AddListColumns(std::initializer_list<TColumnLayout> columns) {
  for (const TColumnLayout& layout : columns) {
    TkListColumn* column = lv->Columns()->Add();
    column->SetCaption(layout.caption);
    column->SetWidth(std::max(layout.width, layout.min_width));
    column->SetMinWidth(layout.min_width);
    column->SetAutoSize(layout.auto_size);
    column_layouts_.push_back(layout);
  }
}

void TRestoreFrameTemplate::FitColumnToContent(int index) {
  // The first column carries the rows' check boxes and icons: it is never empty.
  if (index < 1 || index >= lv->Columns()->Count() || index >= static_cast<int>(column_layouts_.size())) return;
  TListColumn* column = lv->Columns()->Items(index);
  // A width the user gave the column by hand stays.
  if (column->UserSized()) return;
  const TColumnLayout& layout = column_layouts_[static_cast<std::size_t>(index)];
  const bool empty = lv->ColumnEmpty(index);
  const int width = empty ? std::min(layout.width, lv->HeadingWidth(index)) : std::max(layout.width, layout.min_width);
  const int least = empty ? width : layout.min_width;
  const bool shares = layout.auto_size && !empty;
  if (column->GivenWidth() == width && column->MinWidth() == least && column->AutoSize() == shares) return;
  // An empty column leaves the sharing before it narrows, and one with text again joins it once
  // it has its width back; the least width goes first where it falls and last where it rises, so
  // neither holds the other.
  if (!shares) column->SetAutoSize(false);
  if (least < column->MinWidth()) column->SetMinWidth(least);
  column->SetWidth(width);
  if (least != column->MinWidth()) column->SetMinWidth(least);
  if (shares) column->SetAutoSize(true);
}

void TRestoreFrameTemplate::FitColumnsToContent() {
  for (int i = 0; i < lv->Columns()->Count(); ++i) FitColumnToContent(i);
}

void TRestoreFrameTemplate::ListToFrameBottom() { lv->SetHeight(Height() - lv->Top()); }

void TRestoreFrameTemplate::AddListTopLine(const std::string& picture) {
  // On the top bar, which lies over the frame's own pictures.
  Image_lv_top = MakeComponent<TImage>(this);
  Image_lv_top->SetName("Image_lv_top");
  Image_lv_top->SetParent(pnlFrameTop);
  Image_lv_top->SetBounds(0, 27, lv->Width(), 3);
  Image_lv_top->SetStretch(true);
  // It grows with the list.
  if (lv->Anchors().Contains(akRight)) Image_lv_top->SetAnchors({akLeft, akTop, akRight});
  LoadSkinPicture(*Image_lv_top->Picture(), picture);
}

void TRestoreFrameTemplate::UseEmptyListPicture(const std::string& picture) {
  LoadSkinPicture(*ImgNoDataIco->Picture(), picture);
}

void TRestoreFrameTemplate::ListClickRestoresSearchHint() {
  lv->OnClick = [this](TObject*) {
    if (editSearch->Text().empty()) editSearch->SetText(GetSearchHint());
  };
}

void TRestoreFrameTemplate::UseRecordIcons(const std::string& strip, bool deleted_first) {
  deleted_icon_first_ = deleted_first;
  ImagelistIcon = MakeComponent<TCustomImageList>(this);
  ImagelistIcon->SetSize(18, 18);
  AddSkinStrip(*ImagelistIcon, strip, kRecordAreaColor);
  lv->SetIconImgList(ImagelistIcon);
  lv->SetColumnType(0, ltNormalIconCaption);
  lv->OnMouseMove = [this](TObject*, TShiftState, int, int y) { lvMouseMove(y); };
  lv->OnItemChecked = [this](TObject*, TListItem* item) { lvItemChecked(item); };
}

void TRestoreFrameTemplate::UseOwnScrollBars(bool horizontal, bool arrows) {
  lv->SetShowCustomVertScroll(true);
  if (horizontal) {
    lv->SetShowCustomHorzScroll(true);
  } else {
    lv->SetShowHorzScroll(false);
  }
  for (TSkScrollBarImages* bar : {lv->AllSkinVertScroll(), lv->AllSkinHorzScroll()})
    bar->SetOption(kOptionAllowArrow, arrows);
}

void TRestoreFrameTemplate::ShowRecordIcon(TListItem* item) {
  if (item != nullptr && !IsGroupItem(item) && item->Data() != nullptr) item->SetImageIndex(RowRecordIcon(*item));
}

void TRestoreFrameTemplate::lvMouseMove(int y) {
  TListItem* item = lv->GetItemAt(10, y);
  if (item != nullptr && !IsGroupItem(item) && item->Data() != nullptr)
    lv->AllSkinItem()->SetLabelHoverColor(RowRecordDeleted(*item) ? kDeletedRowHoverColor : kExistingRowColor);
}

void TRestoreFrameTemplate::lvItemChecked(TListItem* item) {
  if (item != nullptr && !IsGroupItem(item)) ShowRecordIcon(item);
}

void TRestoreFrameTemplate::UpdateNoDataPanel() {
  const bool empty = CountDataItems(lv) < 1;
  pnlNoData->SetVisible(empty);
  if (!empty) return;
  pnlNoData->SetBounds(0, pnlFrameTop->Height(), Width(), Height() - pnlFrameTop->Height());
  lblNoData->SetCaption(GetNoDataText());
  FrameResize(this);
  pnlNoData->BringToFront();
}

void TRestoreFrameTemplate::FrameResize(TObject*) {
  if (!pnlNoData->Visible()) return;
  ImgNoDataIco->SetLeft((pnlNoData->Width() - ImgNoDataIco->Width()) / 2);
  ImgNoDataIco->SetTop((pnlNoData->Height() - ImgNoDataIco->Height()) / 2);
  lblNoData->SetBounds(0, ImgNoDataIco->Top() + ImgNoDataIco->Height() + 10, pnlNoData->Width(), 28);
}

TListItem* TRestoreFrameTemplate::ClickedRow(TListItem* previous) {
  TListItem* now = lv->Selected();
  if (now == nullptr) {
    if (previous != nullptr) lv->SetSelected(previous);
    return nullptr;
  }
  SelectedItem = now;
  return now;
}

void TRestoreFrameTemplate::KeyStops(std::vector<TKeyStop>& stops) {
  // The filter, the search box and its clear button above the list, then the list.
  const std::size_t first = stops.size();
  AddKeyStops(stops, {lv, editSearch, btnSearchClear});
  stops.push_back(ComboKeyStop(*skCombox));
  SortKeyStopsByPlace(stops, first);
}

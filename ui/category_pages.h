#pragma once
// What the pages side knows of each data category, keyed by its number (recovery/data_category.h):
// the page class that serves it, its row in the results page's menu, its title and the language
// section its page reads, its share of the scan's progress bar and whether (and as which iCloud
// data class) its records are written back to a device. The one place that knows which page
// class serves which category.
#include <cstdint>
#include <span>

#include "recovery/data_category.h"
#include "ui/message_texts.h"

class TComponent;
class TFrame;
class IHoardexFrame;

struct TCategoryPageRef {
  TFrame* Page = nullptr;            // owned by the owner given
  IHoardexFrame* Frame = nullptr;    // the same page's interface
};

struct TCategoryPage {
  TDataCategory Id;
  int Group;             // the menu's heading: 0 photos and videos, 1 contacts, messages and calls, 2 others
  const char* Key;       // the category's key ("M_Photo")
  const char* Title;     // its title until a language gives one
  const char* TitleKey;  // the key of its title among the results page's messages
  // The names of its menu's check box, label, count button and icon (their skin names too).
  const char* CheckName;
  const char* LabelName;
  const char* CountName;
  const char* IconName;
  int MenuTop;  // the top of its menu row
  // The language prefix its page translates itself with ("Velmora" or "Tovalin").
  const char* LanguagePrefix;
  // Its share of the scan's progress bar in percent; 0: an equal part of what the others leave.
  int ProgressShare;
  // The iCloud data class checked before its records are written to a device (0 bookmarks,
  // 1 calendars, 2 contacts, 3 notes); -1: its records are not written to a device.
  int DeviceDataClass;
  // The default texts of the messages its page reads (its title's is made of Title and TitleKey).
  std::span<const TMessageText> Messages;
  // Makes its page, owned by `owner`.
  TCategoryPageRef (*MakePage)(TComponent* owner);
};

// Every category's page entry, in the results page's order (that of recovery's table).
std::span<const TCategoryPage> CategoryPages();
// The entry of a category number; nullptr for a number that is none.
const TCategoryPage* FindCategoryPage(int category);

// The page of a category (numbers 0 to 10 but 5), owned by `owner`; raises Exception "Unknown
// Item ID <n>" for any other number.
TCategoryPageRef CreateCategoryPage(TComponent* owner, int category);

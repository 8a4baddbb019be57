#pragma once
// Making the data page of a category: the one place that knows which page class serves which
// category.
#include "platform/base/tobject.h"

class TComponent;
class TFrame;
class IHoardexFrame;

struct TCategoryPageRef {
  TFrame* Page = nullptr;            // owned by the owner given
  IHoardexFrame* Frame = nullptr;    // the same page's interface
};

// The page of a category (numbers 0 to 10 but 5), owned by `owner`; raises Exception "Unknown
// Item ID <n>" for any other number.
TCategoryPageRef CreateCategoryPage(TComponent* owner, int category);

#pragma once
// The results page as the page tests look at it: filling a borderless form of the main window's
// client size, shown.
class TForm;
class TFrameHoardexShowForm;

struct TResultsPageHost {
  TForm* form = nullptr;                  // owned by the application
  TFrameHoardexShowForm* page = nullptr;  // owned by the form
};

TResultsPageHost ShowResultsPage(int width = 898, int height = 589);

#pragma once
// Root of the object classes that travel as a "Sender" or as work data through events.
#include <string>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The name of the object's most derived class ("TPanel", "TFormMsgBox"): what the system
  // compares when code tests a class by its name, and the window class name of a control.
  std::string ClassName() const;
};

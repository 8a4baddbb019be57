#pragma once
// Root of the object classes that travel as a "Sender" or as work data through events.

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

#pragma once
// Gives a variable a value for the life of the object and puts the old value back afterwards,
// also when an exception passes.
#include <utility>

template <class T>
class TValueScope {
 public:
  TValueScope(T& variable, T value) : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
  ~TValueScope() { variable_ = std::move(saved_); }
  TValueScope(const TValueScope&) = delete;
  TValueScope& operator=(const TValueScope&) = delete;

 private:
  T& variable_;
  T saved_;
};

#pragma once
// A shared library bound at run time, always by an absolute path (never looked up by a bare
// name in the library search path).
#include <memory>
#include <string>

class TDynamicLibrary {
 public:
  // nullptr when the path is not absolute or the library does not load; `error` gets why.
  static std::unique_ptr<TDynamicLibrary> Open(const std::string& path, std::string* error = nullptr);
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // The exported symbol's address, or nullptr.
  void* Symbol(const char* name) const;
  const std::string& Path() const { return path_; }

 private:
  TDynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

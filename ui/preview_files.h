#pragma once
// Copies of photos and videos made for a look in the desktop's viewer. Each copy goes into a new
// folder of its own (mode 0700) inside a folder of the page under the process's private
// temporary folder, and is created there with O_EXCL under the record's safe base name; nothing
// is written into a shared folder or under a fixed name. Every copy goes with the object.
#include <functional>
#include <memory>
#include <string>

class ScopedTempFolder;

class TPreviewFiles {
 public:
  TPreviewFiles();
  ~TPreviewFiles();
  TPreviewFiles(const TPreviewFiles&) = delete;
  TPreviewFiles& operator=(const TPreviewFiles&) = delete;

  // Makes a new folder and lets `save` write the record into it (true when it did); answers
  // the path of the copy (the folder + MediaSaveName of `name`), "" when nothing was written.
  std::string Make(const std::string& name, std::string_view fallback,
                   const std::function<bool(const std::string& folder)>& save);
  // The page's folder of copies ("" before the first copy).
  std::string Folder() const;

 private:
  std::unique_ptr<ScopedTempFolder> folder_;
  int next_ = 0;
};

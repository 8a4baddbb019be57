#pragma once
// The program's log: one UTF-16LE file (with a byte-order mark) in the program's write folder,
// named after the program with the extension ".log". Every line is
// "yyyy-mm-dd hh:nn:ss.zzz  message" + CR LF. The file is opened and closed for each line, so
// other programs can read it at any time, and rotates once into ".bak1" at its size limit.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Appends one line (from any thread). Detail lines are written only when the file
// "detaillog.ldt" exists in the log's folder.
void WriteLog(const std::string& message, bool detail = false);
// Sets the rotation size to megabytes × 1 MiB.
void SetLogMaxSize(int megabytes);

// One open log file, for one line.
class TLogObj {
 public:
  // Opens (or creates) the log file: the given path, or the program's default log path.
  // When another process holds the file, "<name>_1.log", "<name>_2.log" ... are tried.
  explicit TLogObj(const std::string& file_name = {});
  ~TLogObj();
  TLogObj(const TLogObj&) = delete;
  TLogObj& operator=(const TLogObj&) = delete;

  void Write(const std::string& message, bool detail);

  const std::string& FileName() const { return file_name_; }
  std::int64_t CurrentSize() const { return current_size_; }
  void SetSizeLimit(std::int64_t bytes) { size_limit_ = bytes; }
  void SetBackupCount(int count) { backup_count_ = count; }
  void SetTimeStamps(bool on) { time_stamps_ = on; }

  static std::string DefaultFileName();

 private:
  bool TryOpen(const std::string& path);
  void ConvertAnsiContent();
  void Rotate();
  void WriteBytes(const std::string& bytes);

  std::mutex lock_;
  std::string file_name_;
  int fd_ = -1;
  std::int64_t current_size_ = 0;
  std::int64_t size_limit_ = 5242880;
  int backup_count_ = 1;
  bool time_stamps_ = true;
};

// The process-wide log manager: made on first use, never freed.
class TLogManage {
 public:
  static TLogManage& Instance();

  void Write(const std::string& message, bool detail);
  void SetMaxSize(std::int64_t bytes);
  std::int64_t MaxSize() const;
  // The log file's path; empty means the default name. For tests and tools.
  void SetFileName(const std::string& file_name);

 private:
  TLogManage() = default;

  mutable std::mutex lock_;
  std::unique_ptr<TLogObj> current_;
  int backup_count_ = 1;
  bool time_stamps_ = true;
  bool close_after_each_line_ = true;
  std::int64_t size_limit_ = 5242880;
  std::string file_name_;
};

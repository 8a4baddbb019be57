#pragma once
// Memory that the work of several threads shares (the thumbnail decodes of a page): each piece of
// work takes what it will hold before it allocates it, waiting while the others hold too much of
// the allowance, and gives it back when it is done. Many small pieces run side by side; large
// ones take their turns; together they never hold more than the allowance.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TByteAllowance {
 public:
  explicit TByteAllowance(std::uint64_t limit) : limit_(limit) {}
  TByteAllowance(const TByteAllowance&) = delete;
  TByteAllowance& operator=(const TByteAllowance&) = delete;

  enum class TTake { Taken, TooLarge, Stopped };
  // Takes `bytes` once they fit beside what is held, asking `stop` (when given) every few
  // milliseconds while it waits: TooLarge at once for more than the whole allowance, Stopped
  // when `stop` said so first (nothing taken then). Any thread.
  TTake Take(std::uint64_t bytes, const std::function<bool()>& stop = {});
  // Gives back bytes taken before.
  void Give(std::uint64_t bytes);

  std::uint64_t Limit() const { return limit_; }
  std::uint64_t Held() const;
  // The most that was held at once.
  std::uint64_t Peak() const;
  // Takes that waited for others to give back.
  std::uint64_t Waits() const;

 private:
  const std::uint64_t limit_;
  mutable std::mutex lock_;
  std::condition_variable given_;
  std::uint64_t held_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t waits_ = 0;
};

// Bytes held of an allowance while it lives (nothing without one).
class TAllowanceHold {
 public:
  TAllowanceHold() = default;
  ~TAllowanceHold() { Release(); }
  TAllowanceHold(TAllowanceHold&& other) noexcept;
  TAllowanceHold& operator=(TAllowanceHold&& other) noexcept;
  TAllowanceHold(const TAllowanceHold&) = delete;
  TAllowanceHold& operator=(const TAllowanceHold&) = delete;

  // Takes `bytes` of `allowance` (TByteAllowance::Take): the hold keeps them when Taken.
  TByteAllowance::TTake Take(TByteAllowance& allowance, std::uint64_t bytes, const std::function<bool()>& stop = {});
  void Release();

 private:
  TByteAllowance* allowance_ = nullptr;
  std::uint64_t bytes_ = 0;
};

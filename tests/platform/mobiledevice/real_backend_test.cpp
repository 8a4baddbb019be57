// The real backend without a device: it must answer at once and say clearly what is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/mobiledevice/virtual_device.h"
#include "tests/platform/mobiledevice/library_support.h"

namespace {

bool UsbmuxdRuns() {
  struct stat st {};
  return stat("/var/run/usbmuxd", &st) == 0;
}

void NoDeviceExpected(am_device_notification_callback_info*, void*) {}
void NoRestoreDeviceExpected(am_restore_device*, void*) {}

// Runs in a child process of its own, so the library starts there with real devices and a
// hang ends in SIGALRM instead of a stuck test.
[[noreturn]] void SubscribeWithoutDevices() {
  unsetenv(TOVALIN_VIRTUAL_DEVICE_ENV);
  alarm(30);
  const TMobileDeviceExports& md = MD();
  const auto start = std::chrono::steady_clock::now();
  am_device_notification* subscription = nullptr;
  if (md.AMDeviceNotificationSubscribe(&NoDeviceExpected, 0, 0, nullptr, &subscription) != 0) std::_Exit(2);
  if (subscription == nullptr) std::_Exit(3);
  const MDResult restore = md.AMRestoreRegisterForDeviceNotifications(
      &NoRestoreDeviceExpected, &NoRestoreDeviceExpected, &NoRestoreDeviceExpected, &NoRestoreDeviceExpected, 0, nullptr);
  std::fprintf(stderr, "restore registration: %d\n", restore);
  if (md.AMDeviceNotificationUnsubscribe(subscription) != 0) std::_Exit(4);
  // Handles the library never gave are refused, not followed.
  if (md.AMDeviceConnect(nullptr) != MD_E_INVALID_ARGUMENT) std::_Exit(5);
  if (md.AMDeviceCopyValue(nullptr, nullptr, nullptr) != nullptr) std::_Exit(6);
  if (md.AFCConnectionClose(nullptr) == 0) std::_Exit(7);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > 10) std::_Exit(8);
  std::fflush(stderr);
  std::exit(0);  // the library's threads must not hold the process
}

}  // namespace

TEST(RealBackend, WithoutUsbmuxdSubscribingAnswersAtOnceWithAClearLogLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* expected = UsbmuxdRuns() ? "restore registration" : "usbmuxd is not running";
  EXPECT_EXIT(SubscribeWithoutDevices(), testing::ExitedWithCode(0), expected);
}

TEST(RealBackend, ExportsEveryNameTheProgramBindsAndTheTestControls) {
  const TMobileDeviceExports& md = MD();
#define TOVALIN_CHECK(name) EXPECT_NE(reinterpret_cast<const void*>(md.name), nullptr) << #name;
  TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_CHECK)
#undef TOVALIN_CHECK
  EXPECT_NE(reinterpret_cast<const void*>(md.MDSetLogHandler), nullptr);
}

#pragma once
// The identity of one device: filled from the device's lockdown values when a device is
// connected, or from a backup's Info.plist when the user picks a backup.
#include <string>

struct TDeviceDetailInfo {
  std::string DeviceName;
  std::string DeviceClass;
  std::string ProductType;
  std::string ProductName;
  std::string ProductVersion;
  std::string SerialNumber;
  std::string ActivationState;
  std::string BasebandVersion;
  std::string BuildVersion;
  std::string FirmwareVersion;
  std::string IMEI;
  std::string ICCID;
  std::string IMSI;
  std::string ModelNumber;
  std::string PhoneNumber;
  std::string SIMStatus;
  std::string UniqueDeviceID;
  std::string UniqueChipID;

  bool operator==(const TDeviceDetailInfo&) const = default;
};

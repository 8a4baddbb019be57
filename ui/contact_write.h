#pragma once
// Writing one contact back to a device: the record the device-backup library takes, with every
// field and list of the contact, and the dates as the device counts them.
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/datetime.h"

class TContactObject;

// A contact date as Unix seconds (0 for none). The contact keeps the device's seconds since
// 2001 read as if they were Unix seconds; a yearless birthday is moved by a day as it is shown
// and counted from noon of its stored year.
std::int64_t ContactDateToUnix(TDateTime date);

// Writes the contact to the device with this UDID, with `photo` as its picture (the bytes read
// from the image database for it; none: no picture): 0 when written, else the library's failure.
// The phone numbers are normalised in place (a number without any digit is not sent). An empty
// UDID writes nothing and answers a failure: the library would take it for any device.
int WriteContactToDevice(TContactObject& contact, const std::string& udid, std::span<const std::uint8_t> photo = {});

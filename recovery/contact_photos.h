#pragma once
// The contacts' full-size pictures in the address book's image database
// (AddressBookImages.sqlitedb, table ABFullSizeImage): a load notes where each picture is and how
// large it is, never its bytes; a picture is read, one at a time, when it is shown or saved. A
// crafted database of a hundred pictures of 24 MB each then costs the memory of one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recovery/contact_object.h"
#include "recovery/database_damage.h"

// The largest picture the contacts page decodes to show: a contact's picture is a few hundred
// kilobytes (the phone keeps it cropped and scaled), a photo of 48 megapixels set as one some
// 20 MB; one past this is said too large and not decoded.
inline constexpr std::uint64_t kMaxContactPhotoShownBytes = std::uint64_t{16} << 20;
// The largest picture read to be written back to a device with its contact.
inline constexpr std::uint64_t kMaxContactPhotoSavedBytes = std::uint64_t{64} << 20;

// Hands `photo` the picture rows of the images database: the person's row id (0 when it is no
// number), and where the picture is and its size. A database SQLite refuses is read from its pages
// as far as they allow; Damage says what was not read. Nothing of a picture is kept in memory
// beyond the row being read. ScanAbortFlag ends the rows.
void ReadContactPhotoRows(const std::string& images_path, TDatabaseDamage& damage,
                          const std::function<void(std::int64_t record_id, const TContactPhoto& photo)>& photo);

enum class TContactPhotoRead {
  Read,        // `bytes` holds the picture
  TooLarge,    // larger than asked for: not read
  Unreadable,  // the database, its row or its picture is gone or cannot be read
};

// Reads one picture from the images database (the file is opened again, read-only, as outside
// data): at most `max_bytes` of it.
TContactPhotoRead ReadContactPhoto(const std::string& images_path, const TContactPhoto& photo, std::uint64_t max_bytes,
                                   std::vector<std::uint8_t>& bytes);

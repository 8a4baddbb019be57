#pragma once
// A digest of every message a parser produced, all fields in list order: two builds, or two
// ways of reading one file, give the same digest only when they give the same messages.
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/parser_sms.h"

inline std::uint64_t MessagesDigest(const std::vector<TMessage>& items) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  const auto add = [&h](const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<const std::uint8_t*>(bytes)[i]) * 0x100000001b3ULL;
  };
  const auto add_text = [&add](const std::string& text) {
    const std::uint64_t size = text.size();
    add(&size, sizeof size);
    add(text.data(), text.size());
  };
  for (const TMessage& m : items) {
    add(&m.RowId, sizeof m.RowId);
    add_text(m.Guid);
    add_text(m.Text);
    add(&m.HandleId, sizeof m.HandleId);
    add_text(m.Service);
    add(&m.Date, sizeof m.Date);
    add(&m.DateRead, sizeof m.DateRead);
    add(&m.IsFromMe, sizeof m.IsFromMe);
    add(&m.HasAttachments, sizeof m.HasAttachments);
    add_text(m.RoomNames);
    add_text(m.Address);
    add(&m.GroupId, sizeof m.GroupId);
    const std::uint8_t deleted = m.Deleted ? 1 : 0;
    add(&deleted, 1);
    add(&m.Unknown, sizeof m.Unknown);
  }
  return h;
}

// The same message: every field the digest covers.
inline bool SameMessage(const TMessage& x, const TMessage& y) {
  return x.RowId == y.RowId && x.Guid == y.Guid && x.Text == y.Text && x.HandleId == y.HandleId &&
         x.Service == y.Service && x.Date == y.Date && x.DateRead == y.DateRead && x.IsFromMe == y.IsFromMe &&
         x.HasAttachments == y.HasAttachments && x.RoomNames == y.RoomNames && x.Address == y.Address &&
         x.GroupId == y.GroupId && x.Deleted == y.Deleted && x.Unknown == y.Unknown;
}

inline bool SameMessages(const std::vector<TMessage>& a, const std::vector<TMessage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameMessage(a[i], b[i])) return false;
  }
  return true;
}

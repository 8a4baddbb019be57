#pragma once
// The object behind every CoreFoundation reference of this library (private to it).
#include <plist/plist.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/mobiledevice/corefoundation/cf_types.h"

struct cf_object {
  cf_object(CFTypeID type_id, plist_t value) : type(type_id), node(value) {}
  ~cf_object();
  cf_object(const cf_object&) = delete;
  cf_object& operator=(const cf_object&) = delete;

  const CFTypeID type;
  // The value. Owned by the object unless a container owns the object (then it is one of the
  // container's own nodes). Null for allocators and run loops.
  plist_t node;
  // The container this object was handed out by; such an object is freed with its container.
  const cf_object* container = nullptr;
  // Never freed (constants).
  bool permanent = false;
  // The number type it was made with (numbers only).
  CFNumberType number_type = 0;
  std::atomic<long> references{1};

  // Objects handed out for the nodes inside a container (values by node, keys by text), made
  // on first request and kept until the container goes or the value is replaced.
  std::mutex children_lock;
  std::unordered_map<plist_t, std::unique_ptr<cf_object>> children;
  std::map<std::string, std::unique_ptr<cf_object>> key_objects;
};

namespace cfimpl {

// A new caller-owned object for a node it takes over; null (and the node freed) for a kind no
// object stands for.
cf_object* Wrap(plist_t node);
// The object for a node owned by the container (made on first request; Booleans are the two
// constants).
const cf_object* ChildOf(const cf_object* container, plist_t node);
// The object of a dictionary key (made on first request).
const cf_object* KeyOf(const cf_object* dictionary, const std::string& key);
// Forgets the objects handed out for a node that the container is about to drop.
void DropChild(const cf_object* container, plist_t node);

bool IsType(const cf_object* object, CFTypeID type);
// The text of a string object (UTF-8); false for anything else.
bool StringText(const cf_object* object, std::string& text);
// A copy of the object's node, ready to serialise or to be inserted into a container; null when
// the object has no node.
plist_t CopyNode(const cf_object* object);
// Replaces every zero byte inside the texts of the tree by U+FFFD, in place.
void ReplaceZeroBytes(plist_t node);

// The Boolean constants.
const cf_object* BooleanObject(bool value);

}  // namespace cfimpl

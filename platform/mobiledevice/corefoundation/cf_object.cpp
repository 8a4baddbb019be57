// Objects over libplist nodes: making them, handing out the objects of a container's nodes,
// copying values for containers and serialisation.
#include "platform/mobiledevice/corefoundation/cf_object.h"

#include <cstdlib>
#include <cstring>

cf_object::~cf_object() {
  children.clear();
  key_objects.clear();
  if (container == nullptr && node != nullptr) plist_free(node);
}

namespace cfimpl {

namespace {

CFTypeID TypeOfNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
      return kCFTypeIDBoolean;
    case PLIST_UINT:
    case PLIST_REAL:
      return kCFTypeIDNumber;
    case PLIST_STRING:
      return kCFTypeIDString;
    case PLIST_ARRAY:
      return kCFTypeIDArray;
    case PLIST_DICT:
      return kCFTypeIDDictionary;
    case PLIST_DATE:
      return kCFTypeIDDate;
    case PLIST_DATA:
      return kCFTypeIDData;
    default:
      return 0;
  }
}

CFNumberType NumberTypeOfNode(plist_t node) {
  return plist_get_node_type(node) == PLIST_REAL ? kCFNumberFloat64Type : kCFNumberSInt64Type;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// libplist keeps a text's length beside it, copies texts only up to their first zero byte and
// aborts when a writer meets one inside; device texts may hold one, so every object's texts
// carry U+FFFD in its place from the start.
void ReplaceZeroBytes(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (text == nullptr || std::memchr(text, 0, length) == nullptr) return;
      std::string clean;
      for (uint64_t i = 0; i < length; ++i) {
        if (text[i] == '\0') {
          clean += kReplacement;
        } else {
          clean += text[i];
        }
      }
      plist_set_string_val(node, clean.c_str());
      return;
    }
    case PLIST_ARRAY: {
      const uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) ReplaceZeroBytes(plist_array_get_item(node, i));
      return;
    }
    case PLIST_DICT: {
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      if (iter == nullptr) return;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        std::free(key);
        if (value == nullptr) break;
        ReplaceZeroBytes(value);
      }
      std::free(iter);
      return;
    }
    default:
      return;
  }
}

namespace {

// The two Booleans live for the whole process.
cf_object* MakeBoolean(bool value) {
  auto* object = new cf_object(kCFTypeIDBoolean, plist_new_bool(value ? 1 : 0));
  object->permanent = true;
  return object;
}

}  // namespace

cf_object* Wrap(plist_t node) {
  if (node == nullptr) return nullptr;
  const CFTypeID type = TypeOfNode(node);
  if (type == 0) {
    plist_free(node);
    return nullptr;
  }
  ReplaceZeroBytes(node);
  auto* object = new cf_object(type, node);
  if (type == kCFTypeIDNumber) object->number_type = NumberTypeOfNode(node);
  return object;
}

const cf_object* ChildOf(const cf_object* container, plist_t node) {
  if (container == nullptr || node == nullptr) return nullptr;
  const CFTypeID type = TypeOfNode(node);
  if (type == 0) return nullptr;
  if (type == kCFTypeIDBoolean) {
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return BooleanObject(value != 0);
  }
  auto* owner = const_cast<cf_object*>(container);
  std::lock_guard<std::mutex> guard(owner->children_lock);
  auto found = owner->children.find(node);
  if (found != owner->children.end()) return found->second.get();
  auto child = std::make_unique<cf_object>(type, node);
  child->container = container;
  if (type == kCFTypeIDNumber) child->number_type = NumberTypeOfNode(node);
  const cf_object* result = child.get();
  owner->children.emplace(node, std::move(child));
  return result;
}

const cf_object* KeyOf(const cf_object* dictionary, const std::string& key) {
  auto* owner = const_cast<cf_object*>(dictionary);
  std::lock_guard<std::mutex> guard(owner->children_lock);
  auto found = owner->key_objects.find(key);
  if (found != owner->key_objects.end()) return found->second.get();
  // A key object owns its own string node: it is not one of the dictionary's nodes.
  auto object = std::make_unique<cf_object>(kCFTypeIDString, plist_new_string(key.c_str()));
  object->permanent = true;  // freed with the dictionary, never by CFRelease
  const cf_object* result = object.get();
  owner->key_objects.emplace(key, std::move(object));
  return result;
}

void DropChild(const cf_object* container, plist_t node) {
  if (container == nullptr || node == nullptr) return;
  auto* owner = const_cast<cf_object*>(container);
  std::lock_guard<std::mutex> guard(owner->children_lock);
  owner->children.erase(node);
}

bool IsType(const cf_object* object, CFTypeID type) { return object != nullptr && object->type == type; }

bool StringText(const cf_object* object, std::string& text) {
  if (!IsType(object, kCFTypeIDString) || object->node == nullptr) return false;
  uint64_t length = 0;
  const char* bytes = plist_get_string_ptr(object->node, &length);
  text.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  return true;
}

plist_t CopyNode(const cf_object* object) {
  if (object == nullptr || object->node == nullptr) return nullptr;
  // The object's texts hold no zero byte (Wrap), so the copy is whole.
  return plist_copy(object->node);
}

const cf_object* BooleanObject(bool value) {
  static const cf_object* const true_object = MakeBoolean(true);
  static const cf_object* const false_object = MakeBoolean(false);
  return value ? true_object : false_object;
}

}  // namespace cfimpl

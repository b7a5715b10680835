// What `gv info` prints for any kind of file: an ordered list of items shown
// as aligned "label: value" lines or as one JSON object, and the number and
// text forms every kind uses.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "gv/platform/variant.h"
#include "gv/typelib/gvraster.h"

namespace gv::cli {

// The shortest text that reads back to the same value.
template <typename V>
std::string shortest(V value) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// A number in its shortest round-trip text, in the precision it has (a
// float cell as a float). JSON has no NaN or infinities: there they become
// the strings "NaN", "Infinity" and "-Infinity", as gdalinfo writes them.
std::string numberText(double value, gvDataType type, bool json);
// A cell VARIANT (VT_I2, VT_I4, VT_R4, VT_R8) as numberText writes it.
std::string variantNumber(const VARIANT& v, bool json);
// A JSON string literal; UTF-8 passes through, control characters escaped.
std::string jsonString(const std::string& text);

// One description: ordered (key, value) pairs, printed as aligned lines or
// as one JSON object. Values are already JSON for the JSON form.
struct Description {
  struct Item {
    std::string key, label, json, text;
  };
  std::vector<Item> items;

  void number(const std::string& key, const std::string& label, const std::string& json, const std::string& text) {
    items.push_back({key, label, json, text});
  }
  void string(const std::string& key, const std::string& label, const std::string& value) {
    items.push_back({key, label, jsonString(value), value});
  }
  void print(bool json) const;
};

}  // namespace gv::cli

/*
 * Builds JSON as one growing string, each call appending its piece and returning the object so
 * that calls chain. Separate() runs before a key or value and decides whether a comma is due, from
 * the stack of open containers and the flag a key leaves behind. Begin and End calls must pair up,
 * as each End pops what its Begin pushed.
 */
#include "core/json_text.h"

#include <cmath>
#include <cstdio>

namespace kcli {

// A value after its key needs no comma: Key("a"), Integer(1), Key("b") gives "a": 1, "b": with the
// comma written by the second key.
void JsonText::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ", ";
    first_.back() = false;
  }
}

JsonText& JsonText::BeginObject() {
  Separate();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

JsonText& JsonText::EndObject() {
  text_ += '}';
  first_.pop_back();
  return *this;
}

JsonText& JsonText::BeginArray() {
  Separate();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

JsonText& JsonText::EndArray() {
  text_ += ']';
  first_.pop_back();
  return *this;
}

JsonText& JsonText::Key(const std::string& key) {
  String(key);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonText& JsonText::String(const std::string& value) {
  Separate();
  text_ += '"';
  for (const char c : value) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters where char
    // is signed.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
      text_ += escaped;
    } else {
      text_ += c;
    }
  }
  text_ += '"';
  return *this;
}

JsonText& JsonText::Number(double value) {
  // JSON has no infinity or NaN; Null() does its own separating, hence the return before
  // Separate().
  if (!std::isfinite(value)) return Null();
  Separate();
  char number[32];
  std::snprintf(number, sizeof(number), "%.6g", value);
  text_ += number;
  return *this;
}

JsonText& JsonText::Integer(int64_t value) {
  Separate();
  text_ += std::to_string(value);
  return *this;
}

JsonText& JsonText::Bool(bool value) {
  Separate();
  text_ += value ? "true" : "false";
  return *this;
}

JsonText& JsonText::Null() {
  Separate();
  text_ += "null";
  return *this;
}

}  // namespace kcli

// JSON text for `info --json`: one object at a time, written as it is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kcli {

class JsonText {
 public:
  JsonText& BeginObject();
  JsonText& EndObject();
  JsonText& BeginArray();
  JsonText& EndArray();
  JsonText& Key(const std::string& key);
  JsonText& String(const std::string& value);
  JsonText& Number(double value);
  JsonText& Integer(int64_t value);
  JsonText& Bool(bool value);
  JsonText& Null();
  const std::string& text() const { return text_; }

 private:
  void Separate();
  std::string text_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace kcli

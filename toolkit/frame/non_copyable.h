// The base of the toolkit's owners: an owner is never copied, so what it
// holds is released exactly once.
#pragma once

namespace kestrin {

class NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace kestrin

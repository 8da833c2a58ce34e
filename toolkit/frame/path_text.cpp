#include "frame/path_buffer.h"

std::u16string BoundedPath(const char16_t* base, const char16_t* suffix) {
  std::u16string name = base ? base : u"";
  if (suffix) name += suffix;
  if (name.size() > kPathUnitsKept) name.resize(kPathUnitsKept);
  return name;
}

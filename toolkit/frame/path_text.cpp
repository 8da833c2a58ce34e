/*
 * Joins two optional UTF-16 strings; a null one adds nothing.
 */
#include "frame/path_text.h"

namespace kestrin {

std::u16string PathWithSuffix(const char16_t* base, const char16_t* suffix) {
  std::u16string name = base ? base : u"";
  if (suffix) name += suffix;
  return name;
}

}  // namespace kestrin

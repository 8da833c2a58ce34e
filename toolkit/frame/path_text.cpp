#include "frame/path_text.h"
#include "kernel/wide_string.h"

namespace kestrin {

WideString PathWithSuffix(const WCHAR* base, const WCHAR* suffix) {
  WideString name = base ? base : WIDE_TEXT("");
  if (suffix) name += suffix;
  return name;
}

}  // namespace kestrin

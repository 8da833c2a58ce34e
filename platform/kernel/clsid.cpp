#include "kernel/clsid.h"

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on anything else.
bool ReadHex(LPCWSTR text, size_t pos, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

PLATFORM_API HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  if (!text) {  // ole32 takes a null text as the null CLSID
    *clsid = CLSID{};
    return S_OK;
  }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": 38 units and a terminator. Each
  // unit is checked before the next is read, so a short text stops at its end.
  static const char kShape[] = "{........-....-....-....-............}";
  for (size_t i = 0; i < sizeof(kShape) - 1; ++i) {
    char16_t c = text[i];
    if (c == 0) return CO_E_CLASSSTRING;
    if (kShape[i] == '.' ? HexValue(c) < 0 : c != static_cast<char16_t>(kShape[i])) return CO_E_CLASSSTRING;
  }
  if (text[sizeof(kShape) - 1] != 0) return CO_E_CLASSSTRING;
  CLSID out{};
  uint32_t v = 0;
  ReadHex(text, 1, 8, out.Data1);
  ReadHex(text, 10, 4, v);
  out.Data2 = static_cast<uint16_t>(v);
  ReadHex(text, 15, 4, v);
  out.Data3 = static_cast<uint16_t>(v);
  static const size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    ReadHex(text, kBytePos[i], 2, v);
    out.Data4[i] = static_cast<uint8_t>(v);
  }
  *clsid = out;
  return S_OK;
}

// Helpers of the Windows test suite: the toolkit DLL loaded from the tests'
// own folder and its exports looked up by name, as a script does; temporary
// folders; the shared corpus; GDI+ sessions; libwebp read-backs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "kernel/modules.h"
#include "kestrin.h"

namespace wine_test {

HMODULE Toolkit();
FARPROC Lookup(const char* name);
template <class F>
F* Export(const char* name) {
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(Lookup(name)));
}
#define KESTRIN_EXPORT(name) ::wine_test::Export<decltype(::name)>(#name)

// Under Wine (ntdll exports wine_get_version), not on Windows.
bool UnderWine();

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// A fresh folder under the temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

std::vector<uint8_t> ReadBytes(const std::wstring& path);

// A file or folder of the shared corpus as a Windows path, or "" when the
// corpus is not beside the checkout.
std::wstring SharedTestdata(const std::string& relative);
#define KESTRIN_REQUIRE_SHARED(var, relative)                          \
  const std::wstring var = ::wine_test::SharedTestdata(relative);      \
  if (var.empty()) GTEST_SKIP() << "shared test data not present: " << relative
std::vector<std::wstring> SharedFiles(const std::string& folder, const std::wstring& suffix);

class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

// A 32bppARGB bitmap filled by pixel(x, y) -> 0xAARRGGBB.
GpBitmap* MakeBitmap(int width, int height, uint32_t (*pixel)(int x, int y));
// A bitmap's pixels as 0xAARRGGBB, row by row; empty on failure.
std::vector<uint32_t> BitmapPixels(GpBitmap* bitmap, UINT& width, UINT& height);

// An animated or still WebP file decoded by libwebp: canvases as 0xAARRGGBB
// and their timestamps.
struct DecodedAnimation {
  int width = 0, height = 0;
  std::vector<std::vector<uint32_t>> frames;
  std::vector<int> timestamps;
};
bool DecodeAnimation(const std::vector<uint8_t>& bytes, DecodedAnimation& out);

}  // namespace wine_test

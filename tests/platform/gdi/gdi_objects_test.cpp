// DIB sections: their layout, what GetObject reports, and deletion.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "gdi/gdi.h"

namespace {

// One header to create a section from, with the layout expected back. A negative height means
// top-down rows, a positive one bottom-up.
struct DibCase {
  const char* name;
  LONG width;
  LONG height;
  WORD bits;
  DWORD headerSize;
  // Bytes per row, rounded up to a multiple of 4: five 24-bit pixels take 15 bytes and get 16,
  // three 16-bit pixels take 6 and get 8.
  LONG stride;
};
void PrintTo(const DibCase& c, std::ostream* os) { *os << c.name; }


class DibSections : public ::testing::TestWithParam<DibCase> {};

TEST_P(DibSections, ReportTheirLayout) {
  const DibCase& c = GetParam();
  std::vector<uint8_t> header(c.headerSize + 16, 0);  // room for a V5 header and masks
  // The header is laid over a byte buffer because biSize may exceed the structure itself, as in
  // the 124-byte case.
  auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
  info->bmiHeader.biSize = c.headerSize;
  info->bmiHeader.biWidth = c.width;
  info->bmiHeader.biHeight = c.height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = c.bits;
  info->bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr) << c.name;
  ASSERT_NE(bits, nullptr);
  const LONG rows = c.height < 0 ? -c.height : c.height;
  const auto* bytes = static_cast<const uint8_t*>(bits);
  for (LONG i = 0; i < c.stride * rows; ++i) ASSERT_EQ(bytes[i], 0) << "a new section reads as zero";
  std::memset(bits, 0xAB, static_cast<size_t>(c.stride) * rows);  // the whole block is writable

  BITMAP bm{};
  EXPECT_EQ(GetObject(dib, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidth, c.width);
  // BITMAP reports the height without its sign, while the DIBSECTION below keeps it. Code that
  // needs the row order must read dsBmih.biHeight.
  EXPECT_EQ(bm.bmHeight, rows);
  EXPECT_EQ(bm.bmWidthBytes, c.stride);
  EXPECT_EQ(bm.bmBitsPixel, c.bits);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBits, bits);
  DIBSECTION ds{};
  EXPECT_EQ(GetObject(dib, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  // The reported header is the 40-byte form, even when the section was created from a 124-byte
  // one.
  EXPECT_EQ(ds.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(ds.dsBmih.biHeight, c.height);
  // biSizeImage was left at 0 on creation and is filled in on return: 20 * 3 = 60 for the first
  // case.
  EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(c.stride * rows));
  // A null buffer asks for the size needed. A buffer one byte too small for a BITMAP gets 0, not a
  // partial answer.
  EXPECT_EQ(GetObject(dib, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(GetObject(dib, sizeof(BITMAP) - 1, &bm), 0);
  EXPECT_TRUE(DeleteObject(dib));
  // The handle is dead after DeleteObject; asking again returns 0.
  EXPECT_EQ(GetObject(dib, sizeof(bm), &bm), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DibSections,
                         ::testing::Values(DibCase{"top_down_32", 5, -3, 32, 40, 20},
                                           DibCase{"bottom_up_24", 5, 3, 24, 40, 16},
                                           DibCase{"odd_24", 1, -1, 24, 40, 4},
                                           DibCase{"v5_header_32", 7, -2, 32, 124, 28},
                                           DibCase{"rgb_16", 3, 2, 16, 40, 8}),
                         [](const ::testing::TestParamInfo<DibCase>& info) { return std::string(info.param.name); });

// A 40-byte header for a top-down 32-bit section.
BITMAPINFO TopDown32(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return info;
}

TEST(DibSectionsBad, RefusedWithoutBits) {
  const BITMAPINFO info = TopDown32(4, 4);
  // Starts as a non-null value, so finding nullptr afterwards proves that the failed call cleared
  // it.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  // Each attempt starts again from the good header and changes one property, so a refusal has a
  // single cause.
  BITMAPINFO bad = info;
  bad.bmiHeader.biWidth = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  bad = info;
  bad.bmiHeader.biBitCount = 12;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  bad = info;
  // Smaller than the 40 bytes of a BITMAPINFOHEADER, so the fields after it cannot be relied on.
  bad.bmiHeader.biSize = 12;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  bad = info;
  // The size must be computed in more than 32 bits: 100000 * 4 * 100000 is 40,000,000,000, which
  // would wrap to 1,345,294,336 and look possible to allocate.
  bad.bmiHeader.biWidth = 100000;  // 40 GB of pixels
  bad.bmiHeader.biHeight = -100000;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(GdiObjects, DiagnosticCountFollowsCreationAndDeletion) {
  const BITMAPINFO info = TopDown32(5, 3);
  // Compared as a difference because objects made by earlier tests in the same process, such as a
  // stock bitmap, may still be counted.
  const UINT before = GdiDiagnosticObjectCount();
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(GdiDiagnosticObjectCount(), before + 1);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(GdiDiagnosticObjectCount(), before);
  // A second delete fails and must not lower the count again.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GdiDiagnosticObjectCount(), before);
}

TEST(GdiObjects, ForeignHandlesAreNotObjects) {
  // Readable memory that is no GDI object: the calls have to reject it, not just null.
  int notAnObject = 0;
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(DeleteObject(&notAnObject));
  BITMAP bm{};
  EXPECT_EQ(GetObject(&notAnObject, sizeof(bm), &bm), 0);
}

}  // namespace

// Memory streams over global blocks, and CLSID text.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/clsid.h"
#include "kernel/hglobal_stream.h"
#include "kernel/memory.h"

namespace {

// Exercises streams over global memory blocks and the parsing of class ids from text. The first
// two stream tests are single sequences: each step relies on the position, size or reference count
// the step before left behind. They finish on the question of who owns the block, the caller when
// the stream was made with FALSE and the last stream reference when made with TRUE. Offset wraps a
// signed distance in the union that Seek takes, so negative moves can be tried too.
LARGE_INTEGER Offset(LONGLONG v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

TEST(HGlobalStream, ReadsWritesSeeksAndGrows) {
  // Only 4 bytes, so the later write at offset 6 has to grow the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), "abcd", 4);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);

  char buffer[8] = {};
  ULONG got = 0;
  EXPECT_EQ(stream->Read(buffer, 3, &got), S_OK);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(stream->Read(buffer, 8, &got), S_FALSE);  // short read at the end
  EXPECT_EQ(got, 1u);

  ULARGE_INTEGER at{};
  ASSERT_EQ(stream->Seek(Offset(6), STREAM_SEEK_SET, &at), S_OK);  // past the end: a write fills the gap with zeros
  ULONG put = 0;
  EXPECT_EQ(stream->Write("xy", 2, &put), S_OK);
  EXPECT_EQ(put, 2u);
  STATSTG stat{};
  // The flag 1 asks for no name, so there is no string to free afterwards.
  EXPECT_EQ(stream->Stat(&stat, 1), S_OK);
  // The write began at 6 and added 2 bytes.
  EXPECT_EQ(stat.cbSize.QuadPart, 8u);
  EXPECT_EQ(stream->Seek(Offset(-1), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
  // Counted from the end: 8 - 8 = 0, the start of the stream.
  ASSERT_EQ(stream->Seek(Offset(-8), STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 0u);
  EXPECT_EQ(stream->Read(buffer, 8, &got), S_OK);
  EXPECT_EQ(std::memcmp(buffer, "abcd\0\0xy", 8), 0);

  HGLOBAL behind = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(stream, &behind), S_OK);
  // Growing the block must not change its handle, since the caller still holds it.
  EXPECT_EQ(behind, block);
  EXPECT_EQ(stream->Release(), 0u);
  // Without delete-on-release the block stays the caller's, with the written bytes.
  ASSERT_GE(GlobalSize(block), 8u);
  EXPECT_EQ(std::memcmp(GlobalLock(block), "abcd\0\0xy", 8), 0);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(HGlobalStream, ClonesShareTheBlockUntilTheLastReferenceGoes) {
  IStream* stream = nullptr;
  // With a null handle the stream allocates a block of its own.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(stream->Write("hello", 5, nullptr), S_OK);
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  // The clone has its own count, so this reaches 2 and not 3.
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);  // the clone still holds the block
  ASSERT_EQ(clone->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
  char buffer[4] = {};
  ULONG got = 0;
  EXPECT_EQ(clone->Read(buffer, 4, &got), S_OK);
  // Four bytes were asked for and exactly four remained after offset 1, hence S_OK and not
  // S_FALSE.
  EXPECT_EQ(std::string(buffer, got), "ello");
  void* unknown = nullptr;
  const IID iidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  ASSERT_EQ(clone->QueryInterface(iidUnknown, &unknown), S_OK);
  // QueryInterface added a reference to the clone, and this gives it back.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
  const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(clone->QueryInterface(other, &unknown), E_NOINTERFACE);
  // The variable still held the earlier pointer, so null here shows that the failed query cleared
  // it.
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(clone->Release(), 0u);  // frees the block (the leak checker of the sanitizer build sees it)
}

TEST(HGlobalStream, RefusesWhatIsNoBlock) {
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  // A non-null address that GlobalAlloc never returned.
  int notABlock[8] = {};
  EXPECT_EQ(CreateStreamOnHGlobal(notABlock, TRUE, &stream), E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
}

struct ClsidCase {
  const char16_t* text;
  HRESULT result;
};

TEST(ClsidFromString, ParsesOnlyTheBracedForm) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(u"{557CF406-1a04-11D3-9A73-0000F81EF32E}", &clsid), S_OK);
  // The last two groups are stored byte by byte in text order, so 9A73 becomes 0x9a, 0x73.
  const CLSID expected = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  EXPECT_TRUE(clsid == expected);
  const ClsidCase bad[] = {
      {u"557CF406-1A04-11D3-9A73-0000F81EF32E", CO_E_CLASSSTRING},    // no braces
      {u"{557CF406-1A04-11D3-9A73-0000F81EF32}", CO_E_CLASSSTRING},   // one digit short
      {u"{557CF406-1A04-11D3-9A73-0000F81EF32EE}", CO_E_CLASSSTRING}, // one digit long
      {u"{557CF406-1A04-11D3-9A73+0000F81EF32E}", CO_E_CLASSSTRING},  // wrong separator
      {u"{557CG406-1A04-11D3-9A73-0000F81EF32E}", CO_E_CLASSSTRING},  // not hex
      {u"{557C", CO_E_CLASSSTRING},                                   // stops at the terminator
  };
  for (const ClsidCase& c : bad) {
    CLSID untouched = expected;
    EXPECT_EQ(CLSIDFromString(c.text, &untouched), c.result);
    EXPECT_TRUE(untouched == expected);
  }
  // The text is well formed, so only the null result pointer can cause the refusal.
  EXPECT_EQ(CLSIDFromString(u"{557CF406-1A04-11D3-9A73-0000F81EF32E}", nullptr), E_INVALIDARG);
}

}  // namespace

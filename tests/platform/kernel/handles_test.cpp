// Kernel handles are checked before they are used: an unknown, closed or
// wrong-kind handle fails with ERROR_INVALID_HANDLE and touches nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "kernel/memory.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;

// One call under test with a name for the failure message. The calls report failure in different
// ways, and each lambda turns its own into true, so ExpectRefused can treat them alike.
struct HandleCall {
  const char* name;
  std::function<bool(HANDLE)> fails;  // true when the call reported failure
};

std::vector<HandleCall> FileCalls() {
  // Static, so the lambdas can use these without capturing them and they still exist after this
  // function has returned.
  static char byte;
  static DWORD count;
  static LARGE_INTEGER size;
  return {
      {"CloseHandle", [](HANDLE h) { return !CloseHandle(h); }},
      {"ReadFile", [](HANDLE h) { return !ReadFile(h, &byte, 1, &count, nullptr); }},
      {"WriteFile", [](HANDLE h) { return !WriteFile(h, "x", 1, &count, nullptr); }},
      {"GetFileSizeEx", [](HANDLE h) { return !GetFileSizeEx(h, &size); }},
      {"FlushFileBuffers", [](HANDLE h) { return !FlushFileBuffers(h); }},
  };
}

std::vector<HandleCall> FindCalls() {
  static WIN32_FIND_DATAW data;
  return {
      {"FindNextFileW", [](HANDLE h) { return !FindNextFileW(h, &data); }},
      {"FindClose", [](HANDLE h) { return !FindClose(h); }},
  };
}

// Failure looks different from call to call: a null pointer from GlobalLock and GlobalReAlloc,
// zero from GlobalUnlock and GlobalSize, and from GlobalFree the handle itself, since it returns
// null on success.
std::vector<HandleCall> GlobalCalls() {
  return {
      {"GlobalLock", [](HANDLE h) { return GlobalLock(h) == nullptr; }},
      {"GlobalUnlock", [](HANDLE h) { return !GlobalUnlock(h); }},
      {"GlobalSize", [](HANDLE h) { return GlobalSize(h) == 0; }},
      {"GlobalReAlloc", [](HANDLE h) { return GlobalReAlloc(h, 8, 0) == nullptr; }},
      {"GlobalFree", [](HANDLE h) { return GlobalFree(h) == h; }},
  };
}

// Passes one handle to every call in the list. The last error is reset before each, so a code left
// by the previous call can't make the next one pass.
void ExpectRefused(const std::vector<HandleCall>& calls, HANDLE handle, const std::string& what) {
  for (const HandleCall& call : calls) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(call.fails(handle)) << call.name << " on " << what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << call.name << " on " << what;
  }
}

TEST(KernelHandles, UnknownClosedAndWrongKindHandlesAreRefused) {
  TempDir dir;
  kestrin_test::WriteText(dir.File("a.txt"), "abc");
  HANDLE file = CreateFileW(dir.WideFile("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(dir.WideFile("*.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(global, nullptr);
  // A second handle to the same file, closed at once, gives a value that used to be valid. It is
  // opened after the other objects exist, so none of them can have been given that value.
  HANDLE closed = CreateFileW(dir.WideFile("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_TRUE(CloseHandle(closed));

  // These belong to no live object of any kind, so all three lists of calls must refuse them.
  const struct {
    HANDLE handle;
    const char* what;
  } foreign[] = {
      {nullptr, "null"},
      {INVALID_HANDLE_VALUE, "INVALID_HANDLE_VALUE"},
      {reinterpret_cast<HANDLE>(uintptr_t{0x12345678}), "0x12345678"},
      {closed, "a closed file handle"},
  };
  for (const auto& f : foreign) {
    ExpectRefused(FileCalls(), f.handle, f.what);
    ExpectRefused(FindCalls(), f.handle, f.what);
    ExpectRefused(GlobalCalls(), f.handle, f.what);
  }
  // Each live handle goes only to the calls meant for the other two kinds. Its own kind's list
  // would really close or free it.
  ExpectRefused(FindCalls(), file, "a file handle");
  ExpectRefused(GlobalCalls(), file, "a file handle");
  ExpectRefused(FileCalls(), find, "a find handle");
  ExpectRefused(GlobalCalls(), find, "a find handle");
  ExpectRefused(FileCalls(), global, "a global block");
  ExpectRefused(FindCalls(), global, "a global block");

  // None of the refusals closed or changed the real objects.
  char text[4] = {};
  // The read asks for three bytes into a zeroed buffer of four, so the text is terminated. Getting
  // "abc" shows that the handle is open and its position still at the start.
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(file, text, 3, &read, nullptr));
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(GlobalSize(global), 16u);
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(GlobalFree(global), nullptr);
  EXPECT_TRUE(CloseHandle(file));
  // The first close ended the handle, so closing the same value again is refused like an unknown
  // one.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Memory of the caller's that holds what a file record might look like: a
// tag, a descriptor, an ownership flag. It is not a handle, so nothing is
// closed and nothing freed.
TEST(KernelHandles, CallerMemoryIsNoHandle) {
  TempDir dir;
  kestrin_test::WriteText(dir.File("b.txt"), "b");
  // Opened with the system call and not through CreateFileW, so the descriptor belongs to the
  // test, which closes it itself at the end.
  const int fd = open(dir.File("b.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct {
    uint32_t tag;
    int fd;
    bool owned;
  } lookalike = {0x46494C45, fd, true};  // "FILE"
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(&lookalike));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // F_GETFD gives -1 for a descriptor that is not open, which makes this a check that changes
  // nothing.
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
  close(fd);
}

TEST(KernelHandles, StandardHandlesStayValidWhenClosed) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  // Asking twice must give the same handle, so callers may fetch it whenever they need it.
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
  EXPECT_TRUE(CloseHandle(output));
  // Starts at 1 so that the 0 expected below proves the call stored a count. The write is empty to
  // keep the test's output unchanged.
  DWORD written = 1;
  EXPECT_TRUE(WriteFile(output, "", 0, &written, nullptr));
  EXPECT_EQ(written, 0u);
  // Closing the handle must leave descriptor 1 open, because the rest of the program, the test
  // report included, still prints to it.
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

}  // namespace

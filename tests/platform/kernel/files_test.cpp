/*
 * Runs the Win32-style file calls against real files, folders and a pipe, and compares handles,
 * byte counts and last-error codes with what the platform would give. A handle from CreateFileW
 * carries a read position that ReadFile and SetFilePointerEx share, so the steps within a test
 * depend on their order. Names go in as UTF-16, while the fixtures are made through byte-string
 * paths. Error codes are read straight after the failing call, before another call can replace
 * them.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/files.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;

TEST(KernelFiles, CreateWriteReadAndSize) {
  TempDir dir;
  std::u16string name = dir.WideFile("a.bin");
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  CloseHandle(file);

  // CREATE_NEW must refuse an existing name without touching it; the five bytes read back below
  // show that the content survived.
  EXPECT_EQ(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // Zero-filled and larger than the file, so the 5 bytes read are followed by a terminator for the
  // string comparison.
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 5u);  // end of file ends the read early, as the platform's does
  EXPECT_STREQ(buffer, "hello");
  CloseHandle(file);
}

// Reads continue from where the position was moved; a position before the
// start and an unknown origin fail and leave it where it was.
TEST(KernelFiles, SetFilePointerExMovesTheReadPosition) {
  TempDir dir;
  kestrin_test::WriteText(dir.File("digits"), "0123456789");
  HANDLE file = CreateFileW(dir.WideFile("digits").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Move {
    LONGLONG distance;
    DWORD method;
    LONGLONG position;
    char next;
  };
  // The moves build on each other, because every check also reads one byte. After the move to 7
  // the read leaves the position at 8, so -3 from there gives 5; -1 from the end of ten digits
  // gives 9. The last move and its read leave the position at 1.
  for (const Move& m : {Move{7, FILE_BEGIN, 7, '7'}, Move{-3, FILE_CURRENT, 5, '5'}, Move{-1, FILE_END, 9, '9'},
                        Move{0, FILE_BEGIN, 0, '0'}}) {
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = m.distance;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, m.method)) << m.distance << " from " << m.method;
    EXPECT_EQ(position.QuadPart, m.position);
    char c = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, &c, 1, &read, nullptr));
    EXPECT_EQ(c, m.next);
  }
  LARGE_INTEGER before{};
  before.QuadPart = -5;
  EXPECT_FALSE(SetFilePointerEx(file, before, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // 7 is none of the three origins.
  EXPECT_FALSE(SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char c = 0;
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, &c, 1, &read, nullptr));
  // Still the second digit: neither failed move changed the position of 1 left by the loop.
  EXPECT_EQ(c, '1');
  CloseHandle(file);
  EXPECT_FALSE(SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A pipe whose reader has gone fails the write, as on the platform; the
// process lives on and its signal mask is as it was.
TEST(KernelFiles, WriteIntoAPipeWithoutReaderFails) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the only read end closed, a write into the pipe raises SIGPIPE and EPIPE instead of
  // filling the buffer.
  close(ends[0]);
  // The write goes through the standard output handle, so descriptor 1 is pointed at the pipe for
  // a moment and the real output kept in a duplicate.
  const int savedOut = dup(STDOUT_FILENO);
  ASSERT_GE(dup2(ends[1], STDOUT_FILENO), 0);
  close(ends[1]);
  // Starts at a value other than 0, so the check below proves that a failed write resets the
  // count.
  DWORD written = 7;
  const BOOL ok = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "lost", 4, &written, nullptr);
  // Taken before the descriptors are restored, and checked only afterwards, since a failure
  // message printed earlier would go into the broken pipe.
  const DWORD error = GetLastError();
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_NO_DATA);
  EXPECT_EQ(written, 0u);
  sigset_t blocked;
  // With a null new set this only reads the current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

TEST(KernelFiles, OpenFailures) {
  TempDir dir;
  EXPECT_EQ(CreateFileW(dir.WideFile("missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder is not a file.
  EXPECT_EQ(CreateFileW(Wide(dir.path()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // 0xD800 is half of a surrogate pair standing alone, which has no UTF-8 form, so the name fails
  // in conversion and not as a missing file.
  const char16_t bad[] = {u'/', u't', 0xD800, 0};
  EXPECT_EQ(CreateFileW(bad, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(KernelFiles, FindFirstFileMatchesWildcardsAndFolders) {
  TempDir dir;
  kestrin_test::WriteText(dir.File("frame_001.png"), "x");
  kestrin_test::WriteText(dir.File("frame_002.png"), "x");
  kestrin_test::WriteText(dir.File(".hidden"), "x");
  // The accented letter is one UTF-16 unit but two bytes in UTF-8, which the '?' patterns below
  // rely on.
  kestrin_test::WriteText(dir.File("caf\xC3\xA9.txt"), "x");
  mkdir(dir.File("sub").c_str(), 0755);

  struct Case {
    std::string pattern;
    bool found;
  } cases[] = {
      {dir.File("frame_001.png"), true}, {dir.File("frame_*.png"), true}, {dir.File("frame_00?.png"), true},
      {dir.File("*"), true},             {dir.File("*.hidden"), true},   {dir.File("sub"), true},
      {dir.File("sub/"), true},          {dir.File("s?b"), true},        {dir.File("frame_??.png"), false},
      {dir.File("*.gif"), false},        {dir.File("nothing"), false},   {dir.File("[f]rame_001.png"), false},
      {dir.File("nofolder/*"), false},
      // '?' stands for one character, also when it takes several bytes in UTF-8.
      {dir.File("caf?.txt"), true},      {dir.File("ca??.txt"), true},   {dir.File("caf??.txt"), false},
      {dir.File("*\xC3\xA9.txt"), true},
      // A file is no folder: a separator after its name finds nothing.
      {dir.File("frame_001.png/"), false},
  };
  for (const Case& c : cases) {
    // Cleared for each pattern, so a name found in it was put there by this search.
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW(Wide(c.pattern).c_str(), &data);
    EXPECT_EQ(find != INVALID_HANDLE_VALUE, c.found) << c.pattern;
    if (find != INVALID_HANDLE_VALUE) {
      EXPECT_NE(data.cFileName[0], 0) << c.pattern;
      EXPECT_TRUE(FindClose(find));
    }
  }

  // Backslashes separate as well as slashes.
  std::string backslashed = dir.path() + "\\frame_*.png";
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(Wide(backslashed).c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already delivered the first match, so counting starts at 1 and the loop
  // adds only the second frame.
  int count = 1;
  while (FindNextFileW(find, &data)) ++count;
  FindClose(find);
  EXPECT_EQ(count, 2);
}

TEST(KernelFiles, MoveReplaceAndDelete) {
  TempDir dir;
  kestrin_test::WriteText(dir.File("old"), "old");
  kestrin_test::WriteText(dir.File("new"), "new");
  // Both contents are three bytes long, so the mode is what tells the moved file from the one it
  // replaces.
  chmod(dir.File("new").c_str(), 0640);
  // Without the replace flag an existing target refuses the move, and the source has to stay in
  // place for the next call.
  EXPECT_FALSE(MoveFileExW(dir.WideFile("new").c_str(), dir.WideFile("old").c_str(), 0));
  ASSERT_TRUE(MoveFileExW(dir.WideFile("new").c_str(), dir.WideFile("old").c_str(), MOVEFILE_REPLACE_EXISTING));
  struct stat info;
  ASSERT_EQ(stat(dir.File("old").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(kestrin_test::ReadBytes(dir.File("old")).size(), 3u);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("new")));
  EXPECT_TRUE(DeleteFileW(dir.WideFile("old").c_str()));
  EXPECT_FALSE(DeleteFileW(dir.WideFile("old").c_str()));
}

}  // namespace

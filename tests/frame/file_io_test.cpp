#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "frame/file_io.h"
#include "kernel/memory.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::ReadBytes;
using kestrin_test::TempDir;
using kestrin_test::Wide;
using kestrin_test::WriteBytes;

// Creates a sparse file of the given size without using the disk.
void MakeSparseFile(const std::string& path, off_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), size), 0);
  std::fclose(f);
}

TEST(LoadWebPImageBin, ResultCodes) {
  TempDir dir;
  WriteBytes(dir.File("empty"), {});
  WriteBytes(dir.File("three"), {1, 2, 3});
  MakeSparseFile(dir.File("huge"), off_t{1} << 32);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    int64_t expected;
  } cases[] = {
      {dir.File("missing"), -1}, {dir.path(), -1},       {dir.File("empty"), -3},
      {dir.File("huge"), -2},    {dir.File("three"), 3},
      {dir.File("fifo"), -3},  // no writer: nothing to read, and no waiting for one
  };
  alarm(20);  // a call that waits for a writer ends the test instead of hanging it
  for (const Case& c : cases) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(0x1);  // untouched unless bytes are handed out
    int64_t result = LoadWebPImageBin(Wide(c.path).c_str(), &bytes);
    EXPECT_EQ(result, c.expected) << c.path;
    if (result > 0) {
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + result), ReadBytes(c.path));
      LocalFree(bytes);
    } else {
      EXPECT_EQ(bytes, reinterpret_cast<uint8_t*>(0x1)) << c.path;
    }
  }
  EXPECT_EQ(QueryFileSize(Wide(dir.File("fifo")).c_str()), 0);
  alarm(0);
}

TEST(LoadWebPImageBin, NonAsciiNamesAndBackslashes) {
  TempDir dir;
  std::string name = "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.webp";
  WriteBytes(dir.File(name), {9, 8, 7, 6});
  std::string backslashed = dir.path() + "\\" + name;
  uint8_t* bytes = nullptr;
  ASSERT_EQ(LoadWebPImageBin(Wide(backslashed).c_str(), &bytes), 4);
  EXPECT_EQ(bytes[0], 9);
  LocalFree(bytes);
  EXPECT_EQ(FileExists(Wide(backslashed).c_str()), -1);
  EXPECT_EQ(QueryFileSize(Wide(backslashed).c_str()), 4);
}

TEST(FileExistsAndSize, FoldersPatternsAndSizes) {
  TempDir dir;
  WriteBytes(dir.File("a1.png"), {0});
  WriteBytes(dir.File("empty"), {});
  MakeSparseFile(dir.File("huge"), (off_t{1} << 32) + 5);
  EXPECT_EQ(FileExists(Wide(dir.path()).c_str()), -1);
  EXPECT_EQ(FileExists(Wide(dir.File("a?.png")).c_str()), -1);
  EXPECT_EQ(FileExists(Wide(dir.File("*.png")).c_str()), -1);
  EXPECT_EQ(FileExists(Wide(dir.File("*.gif")).c_str()), 0);
  EXPECT_EQ(FileExists(Wide(dir.File("missing")).c_str()), 0);
  EXPECT_EQ(QueryFileSize(Wide(dir.File("empty")).c_str()), 0);
  EXPECT_EQ(QueryFileSize(Wide(dir.File("huge")).c_str()), (int64_t{1} << 32) + 5);
  EXPECT_EQ(QueryFileSize(Wide(dir.File("missing")).c_str()), -1);
}

TEST(WriteBytesToFile, ReplacesExactlyAndKeepsPermissions) {
  TempDir dir;
  std::string path = dir.File("out.webp");
  WriteBytes(path, std::vector<uint8_t>(1000, 0xAA));
  chmod(path.c_str(), 0604);
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(WriteBytesToFile(Wide(path).c_str(), sizeof bytes, bytes), 1);
  EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(bytes, bytes + 5));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  // A new file, and nothing left beside it.
  ASSERT_EQ(WriteBytesToFile(Wide(dir.File("new.webp")).c_str(), 0, nullptr), 1);
  EXPECT_EQ(QueryFileSize(Wide(dir.File("new.webp")).c_str()), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  // A name as long as the file system allows (255 bytes) is still writable.
  std::string longName = dir.File(std::string(250, 'n') + ".webp");
  ASSERT_EQ(WriteBytesToFile(Wide(longName).c_str(), sizeof bytes, bytes), 1);
  EXPECT_EQ(ReadBytes(longName), std::vector<uint8_t>(bytes, bytes + 5));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(WriteBytesToFile, RefusedTargets) {
  TempDir dir;
  const uint8_t bytes[] = {1};
  EXPECT_EQ(WriteBytesToFile(Wide(dir.File("no/such/folder.webp")).c_str(), 1, bytes), -1);
  EXPECT_EQ(WriteBytesToFile(Wide(dir.path()).c_str(), 1, bytes), -1);
  std::string readOnly = dir.File("ro.webp");
  WriteBytes(readOnly, {7, 7});
  chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(WriteBytesToFile(Wide(readOnly).c_str(), 1, bytes), -1);
  EXPECT_EQ(ReadBytes(readOnly), (std::vector<uint8_t>{7, 7}));
}

// Through a symbolic link the linked file gets the bytes; the link stays.
TEST(WriteBytesToFile, SymbolicLinkStaysAndItsFileIsReplaced) {
  TempDir dir;
  mkdir(dir.File("real").c_str(), 0755);
  std::string real = dir.File("real/out.webp");
  WriteBytes(real, std::vector<uint8_t>(50, 0xAA));
  ASSERT_EQ(symlink(real.c_str(), dir.File("link.webp").c_str()), 0);
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(WriteBytesToFile(Wide(dir.File("link.webp")).c_str(), sizeof bytes, bytes), 1);
  struct stat info;
  ASSERT_EQ(lstat(dir.File("link.webp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes(real), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")), {}), 1) << "temporary file left behind";
}

// A device or pipe is written to, not replaced by a regular file (as root the
// replacement would go as far as /dev/null).
TEST(WriteBytesToFile, DevicesAreWrittenToNotReplaced) {
  TempDir dir;
  std::string path = dir.File("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(WriteBytesToFile(Wide(path).c_str(), sizeof bytes, bytes), 1);
  uint8_t received[8] = {};
  EXPECT_EQ(read(reader, received, sizeof received), 5);
  EXPECT_EQ(std::memcmp(received, bytes, 5), 0);
  close(reader);
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left behind";
}

// A write that the file system cuts short (here a file-size limit, since the
// tests may run as root) leaves the existing file exactly as it was.
TEST(WriteBytesToFile, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  std::string path = dir.File("keep.webp");
  std::vector<uint8_t> old(300, 0x55);
  WriteBytes(path, old);
  std::u16string wide = Wide(path);

  // No bytes to write from: the write call fails, after the file could be made.
  EXPECT_EQ(WriteBytesToFile(wide.c_str(), 10, nullptr), -2);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left behind";

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<uint8_t> bigger(5000, 0x11);
    int32_t result = WriteBytesToFile(wide.c_str(), static_cast<uint32_t>(bigger.size()), bigger.data());
    _exit(result == -2 || result == -3 ? 0 : 10 + (result + 5));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "WriteBytesToFile did not report the failed write";
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left behind";
}


// A writer killed before its rename leaves its temporary behind; the next write
// into that folder removes such leftovers once they are a day old, and only
// names of the writer's own pattern.
TEST(WriteBytesToFile, StaleTemporariesOfADayAreRemovedByTheNextWrite) {
  TempDir dir;
  const std::vector<std::string> stale = {".kestrin-4242-0.tmp", ".kestrin-17-99.tmp"};
  const std::vector<std::string> kept = {".kestrin-4243-0.tmp" /* an hour old */, ".kestrin-x-0.tmp",
                                         "kestrin-4242-0.tmp", ".kestrin-4242-0.tmp.png"};
  const time_t now = time(nullptr);
  auto plant = [&](const std::string& name, time_t age) {
    WriteBytes(dir.File(name), std::vector<uint8_t>(64, 0x77));
    const timespec times[2] = {{now - age, 0}, {now - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
  };
  for (const std::string& name : stale) plant(name, 25 * 3600);
  plant(kept[0], 3600);
  for (size_t i = 1; i < kept.size(); ++i) plant(kept[i], 25 * 3600);
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(WriteBytesToFile(Wide(dir.File("out.webp")).c_str(), sizeof bytes, bytes), 1);
  for (const std::string& name : stale) EXPECT_FALSE(kestrin_test::PathExists(dir.File(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(kestrin_test::PathExists(dir.File(name))) << name;
  EXPECT_EQ(ReadBytes(dir.File("out.webp")), std::vector<uint8_t>(bytes, bytes + 3));
}

}  // namespace

// The whole-file writer: what a write leaves when it is killed, refused or
// cut short, on files, FIFOs and devices. (Replacing, permissions, links and
// stale temporaries are checked through the toolkit's WriteBytesToFile.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "kernel/files.h"
#include "kernel/whole_file.h"
#include "killed_writes.h"
#include "test_support.h"

namespace {

using kestrin_test::ReadBytes;
using kestrin_test::TempDir;
using kestrin_test::Wide;

size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(WholeFileWriter, AKilledWriteLeavesTheOldFileOrTheNewOne) {
  TempDir dir;
  const std::vector<std::vector<uint8_t>> contents = {RandomBytes(6 << 20, 1), RandomBytes(5 << 20, 2)};
  const std::string target = dir.File("target.bin");
  kestrin_test::WriteBytes(target, contents[0]);
  const std::u16string wide = Wide(target);
  EXPECT_EQ(kestrin_test::KillWritesAtRandom(
                target, contents,
                [&](size_t i) {
                  return WriteWholeFileW(wide.c_str(), contents[i].data(), contents[i].size()) == WHOLE_FILE_WRITTEN;
                },
                40),
            "");
}

// A FIFO is written where it is when someone reads it, and refused at once
// when nobody does; a reader that goes away fails the write without ending
// the process (SIGPIPE). It stays a FIFO throughout.
TEST(WholeFileWriter, AFifoIsWrittenInPlaceOrRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::u16string wide = Wide(fifo);
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  alarm(20);  // a write that waits for a reader ends the test instead of hanging it
  EXPECT_EQ(WriteWholeFileW(wide.c_str(), bytes, sizeof bytes), WHOLE_FILE_NOT_CREATED);
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);

  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteWholeFileW(wide.c_str(), bytes, sizeof bytes), WHOLE_FILE_WRITTEN);
  uint8_t received[8] = {};
  EXPECT_EQ(read(reader, received, sizeof received), 5);
  close(reader);

  // A reader (another process) that takes a few bytes and goes while the
  // writer waits for room: the write fails, and this process lives on.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int opened = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (::write(ready[1], "r", 1) != 1) _exit(2);
    pollfd readable = {opened, POLLIN, 0};
    poll(&readable, 1, 10000);
    char some[16];
    _exit(read(opened, some, sizeof some) > 0 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::vector<uint8_t> many(1 << 20, 7);
  EXPECT_EQ(WriteWholeFileW(wide.c_str(), many.data(), many.size()), WHOLE_FILE_NOT_WRITTEN);
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  alarm(0);

  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A device that refuses the bytes (a copy of /dev/full's node, which only root
// may make) fails the write and is still the device.
TEST(WholeFileWriter, ADeviceThatRefusesTheBytesStays) {
  TempDir dir;
  const std::string full = dir.File("full");
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no device node can be made here";
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(WriteWholeFileW(Wide(full).c_str(), bytes, sizeof bytes), WHOLE_FILE_NOT_WRITTEN);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  struct stat info {};
  ASSERT_EQ(lstat(full.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  EXPECT_EQ(WriteWholeFileW(u"/dev/null", bytes, sizeof bytes), WHOLE_FILE_WRITTEN);
}

// Names for writes to come: new and empty each time, beside the target, in
// the writer's own pattern (so a stale one is swept like its temporaries).
TEST(WholeFileWriter, TemporariesBesideATargetAreNewEachTime) {
  TempDir dir;
  const std::u16string target = Wide(dir.File(std::string(250, 'n') + ".png"));
  const std::u16string first = platform::CreateTemporaryBeside(target.c_str());
  const std::u16string second = platform::CreateTemporaryBeside(target.c_str());
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::u16string& name : {first, second}) {
    const std::filesystem::path path = std::filesystem::path(std::string(name.begin(), name.end()));
    EXPECT_EQ(path.parent_path(), std::filesystem::path(dir.path()));
    EXPECT_EQ(path.filename().string().rfind(".kestrin-", 0), 0u) << path;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
  }
  EXPECT_TRUE(platform::CreateTemporaryBeside(Wide(dir.File("no/such/folder.png")).c_str()).empty());
}

}  // namespace

// Writers of one file at once: whoever reads it meanwhile, and after them,
// finds one writer's bytes whole, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/whole_file.h"
#include "test_support.h"

namespace {

TEST(WholeFileWriterThreads, WritersOfOneFileAtOnceLeaveOneWhole) {
  kestrin_test::TempDir dir;
  const std::string target = dir.File("shared.bin");
  const std::u16string wide = kestrin_test::Wide(target);
  const std::vector<std::vector<uint8_t>> contents = {std::vector<uint8_t>(300000, 0xA1),
                                                      std::vector<uint8_t>(200000, 0xB2)};
  kestrin_test::WriteBytes(target, contents[0]);
  std::atomic<int> writing{2}, failed{0}, torn{0};
  std::vector<std::thread> writers;
  for (size_t w = 0; w < contents.size(); ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 30; ++i)
        if (WriteWholeFileW(wide.c_str(), contents[w].data(), contents[w].size()) != WHOLE_FILE_WRITTEN) ++failed;
      --writing;
    });
  // Reads while they write, and once after.
  bool last = false;
  while (!last) {
    last = writing.load() == 0;
    const std::vector<uint8_t> held = kestrin_test::ReadBytes(target);
    if (held != contents[0] && held != contents[1]) ++torn;
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace

// The toolkit in a process where another library came first with its own
// CreateThread and Sleep (a compatibility layer, another port): the
// toolkit's calls stay in our platform layer, the other library's in its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_screen.h"
#include "test_support.h"
#include "webp_mux_builder.h"

namespace {

// What a command printed on standard output, and its exit status.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  *status = pclose(pipe);
  return out;
}

TEST(ForeignPlatformNames, ToolkitAndALibraryDefiningCreateThreadAndSleepKeepTheirOwn) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  ASSERT_TRUE(client.connected());
  kestrin_test::TestWindow window(client, 0, 0, 32, 32, 0x204060);

  std::vector<kestrin_test::mux::Frame> frames;
  for (uint8_t shade : {40, 120, 200}) {
    kestrin_test::mux::Frame frame;
    frame.width = frame.height = 8;
    frame.rgba.assign(8 * 8 * 4, shade);
    frame.durationMs = 40;
    frames.push_back(frame);
  }
  kestrin_test::TempDir dir;
  const std::vector<uint8_t> animation = kestrin_test::mux::Assemble(frames);
  ASSERT_FALSE(animation.empty());
  kestrin_test::WriteBytes(dir.File("clip.webp"), animation);

  int status = -1;
  const std::string command = std::string("'") + KESTRIN_FOREIGN_NAMES_PROBE + "' '" + KESTRIN_TOOLKIT_PATH + "' '" +
                              dir.File("clip.webp") + "' " + std::to_string(window.id()) + " '" +
                              dir.File("screen.webp") + "'";
  const std::string out = RunCommand(command, &status);
  ASSERT_TRUE(WIFEXITED(status)) << command << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(out, "both work\n");
  EXPECT_TRUE(kestrin_test::PathExists(dir.File("screen.webp")));
}

}  // namespace

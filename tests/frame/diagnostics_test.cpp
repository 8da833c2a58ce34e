/*
 * Captures stdout and compares diagnostic lines byte for byte, including the "\r\n" that ends each
 * one. The macro cases pin the source path, line number, expression text and value, while a table
 * pins how single values become text. The last two tests call the line writer directly, once from
 * two competing threads and once in a child process whose stdout is a broken pipe.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "frame/diagnostics.h"

namespace {

using namespace kestrin;

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(Diagnostics, LiteralLineIsByteExact) {
  CaptureStdout();
  // The macro reports the line it stands on, so it must directly follow this one.
  int line = __LINE__ + 1;
  DIAGNOSTIC_LINE("Error: failed to create image from memory!");
  std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "tests/frame/diagnostics_test.cpp (" + std::to_string(line) +
                     ") \"Error: failed to create image from memory!\" = Error: failed to create image from memory!\r\n");
}

TEST(Diagnostics, ConcatenationShowsTheExpressionAndJoinedValue) {
  int code = -7;
  std::string name = "frame_01_x.png";
  CaptureStdout();
  // The two macro lines must stay adjacent: the second is expected at line + 1.
  int line = __LINE__ + 1;
  DIAGNOSTIC_LINE("Error: code " + std::to_string(code));
  DIAGNOSTIC_LINE("Error saving frame to disk: " + name);
  std::string out = GetCapturedStdout();
  std::string prefix = "tests/frame/diagnostics_test.cpp (";
  EXPECT_EQ(out, prefix + std::to_string(line) + ") \"Error: code \" + std::to_string(code) = Error: code -7\r\n" +
                     prefix + std::to_string(line + 1) +
                     ") \"Error saving frame to disk: \" + name = Error saving frame to disk: frame_01_x.png\r\n");
}

TEST(Diagnostics, ValuesRenderAsTheirText) {
  // Floats carry at most seven significant digits and no trailing zeros: 3.14159274f gives
  // "3.141593" and 75.0f gives "75".
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {DiagnosticValueText(-42), "-42"},
      {DiagnosticValueText(int64_t{-9000000000}), "-9000000000"},
      {DiagnosticValueText(75.0f), "75"},
      {DiagnosticValueText(0.1f), "0.1"},
      {DiagnosticValueText(3.14159274f), "3.141593"},
      {DiagnosticValueText(1.0e10f), "1e+10"},
      {DiagnosticValueText("text"), "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Diagnostics, LinesFromSeveralThreadsStayWhole) {
  // Each thread repeats one letter, so a mixed line equals neither string.
  const std::string a(3000, 'a'), b(3000, 'b');
  CaptureStdout();
  std::thread first([&] {
    for (int i = 0; i < 200; ++i) WriteDiagnosticLine(a);
  });
  std::thread second([&] {
    for (int i = 0; i < 200; ++i) WriteDiagnosticLine(b);
  });
  first.join();
  second.join();
  std::string out = GetCapturedStdout();
  size_t lines = 0;
  // Steps from one terminator to the next: the first line fills 0 to 2999, its "\r\n" sits at
  // 3000, and the next starts at 3002.
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(start, end - start);
    ASSERT_TRUE(line == a || line == b);
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, 400u);
}

// Output into a pipe whose reader has gone: the line is lost, the program lives
// on (no SIGPIPE death), and the signal disposition is left as it was.
TEST(Diagnostics, LineIntoAClosedPipeIsDroppedQuietly) {
  // A child takes the redirected stdout and the possible signal death, sparing the test process.
  // It leaves through _exit so that no inherited exit handlers or buffers run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ends[2];
    if (pipe(ends) != 0) _exit(20);
    // The read end has to be closed before the write, or the line would simply sit in the pipe.
    close(ends[0]);
    if (dup2(ends[1], STDOUT_FILENO) < 0) _exit(21);
    signal(SIGPIPE, SIG_DFL);
    WriteDiagnosticLine("lost line");
    sigset_t blocked, pending;
    // With a null new set this only reads the mask. Exit code 22 means SIGPIPE stayed blocked, 23
    // that it stayed pending.
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    _exit(sigismember(&blocked, SIGPIPE) ? 22 : sigismember(&pending, SIGPIPE) ? 23 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

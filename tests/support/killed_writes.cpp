/*
 * Each round forks a child that cycles through the contents, waits on a pipe for its first
 * finished write, sleeps under 20 ms, kills it and compares the target with the contents. The
 * first round that fails ends the run with a message.
 */
#include "killed_writes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "test_support.h"

namespace kestrin_test {

std::string KillWritesAtRandom(const std::string& target, const std::vector<std::vector<uint8_t>>& contents,
                               const std::function<bool(size_t)>& write, int kills) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < kills; ++round) {
    int ready[2];
    if (pipe(ready) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
      close(ready[0]);
      // One whole write first, told to the parent, so that it kills a writer
      // that is working; then writes until it is killed.
      for (size_t i = static_cast<size_t>(round);; ++i) {
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        if (!write(i % contents.size())) _exit(3);
        if (ready[1] >= 0 && ::write(ready[1], "w", 1) == 1) {
          close(ready[1]);
          ready[1] = -1;
        }
      }
    }
    // If the parent kept this end open, the read below would block forever on a child that died
    // before its first write; closed, it returns 0.
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first makes sure it has stopped writing before the target is read.
    waitpid(child, &status, 0);
    if (!started) return "the writer failed before its first write ended (status " + std::to_string(status) + ")";
    const std::vector<uint8_t> held = ReadBytes(target);
    bool whole = false;
    for (const std::vector<uint8_t>& content : contents) whole = whole || held == content;
    if (!whole) return "after kill " + std::to_string(round) + " the target holds " + std::to_string(held.size()) + " bytes of neither content";
  }
  return "";
}

}  // namespace kestrin_test

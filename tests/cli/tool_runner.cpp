#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

extern char** environ;

namespace kestrin_test {
namespace {

// The pointers lead into the strings of `args`, which must outlive the result.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KESTRIN_TOOL_PATH));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int ExitCode(pid_t pid) {
  int status = 0;
  // A signal that interrupts the wait is no result, so the wait starts again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What is left to write to a child's standard input; the descriptor is closed
// once all is written, or when the child stops reading.
struct PendingInput {
  int* fd;
  const std::string* bytes;
  size_t* written;
};

// Reads every descriptor until all are at their end (or fail, as a
// pseudo-terminal's master does once the child has gone), writing the pending
// input meanwhile; false when the deadline came first.
bool Drain(std::vector<int> fds, std::vector<std::string*> sinks,
           std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
           std::optional<PendingInput> input = std::nullopt) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back({fd, POLLIN, 0});
  const size_t reads = polls.size();
  if (input && *input->fd >= 0) polls.push_back({*input->fd, POLLOUT, 0});
  size_t open = reads;
  char buffer[4096];
  while (open > 0) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      timeoutMs = static_cast<int>(std::max<long long>(0, left.count()));
    }
    const int ready = poll(polls.data(), polls.size(), timeoutMs);
    if (ready == 0 && deadline) return false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      if (i == reads) {
        const std::string& bytes = *input->bytes;
        const ssize_t n = write(polls[i].fd, bytes.data() + *input->written, bytes.size() - *input->written);
        if (n > 0) *input->written += static_cast<size_t>(n);
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || *input->written == bytes.size()) {
          close(*input->fd);
          *input->fd = polls[i].fd = -1;
        }
        continue;
      }
      const ssize_t n = read(polls[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        polls[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args) {
  ToolProcess process(args);
  process.Wait(-1);
  return process.run();
}

ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& input) {
  ToolProcess process(args, input);
  process.Wait(-1);
  return process.run();
}

ToolRun RunToolWithFileSizeLimit(const std::vector<std::string>& args, uint64_t bytes) {
  // The child inherits both; this process has them only while it starts it.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit limited{bytes, saved.rlim_max};
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  setrlimit(RLIMIT_FSIZE, &limited);
  ToolProcess process(args);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  process.Wait(-1);
  return process.run();
}

ToolProcess::ToolProcess(const std::vector<std::string>& args) { Start(args, nullptr); }

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::string& input) : input_(input) {
  Start(args, &input_);
}

void ToolProcess::Start(const std::vector<std::string>& args, const std::string* input) {
  int outPipe[2];
  int errPipe[2];
  int inPipe[2] = {-1, -1};
  if (input && pipe2(inPipe, O_CLOEXEC) != 0) return;
  if (pipe2(outPipe, O_CLOEXEC) != 0) return;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return;
  }
  // A child that ends without reading all of its input must not end the test.
  if (input) {
    signal(SIGPIPE, SIG_IGN);
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input)
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv = Argv(args);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (input) close(inPipe[0]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    if (input) close(inPipe[1]);
    return;
  }
  in_ = inPipe[1];
  pid_ = pid;
  out_ = outPipe[0];
  err_ = errPipe[0];
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait(-1);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void ToolProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool ToolProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return out_ < 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The streams end when the program (and anything it left running) has
  // closed them; reading them meanwhile keeps a chatty program from blocking.
  if (!Drain({out_, err_}, {&run_.out, &run_.err}, timeoutMs < 0 ? std::nullopt : std::optional(deadline),
             PendingInput{&in_, &input_, &written_}))
    return false;
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  close(out_);
  close(err_);
  out_ = err_ = -1;
  run_.exitCode = ExitCode(pid_);
  pid_ = -1;
  return true;
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& args) {
  ToolRun run;
  std::vector<char*> argv = Argv(args);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    execv(argv[0], argv.data());
    // _exit leaves the test's exit handlers and buffered output, copied by the fork, alone.
    _exit(127);
  }
  Drain({master}, {&run.out});
  close(master);
  run.exitCode = ExitCode(pid);
  return run;
}

}  // namespace kestrin_test

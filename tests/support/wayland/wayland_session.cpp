/*
 * Runs the session script and the window client as child processes and speaks to each in text
 * lines over a pair of pipes. The session's "ready" line carries the display and bus names, which
 * are stored and later put over the environment of this process or of a window's client. Closing a
 * child's standard input is the request to end; a timed wait follows, and then SIGKILL to its
 * process group. The session's temporary folder also serves as an identity: processes are matched
 * to the session by finding that path in their environment, so it must be kept until they have
 * been looked up.
 */
#include "wayland/wayland_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "test_support.h"

namespace kestrin_test {
namespace {

using Clock = std::chrono::steady_clock;

// A loaded machine starts the session's seven processes slowly.
constexpr int kStartTimeoutMs = 90000;
// Applies twice in Stop(): once after the input is closed and again after SIGKILL.
constexpr int kStopTimeoutMs = 30000;
constexpr int kClientTimeoutMs = 20000;
constexpr char kMarker[] = "KESTRIN_WAYLAND_SESSION=";

// Starts `argv` with its standard input and output on pipes, in a process
// group of its own, ended with the test process. Standard error goes to `log`.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& log, int& input, int& output) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children. A second child holding a copy of the
  // write end would stop this one from seeing end of input when the parent closes it.
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  // Writable copies, since exec takes char* pointers; they must outlive the pointer arrays. All of
  // it is built before fork, so the child has nothing to allocate.
  std::vector<std::string> args = arguments, env = environment;
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The new session's group id equals the child's pid, which is what lets kill(-pid) reach the
    // child and the descendants still in its group.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call; a changed parent pid
    // shows that it died before.
    if (getppid() != parent) _exit(1);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int error = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (error >= 0) dup2(error, STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when exec fails. The caller still gets a valid pid and notices the failure as
    // end of output.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held out[1], reading would never report end of
  // file after the child is gone.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  input = in[1];
  output = out[0];
  return pid;
}

// This process's environment with `changes` ("VAR=value") put over it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // The '=' is part of the comparison, so a change to "DISPLAY=:1" replaces "DISPLAY=:0" but
    // leaves a variable such as "DISPLAY_X=1" alone.
    for (const std::string& c : changes) replaced = replaced || c.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

// One line from `fd` (without its end), waiting up to `timeoutMs`; `pending` keeps what follows it.
bool ReadLineFrom(int fd, std::string& pending, std::string& line, int timeoutMs) {
  // Fixed once for the whole line, so output arriving in pieces does not extend the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Looked at before polling, because one read may have brought several lines and the descriptor
    // may then stay silent.
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending.append(chunk, static_cast<size_t>(got));
  }
}

// Polls every 20 ms and reaps the child. A child that was already reaped (ECHILD) counts as ended;
// false means the time ran out.
bool WaitForExit(pid_t pid, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status;
  while (Clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    usleep(20000);
  }
  return false;
}

// Processes whose environment carries the session's marker.
std::vector<std::pair<pid_t, std::string>> ProcessesOf(const std::string& folder) {
  std::vector<std::pair<pid_t, std::string>> found;
  const std::string marker = std::string(kMarker) + folder;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    // Entries of /proc that are not processes, such as "meminfo", convert to 0 and are skipped.
    if (pid <= 0) continue;
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string variable;
    bool ours = false;
    while (!ours && std::getline(environment, variable, '\0')) ours = variable == marker;
    if (!ours) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // A zombie has no environment left to read; what is read is alive.
    found.emplace_back(pid, name);
  }
  closedir(proc);
  return found;
}

std::string LogTails(const std::string& folder) {
  std::string text;
  std::error_code ignored;
  for (const auto& file : std::filesystem::directory_iterator(folder + "/logs", ignored)) {
    std::ifstream in(file.path());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    text += "\n--- " + file.path().filename().string() + "\n";
    // Starts at the eighth line from the end: with 11 lines, at index 3. The size is unsigned, so
    // shorter logs need the explicit 0.
    for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
  }
  return text;
}

}  // namespace

bool CanStartWaylandSession(std::string* why) {
  for (const char* program : {"sway", "Xwayland", "pipewire", "wireplumber", "dbus-run-session", "xhost"})
    if (!HaveProgram(program)) {
      if (why) *why = std::string(program) + " not installed";
      return false;
    }
  for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr"})
    if (access(program, X_OK) != 0) {
      if (why) *why = std::string(program) + " not installed";
      return false;
    }
  return true;
}

WaylandSession::WaylandSession(int width, int height) : width_(width), height_(height) {
  static bool started = false;
  // Set by the first attempt even if that one fails, so a second session is refused either way.
  if (std::exchange(started, true)) {
    error_ = "one Wayland session per test process (the screen layer keeps the display it opened first): "
             "run the tests through ctest, or one at a time with --gtest_filter";
    return;
  }
  char folder[] = "/tmp/kestrin-wayland-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no folder for the session";
    return;
  }
  folder_ = folder;
  int output = -1;
  const std::vector<std::string> environment =
      EnvironmentWith({"KESTRIN_PORTAL_PRELOAD=" KESTRIN_PORTAL_SHIM_PATH});
  pid_ = Spawn({KESTRIN_WAYLAND_SESSION_SCRIPT, folder_, std::to_string(width), std::to_string(height)}, environment,
               folder_ + "/session.log", input_, output);
  if (pid_ < 0) {
    error_ = "the session script could not be started";
    return;
  }
  std::string pending, line;
  const bool ready = ReadLineFrom(output, pending, line, kStartTimeoutMs) && line.rfind("ready ", 0) == 0;
  close(output);
  if (!ready) {
    // The logs are read before Stop(), which removes the folder they are in.
    error_ = "the Wayland session did not come up:" + LogTails(folder_);
    Stop();
    return;
  }
  std::istringstream words(line.substr(6));
  for (std::string word; words >> word;) {
    // Splits at the first '=' only, so "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus" keeps the
    // value "unix:path=/tmp/bus".
    const std::string name = word.substr(0, word.find('=')), value = word.substr(word.find('=') + 1);
    if (name == "WAYLAND_DISPLAY") waylandDisplay_ = value;
    if (name == "DISPLAY") xDisplay_ = value;
    if (name == "DBUS_SESSION_BUS_ADDRESS") busAddress_ = value;
  }
}

// After an explicit Stop() the second call finds no pid and no folder and returns an empty list,
// so survivors are not reported here again.
WaylandSession::~WaylandSession() {
  const std::vector<std::string> left = Stop();
  for (const std::string& process : left) ADD_FAILURE() << "left running after the Wayland session: " << process;
}

std::vector<std::string> WaylandSession::Environment() const {
  return {"WAYLAND_DISPLAY=" + waylandDisplay_, "DISPLAY=" + xDisplay_, "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
          "XDG_SESSION_TYPE=wayland"};
}

void WaylandSession::Enter() const {
  for (const std::string& variable : Environment()) {
    const size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
}

std::vector<std::string> WaylandSession::Stop() {
  std::vector<std::string> left;
  if (pid_ > 0) {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (!WaitForExit(pid_, kStopTimeoutMs)) {
      kill(-pid_, SIGKILL);
      WaitForExit(pid_, kStopTimeoutMs);
      left.push_back(std::to_string(pid_) + " wayland-session (did not end when asked)");
    }
    pid_ = -1;
  }
  // Empty when no folder was made or an earlier call has finished.
  if (folder_.empty()) return left;
  // Runs after the script has ended, and finds by marker even processes that left its process
  // group.
  for (const auto& [pid, name] : ProcessesOf(folder_)) {
    left.push_back(std::to_string(pid) + " " + name);
    kill(pid, SIGKILL);
  }
  std::error_code ignored;
  // KESTRIN_WAYLAND_LOGS=FOLDER keeps the session's logs there, for a look after the test.
  if (const char* keep = std::getenv("KESTRIN_WAYLAND_LOGS"))
    std::filesystem::copy(folder_ + "/logs", keep,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ignored);
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
  return left;
}

WaylandWindow::WaylandWindow(const WaylandSession& session) {
  const std::vector<std::string> environment = EnvironmentWith(session.Environment());
  pid_ = Spawn({KESTRIN_WAYLAND_CLIENT_PATH}, environment, "/dev/null", input_, output_);
  if (pid_ < 0) {
    error_ = "the Wayland client could not be started";
    return;
  }
  std::string line;
  // Without a matching line the width stays 0, so shown() is false although the client may be
  // running; the destructor still ends it.
  if (!ReadLine(line, kClientTimeoutMs) || std::sscanf(line.c_str(), "ready %d %d", &width_, &height_) != 2)
    error_ = "the Wayland client did not show its window (" + line + ")";
}

WaylandWindow::~WaylandWindow() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (pid_ > 0 && !WaitForExit(pid_, kClientTimeoutMs)) {
    kill(-pid_, SIGKILL);
    WaitForExit(pid_, kClientTimeoutMs);
  }
}

bool WaylandWindow::ReadLine(std::string& line, int timeoutMs) {
  return output_ >= 0 && ReadLineFrom(output_, pending_, line, timeoutMs);
}

bool WaylandWindow::Fill(uint32_t rgb, int64_t* committedNs) {
  char command[32];
  // Only the low 24 bits are sent: 0x12ff8000 becomes "fill ff8000", and the answer is compared in
  // the same six-digit form.
  std::snprintf(command, sizeof command, "fill %06x\n", rgb & 0xffffffu);
  if (write(input_, command, std::strlen(command)) < 0) return false;
  std::string line;
  char expected[32];
  std::snprintf(expected, sizeof expected, "shown %06x", rgb & 0xffffffu);
  // Other lines, such as a late "animated N", are read and dropped. The timeout starts anew for
  // each line.
  while (ReadLine(line, kClientTimeoutMs))
    if (line.rfind(expected, 0) == 0) {
      if (committedNs) *committedNs = std::atoll(line.c_str() + std::strlen(expected));
      return true;
    }
  return false;
}

// Returns without waiting for the frames. With a count of 0 or less the client answers nothing,
// and WaitForAnimation() would run into its timeout.
void WaylandWindow::StartAnimation(int frames) {
  const std::string command = "animate " + std::to_string(frames) + "\n";
  [[maybe_unused]] ssize_t written = write(input_, command.data(), command.size());
}

// Accepts the next "animated" line whatever its count, so each animation should be waited for
// before another is started.
bool WaylandWindow::WaitForAnimation(int timeoutMs) {
  std::string line;
  while (ReadLine(line, timeoutMs))
    if (line.rfind("animated ", 0) == 0) return true;
  return false;
}

}  // namespace kestrin_test

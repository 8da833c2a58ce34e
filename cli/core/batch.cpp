/*
 * Plans where the outputs of many inputs go and runs the work on several threads. WritesMany tells
 * whether -o stands for a set of files, PlanOutputs turns it into one distinct name per input, and
 * RunJobs calls the given job once for each index. The inputs, the planned names and the results
 * all share that index. Workers share only a counter, and the totals are added up after they have
 * all ended.
 */
#include "core/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "core/command_line.h"
#include "core/console.h"
#include "core/file_args.h"
#include "core/summary.h"

namespace kcli {
namespace {

// A path that does not exist counts as no folder; a symbolic link to a folder counts as one, since
// stat follows it.
bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "photo" of "dir/photo.jpg"; "stdin" for standard input.
std::string Stem(const std::string& input) {
  if (NamesStandardInput(input)) return "stdin";
  const std::string name = std::filesystem::path(input).filename().string();
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "a.tar.gz" gives "a.tar". A leading dot starts no extension, so
  // ".photo" stays whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Folder(const std::string& input) {
  const std::string parent = std::filesystem::path(input).parent_path().string();
  // A bare "photo.jpg" has an empty parent, and "." keeps a pattern such as {dir}/{name}.webp from
  // turning into a path at the root.
  return parent.empty() || NamesStandardInput(input) ? "." : parent;
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
  // The search goes on behind the inserted value, so a file name that itself contains the key
  // cannot make this loop forever.
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

}  // namespace

void AddOutputAndJobs(CLI::App& command, std::string& output, int& jobs, const std::string& what) {
  command.add_option("-o,--output", output, what + " to write; with several inputs a folder, or a pattern with {name} and {dir}")
      ->required();
  // The range applies to a typed value only; the 0 that means one per core is the untouched
  // default.
  command.add_option("-j,--jobs", jobs, "files worked on at once with several inputs; default one per core")
      ->check(NumberIn("-j", 1, 1024, "the jobs go from 1 to 1024"));
}

bool WritesMany(const std::vector<std::string>& inputs, const std::string& output) {
  return inputs.size() > 1 || (!output.empty() && output.back() == '/') || output.find("{name}") != std::string::npos ||
         (!NamesStandardOutput(output) && IsFolder(output));
}

bool PlanOutputs(const std::vector<std::string>& inputs, const std::string& output, const std::string& extension,
                 std::vector<std::string>& outputs) {
  if (NamesStandardOutput(output)) {
    Error("-o " + output + ": several files cannot all go to standard output; give a folder");
    return false;
  }
  const bool pattern = output.find("{name}") != std::string::npos;
  // A new folder is made only when the name says it is one.
  if (!pattern && !IsFolder(output) && (output.empty() || output.back() != '/')) {
    Error("-o " + output + ": with several files give a folder (an existing one, or one ending in /) or a pattern "
          "with {name}");
    return false;
  }
  if (!pattern) {
    std::error_code error;
    std::filesystem::create_directories(output, error);
    // The folder itself is tested rather than the call's result, because create_directories
    // returns false for one that already exists.
    if (!IsFolder(output)) {
      Error(output + ": the folder for the files cannot be made (" +
            (error ? error.message() : std::string("a file of that name exists")) + ")");
      return false;
    }
  }
  std::map<std::string, std::string> taken;  // output -> the input it is for
  for (const std::string& input : inputs) {
    // With "{dir}/{name}-s.webp", in/a.png becomes in/a-s.webp. With the folder out and the
    // extension webp it becomes out/a.webp.
    std::string name = pattern ? Replace(Replace(output, "{name}", Stem(input)), "{dir}", Folder(input))
                               : (std::filesystem::path(output) / (Stem(input) + "." + extension)).string();
    // emplace leaves an existing entry alone, so on a clash `where` still names the earlier input.
    // For example, x/a.png and y/a.png both come to out/a.webp. This stops the run before one job
    // could overwrite another's file.
    const auto [where, added] = taken.emplace(name, input);
    if (!added) {
      Error(where->second + " and " + input + " would both be written to " + name + "; give a pattern with {dir}");
      return false;
    }
    outputs.push_back(std::move(name));
  }
  return true;
}

ExitStatus RunJobs(const char* label, const std::vector<std::string>& inputs, int jobs,
                   const std::function<JobResult(size_t)>& job) {
  Stopwatch clock;
  // hardware_concurrency may return 0 when the number is not known, hence the floor of 1. More
  // threads than files would be idle, so 8 jobs for 3 inputs make 3 workers.
  const size_t workers = std::min<size_t>(jobs > 0 ? static_cast<size_t>(jobs) : std::max(1u, std::thread::hardware_concurrency()),
                                          inputs.size());
  std::vector<JobResult> results(inputs.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands every index to exactly one worker, and each writes only its own slot of
    // results, which was sized beforehand, so no lock is needed. A slow file holds up one worker
    // while the others go on.
    for (size_t i = next.fetch_add(1); i < inputs.size(); i = next.fetch_add(1)) results[i] = job(i);
  };
  std::vector<std::thread> threads;
  // Counting starts at 1 because the calling thread is a worker too; with one worker no thread is
  // made.
  for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  // The joins must come before the results are read, and before the locals that the workers refer
  // to go away.
  for (std::thread& thread : threads) thread.join();

  size_t written = 0;
  int64_t bytes = 0;
  std::string failed;
  // Going through the inputs in order lists the failed ones as they were given, whichever finished
  // first.
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (results[i].status == kExitOk) {
      ++written;
      bytes += results[i].bytes;
    } else {
      failed += (failed.empty() ? "" : ", ") + inputs[i];
    }
  }
  const size_t failures = inputs.size() - written;
  if (failures == 0) {
    Note("%s: %zu files written, %s bytes, %.2f s", label, written, GroupedNumber(bytes).c_str(), clock.Seconds());
    return kExitOk;
  }
  // Not --quiet's to hide: the errors above were printed one by one.
  Error(std::string(label) + ": " + std::to_string(written) + " of " + std::to_string(inputs.size()) +
        " files written, " + GroupedNumber(bytes) + " bytes; " + std::to_string(failures) + " failed: " + failed);
  return kExitFailed;
}

}  // namespace kcli

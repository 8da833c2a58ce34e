// Many files at once: `encode`, `decode` and `resize` with several inputs
// write each into a folder (or to names made from a pattern), several at a
// time, and end with one summary line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/App.hpp>

#include "core/exit_status.h"

namespace kcli {

// -o, the `what` to write, or with several inputs the folder or pattern of
// their outputs; and -j/--jobs N, how many files are worked on at once (0,
// the default: one per core).
void AddOutputAndJobs(CLI::App& command, std::string& output, int& jobs, const std::string& what);

// True when -o names where each of several files goes rather than the one
// output: more than one input, an existing folder, a name ending in "/", or
// a pattern with {name}.
bool WritesMany(const std::vector<std::string>& inputs, const std::string& output);

// Each input's output: DIR/<name>.<extension> (DIR made when missing), or the
// pattern with {name} (the input's name without its extension) and {dir}
// (its folder) put in. False after printing why (a usage error).
bool PlanOutputs(const std::vector<std::string>& inputs, const std::string& output, const std::string& extension,
                 std::vector<std::string>& outputs);

// What one file's job tells the summary.
struct JobResult {
  ExitStatus status = kExitFailed;
  int64_t bytes = 0;  // written
};

// Runs job(i) for every file, `jobs` at a time (0: one per core), each
// printing its own errors; then one line: how many were written, their
// bytes, and which failed. 2 when any failed.
ExitStatus RunJobs(const char* label, const std::vector<std::string>& inputs, int jobs,
                   const std::function<JobResult(size_t)>& job);

}  // namespace kcli

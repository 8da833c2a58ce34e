// The one-line summary a producing subcommand prints when it is done.
#pragma once

#include <chrono>
#include <string>

namespace kcli {

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// "<output>: <size> bytes, <frames> frames, <time> s" on standard error; the
// frame count is what the written file holds.
void PrintOutputSummary(const std::string& output, const Stopwatch& clock);

}  // namespace kcli

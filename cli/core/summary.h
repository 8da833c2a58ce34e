// The one-line summary a producing subcommand prints when it is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// "<output>: <size> bytes, <frames> frames, <time> s" on standard error.
void PrintOutputSummary(const std::string& output, int64_t bytes, int64_t frames, double seconds);

// The frames a written WebP holds (1 for a still, or for what is not WebP).
int64_t FramesInFile(const std::string& path);
int64_t FramesInBytes(const uint8_t* data, size_t size);

// "1,234,567": byte counts are easier to read grouped.
std::string GroupedNumber(long long value);

}  // namespace kcli

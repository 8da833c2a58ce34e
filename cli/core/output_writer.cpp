#include "core/output_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/paths.h"

namespace kcli {
namespace {

std::string Reason(const std::string& path, int error) {
  const std::string reason = WriteFailureReason(path);
  return reason.empty() ? std::strerror(error) : reason;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size, std::string& problem) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    problem = Reason(path, errno);
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  const int closeError = errno;
  // A partial file is no use to anyone.
  std::remove(path.c_str());
  problem = Reason(path, written ? closeError : writeError);
  return false;
}

}  // namespace kcli

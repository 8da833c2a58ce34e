#include "core/output_writer.h"

#include "core/paths.h"
#include "core/result_messages.h"
#include "kernel/files.h"
#include "kernel/whole_file.h"

namespace kcli {

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size, std::string& problem) {
  const std::optional<std::u16string> wide = ToWide(path);
  if (!wide) {
    problem = "the name is not valid UTF-8";
    return false;
  }
  // The platform's writer: whole, or the old file left as it was.
  if (WriteWholeFileW(wide->c_str(), data, size) == WHOLE_FILE_WRITTEN) return true;
  problem = WriteFailureCause(path, GetLastError());
  return false;
}

}  // namespace kcli

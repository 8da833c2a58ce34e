// The one place the tool writes bytes of its own to a file (what the toolkit
// writes, it writes itself), through the platform's whole-file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kcli {

// Writes `size` bytes as the whole of `path`, or leaves what was there; false
// with the reason in `problem`.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size, std::string& problem);

}  // namespace kcli

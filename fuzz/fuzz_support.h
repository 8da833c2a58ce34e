// What the fuzz targets share: the input as a file, for the entry points that
// read a path, and the folder their outputs go to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrin_fuzz {

// A folder of this process's own under $TMPDIR (scripts/fuzz points it at
// memory), made on first use and removed when the process exits normally.
const std::string& WorkFolder();

// `name` in the work folder, as the UTF-16 path the exports take.
std::u16string WorkPath(const char* name);

// Writes the input to the file "input" of the work folder, replacing the last
// one, and gives its path; aborts when the file cannot be written (the run
// would test nothing).
const std::u16string& WriteInput(const uint8_t* data, size_t size);

}  // namespace kestrin_fuzz

// File names as the user typed them (UTF-8) and as the toolkit takes them
// (UTF-16), and the checks that let messages say why a file was refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kcli {

// Strict UTF-8 to UTF-16; nullopt when the text is not valid UTF-8.
std::optional<std::u16string> ToWide(const std::string& text);

// Why an input file cannot be read ("no such file", "is a folder", ...), or
// nullopt when it is a readable file.
std::optional<std::string> InputFileProblem(const std::string& path);

// Why an output file could not be written, as far as the file system shows it
// afterwards; "" when nothing more can be said.
std::string WriteFailureReason(const std::string& path);

// A whole file's bytes; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// Size of a file in bytes, or -1.
int64_t FileSize(const std::string& path);

// The extension of a file name in lower case, without the dot ("" for none).
std::string LowerExtension(const std::string& path);

}  // namespace kcli

// One-line diagnostic messages on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace kestrin {

// Writes `line` and CR LF to standard output in one write; lines from several
// threads never interleave. A line that cannot be written is dropped.
void WriteDiagnosticLine(const std::string& line);
// The same for any console text (several lines, their own line ends): one
// write, after what stdio holds, never mixed with a diagnostic line.
void WriteStandardOutput(const std::string& text);

// Value texts: integers in decimal, floats as "%.7g", text unchanged.
std::string DiagnosticValueText(const std::string& value);
std::string DiagnosticValueText(const char* value);
std::string DiagnosticValueText(float value);
std::string DiagnosticValueText(double value);
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
std::string DiagnosticValueText(T value) {
  return std::to_string(value);
}

// "<source path> (<line>) <expression text> = <value>"
std::string FormatDiagnosticLine(const char* file, int line, const char* expressionText,
                                 const std::string& valueText);

}  // namespace kestrin

// Reports an expression as written at the call site, with its value:
//   DIAGNOSTIC_LINE("Error: failed to create image from memory!");
//   DIAGNOSTIC_LINE("Error saving frame to disk: " + name);
#define DIAGNOSTIC_LINE(expression)                                               \
  ::kestrin::WriteDiagnosticLine(::kestrin::FormatDiagnosticLine(__FILE__, __LINE__, #expression, \
                                                               ::kestrin::DiagnosticValueText(expression)))

/*
 * Turns a source position, an expression's text and its value into one line, and passes it, like
 * other console text, through a single mutex-guarded write to standard output.
 */
#include "frame/diagnostics.h"

#include <cstdio>
#include <mutex>

#include "kernel/files.h"

namespace kestrin {

namespace {
std::mutex diagnosticMutex;
}

std::string DiagnosticValueText(const std::string& value) { return value; }
// A null pointer gives empty text, since a std::string must not be built from null.
std::string DiagnosticValueText(const char* value) { return value ? value : ""; }
// Narrowing first makes doubles print like floats, so 0.123456789 gives "0.1234568".
std::string DiagnosticValueText(double value) { return DiagnosticValueText(static_cast<float>(value)); }

std::string DiagnosticValueText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  std::string result = text;
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

std::string FormatDiagnosticLine(const char* file, int line, const char* expressionText,
                                 const std::string& valueText) {
  return std::string(file) + " (" + std::to_string(line) + ") " + expressionText + " = " + valueText;
}

void WriteDiagnosticLine(const std::string& line) { WriteStandardOutput(line + "\r\n"); }

void WriteStandardOutput(const std::string& whole) {
  std::lock_guard<std::mutex> lock(diagnosticMutex);
  // Keep order with anything a caller printed through stdio. A pipe whose
  // reader has gone fails the write: the line is lost.
  std::fflush(stdout);
  // WriteFile requires this count's address when its overlapped argument is null, though the value
  // goes unread.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
}

}  // namespace kestrin

/*
 * Puts result codes into words by looking them up in tables. DescribeResult() finds the entry,
 * lets SubjectName() pick the file or thing it concerns, and joins that with the cause. Where a
 * write failed, the present state of the file system is asked for a closer reason.
 */
#include "core/result_messages.h"

#include "core/paths.h"

namespace kcli {
namespace {

// Returns a reference, so the fixed names are static; the others live only as long as `subjects`.
const std::string& SubjectName(Subject subject, const Subjects& subjects) {
  static const std::string settings = "encoder settings";
  static const std::string toolkit = "toolkit";
  switch (subject) {
    case Subject::kInput: return subjects.input;
    case Subject::kSecondInput: return subjects.secondInput;
    case Subject::kOutput: return subjects.output;
    case Subject::kSettings: return settings;
    case Subject::kToolkit: return toolkit;
  }
  return toolkit;
}

}  // namespace

// The tables, made from the words file (python/kestrin/result_messages.txt).
#include "result_tables.inc"

// The first entry with the code wins, and the pointer is into the table's own entries.
const CodeMessage* FindCode(const ResultTable& table, int32_t code) {
  for (const CodeMessage& entry : table.codes)
    if (entry.code == code) return &entry;
  return nullptr;
}

std::string DescribeResult(const ResultTable& table, int32_t code, const Subjects& subjects) {
  const CodeMessage* entry = FindCode(table, code);
  if (!entry)
    return subjects.input + ": " + table.callName + " failed with result " + std::to_string(code) +
           ", which it does not document";
  std::string message = SubjectName(entry->subject, subjects) + ": " + entry->cause;
  if (entry->writeFailure) {
    const std::string reason = WriteFailureReason(subjects.output);
    if (!reason.empty()) message += " (" + reason + ")";
  }
  return message;
}

// The file system's answer goes before the error code; a code without an entry, say 1234, becomes
// "error 1234".
std::string WriteFailureCause(const std::string& path, uint32_t lastError) {
  const std::string reason = WriteFailureReason(path);
  if (!reason.empty()) return reason;
  const CodeMessage* words = FindCode(kWriteErrorResults, static_cast<int32_t>(lastError));
  return words ? words->cause : "error " + std::to_string(lastError);
}

}  // namespace kcli

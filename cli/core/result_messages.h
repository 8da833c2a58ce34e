// Result codes of the toolkit's exports (and of the GDI+ and libwebp calls the
// tool makes) in words: one table per export, each code naming the file it
// concerns and the cause.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kcli {

// The file (or other thing) a result code is about.
enum class Subject {
  kInput,        // the (first) input file
  kSecondInput,  // the second input file (diff)
  kOutput,       // the output file or folder
  kSettings,     // the encoder settings
  kToolkit,      // the toolkit itself (no file to blame)
};

struct CodeMessage {
  int32_t code;
  Subject subject;
  const char* cause;
  bool writeFailure = false;  // the file system may say more about the output
};

struct ResultTable {
  const char* callName;
  std::span<const CodeMessage> codes;
};

// The names messages use for each subject.
struct Subjects {
  std::string input;
  std::string secondInput;
  std::string output;
};

// "<file>: <cause>" for code; a code the table does not hold is named with the
// call, so the user never sees a bare number.
std::string DescribeResult(const ResultTable& table, int32_t code, const Subjects& subjects);
// The table entry for a code, or null.
const CodeMessage* FindCode(const ResultTable& table, int32_t code);

extern const ResultTable kLoadWebPImageBinResults;
extern const ResultTable kGetFeaturesResults;  // libwebp's VP8StatusCode
extern const ResultTable kGetAnimFileInfoResults;
extern const ResultTable kGetImageQualityResults;
extern const ResultTable kAdvancedEncoderResults;
extern const ResultTable kReencodeWebPImageResults;
extern const ResultTable kScaleImageResults;
extern const ResultTable kImagesDiffResults;
extern const ResultTable kExtractFramesResults;
extern const ResultTable kPlayAnimFileResults;  // start-up codes; 0 a null handle without one
extern const ResultTable kScreenRecorderResults;
extern const ResultTable kScreenRecorderXPResults;
extern const ResultTable kGraphicsCaptureResults;
extern const ResultTable kCreateAnimResults;
extern const ResultTable kConvertGifResults;
extern const ResultTable kConvertApngResults;
extern const ResultTable kReencodeAnimResults;
extern const ResultTable kGdiplusLoadResults;  // GpStatus of loading an image
extern const ResultTable kGdiplusSaveResults;  // GpStatus of saving an image
extern const ResultTable kWriteErrorResults;   // the whole-file writer's last error

// Why an output of the tool's own was not written: what the file system shows
// of it now, else the writer's last error in words.
std::string WriteFailureCause(const std::string& path, uint32_t lastError);

}  // namespace kcli

// The steps every producer of an animated WebP shares around its export call:
// settings, files, the progress bar, the result in words, the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/App.hpp>

#include "core/encoder_options.h"
#include "core/exit_status.h"
#include "core/file_args.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "kestrin_anim_write.h"

namespace kcli {

struct ProducerArgs {
  std::vector<std::string> inputs;  // files the producer reads; may be none
  std::string subject;              // what messages name as the input when there is no file
  std::string output;
  std::optional<int> loop;  // unset: forever (or, for reanim, the source's own)
  EncoderOptions encoder;
};

// --loop, 0 to 65535, 0 playing forever (the default).
void AddLoopOption(CLI::App& command, ProducerArgs& args);

class Producer {
 public:
  explicit Producer(const ProducerArgs& args) : args_(args) {}

  // Configuration and files; false after printing why, with `status` set.
  bool Prepare(ExitStatus& status);

  // Runs the export with a progress bar; codes about one input name the
  // first. `change`, when given, edits the written file before it is put in
  // its place.
  ExitStatus Produce(const char* label, const ResultTable& table, const std::function<int32_t(ProgressCallback)>& call,
                     const std::function<bool(std::vector<uint8_t>&)>& change = nullptr);

  // The words for a failed export's code, the input named as messages name it.
  std::string Describe(const ResultTable& table, int32_t code) const;

  WebPConfig config;
  std::vector<InputFile> inputs;
  OutputFile output;
  // Words for a failed code that the input's kind explains better ("is a
  // JPEG image, not a GIF"); "" to keep the table's.
  std::function<std::string(int32_t)> explain;

 private:
  const ProducerArgs& args_;
  Stopwatch clock_;
};

}  // namespace kcli

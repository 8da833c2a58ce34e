// The steps every producer of an animated WebP shares around its export call:
// settings, file names, the progress bar, the result in words, the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/App.hpp>

#include "core/encoder_options.h"
#include "core/exit_status.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "kestrin_anim_write.h"

namespace kcli {

struct ProducerArgs {
  std::vector<std::string> inputs;  // files the producer reads; may be none
  std::string subject;              // what messages name as the input when there is no file
  std::string output;
  int loop = 0;
  EncoderOptions encoder;
};

// --loop, 0 to 65535, 0 playing forever.
void AddLoopOption(CLI::App& command, ProducerArgs& args);

class Producer {
 public:
  explicit Producer(const ProducerArgs& args) : args_(args) {}

  // Configuration and file names; false after printing why, with `status` set.
  bool Prepare(ExitStatus& status);

  // Runs the export with a progress bar; codes about one input name the first.
  ExitStatus Produce(const char* label, const ResultTable& table,
                     const std::function<int32_t(ProgressCallback)>& call);

  WebPConfig config;
  std::vector<std::u16string> inputs;
  std::u16string output;

 private:
  const ProducerArgs& args_;
  Stopwatch clock_;
};

}  // namespace kcli

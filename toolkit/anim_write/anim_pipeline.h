// The one sequence every producer of an animated WebP file follows: options,
// encoder, one picture per frame added with a millisecond timestamp, a closing
// call, assembly, the loop count through the mux, the write. A producer states
// only its own parameters: option changes, canvas, how it fills the picture,
// its timestamps and its result codes.
//
//   AnimPipeline pipeline;                       // options at their defaults
//   pipeline.options().kmin = 3;                 // producer's changes, if any
//   if (!pipeline.Begin(width, height)) ...      // encoder
//   for each frame:
//     WebPPicture& picture = pipeline.picture(); // fill it (import call)
//     pipeline.AddFrame(timestamp, config);      // add, then release the pixels
//   pipeline.Close(closingTimestamp);
//   return kFinishCodes(pipeline.Finish(outputPath, loopCount));
//
// A producer that has objects of its own to release between assembly and
// write (a capture, GDI objects) takes the finish in its two steps:
//   AnimStep step = pipeline.AssembleWithLoopCount(loopCount);
//   ... release them ...
//   if (step == AnimStep::Done) step = pipeline.WriteAssembled(outputPath);
//   return kFinishCodes(step);
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include <webp/encode.h>
#include <webp/mux.h>
#include "frame/non_copyable.h"

namespace kestrin {

// How a finishing step went.
enum class AnimStep { Done, AssemblyFailed, EmptyResult, WriteFailed };

// A producer's result codes for the finishing steps.
template <class Result>
struct AnimFinishCodes {
  Result written;
  Result assemblyFailed;
  Result emptyResult;
  Result writeFailed;
  constexpr Result operator()(AnimStep step) const {
    switch (step) {
      case AnimStep::Done: break;
      case AnimStep::AssemblyFailed: return assemblyFailed;
      case AnimStep::EmptyResult: return emptyResult;
      case AnimStep::WriteFailed: return writeFailed;
    }
    return written;
  }
};

class AnimPipeline : NonCopyable {
 public:
  // Options zeroed and set to libwebp's defaults (endless loop, white
  // background, key frames off, no mixed coding).
  AnimPipeline();
  // Releases whatever the call still holds: picture pixels, encoder, bytes.
  ~AnimPipeline();

  // Changes must be made before Begin: the encoder copies the options.
  WebPAnimEncoderOptions& options() { return options_; }

  // Makes the encoder for the canvas; false when libwebp refuses (a side of 0,
  // out of memory). Producers that go on without an encoder get failed adds
  // and a failed assembly.
  bool Begin(int canvasWidth, int canvasHeight);
  bool hasEncoder() const { return encoder_ != nullptr; }

  // The one picture record of the call. Fill it with an import call (which
  // allocates the pixels) or through PreparePicture and an import.
  WebPPicture& picture() { return picture_; }
  // WebPPictureInit, then size and use_argb; false when libwebp refuses.
  bool PreparePicture(int width, int height, int useArgb);
  // Frees the picture's pixels; the record stays ready for the next frame.
  void ReleasePicture();

  // WebPAnimEncoderAdd of the picture at `timestampMs` with `config`. A picture
  // without pixels, or of another size than the canvas, never reaches the
  // encoder (false): the frame is left out and its time goes to the frame
  // before it. (The encoder itself would count a refused frame's time twice.)
  // The pixels are released afterwards unless the producer keeps importing
  // into the same buffers.
  bool AddFrame(int32_t timestampMs, const WebPConfig* config, bool releasePicture = true);
  // After an AddFrame that the encoder refused: a diagnostic line with
  // libwebp's own text of why, when it gives one.
  void ReportEncoderError() const;

  // The closing call: the encoder takes `timestampMs` as the end of the last frame.
  void Close(int32_t closingTimestampMs);

  // Assembly, then the loop count through the mux (a negative count is
  // written as 0; one above 65535 is refused by the mux and the encoder's
  // value stays). The encoder is gone afterwards; Done when there are bytes
  // to write.
  AnimStep AssembleWithLoopCount(int32_t loopCount);
  // Assembly alone, keeping the loop count set in the options.
  AnimStep AssembleKeepingLoopCount();
  // Bytes of a whole animation assembled elsewhere (a recorder's own mux),
  // taken over for WriteAssembled; `bytes` is left empty. EmptyResult when
  // there are none.
  AnimStep AdoptAssembled(WebPData& bytes);
  // Writes the assembled bytes and releases them: Done or WriteFailed.
  AnimStep WriteAssembled(const WCHAR* outputPath);
  // AssembleWithLoopCount, then WriteAssembled.
  AnimStep Finish(const WCHAR* outputPath, int32_t loopCount);

 private:
  AnimStep Assemble();

  WebPAnimEncoderOptions options_;
  WebPAnimEncoder* encoder_ = nullptr;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  WebPPicture picture_;
  bool refusedByEncoder_ = false;  // the last AddFrame reached the encoder and failed
  WebPData assembled_;
};

// Sum of delays in 32-bit wrap-around arithmetic, as the timelines keep them.
inline int32_t AdvanceTimestamp(int32_t timestampMs, uint32_t delayMs) {
  return static_cast<int32_t>(static_cast<uint32_t>(timestampMs) + delayMs);
}

}  // namespace kestrin

/*
 * Builds animated WebP files with libwebp's animation encoder, from frames handed in one at a time
 * or from an existing animation. An object is used in a fixed order: Begin makes the encoder and
 * notes the canvas size, Add takes frames by their start times, and Finish gives the end time and
 * copies out the file. Reencode drives that whole sequence itself, feeding it the canvases of
 * libwebp's animation decoder. Failures come back as false with the reason in `why`, and the
 * destructor frees the encoder whichever way things end.
 */
#include "core/anim_assembler.h"

#include <webp/demux.h>
#include <webp/encode.h>


#include "core/command_line.h"
#include "core/paths.h"

namespace kcli {

// kmin and kmax are optionals, so an option that was not given can be told from a 0, and Begin
// then leaves libwebp's default in place.
void AddAnimEncoderOptions(CLI::App& command, AnimEncoderSettings& settings) {
  const char* group = "Animation encoder (libwebp's; img2webp's spellings such as -kmin are taken too)";
  command.add_option("--kmin", settings.kmin, "at least this many frames between key frames (0: none)")
      ->check(NumberIn("--kmin", 0, 2147483647, "the key-frame distance is 0 or more"))
      ->group(group);
  command.add_option("--kmax", settings.kmax, "at most this many frames between key frames (0: every frame)")
      ->check(NumberIn("--kmax", 0, 2147483647, "the key-frame distance is 0 or more"))
      ->group(group);
  command.add_flag("--mixed", settings.mixed, "pick lossy or lossless for each frame, whichever is smaller")
      ->group(group);
  command.add_flag("--min-size", settings.minSize, "smallest output: no key frames, every choice tried")
      ->group(group);
}

AnimAssembler::~AnimAssembler() {
  // encoder_ is still null when Begin was not called or did not succeed.
  if (encoder_) WebPAnimEncoderDelete(encoder_);
}

// Call it once, before Add and Finish, which use encoder_ without testing it. The size is stored
// only on success, and every later frame must have it.
bool AnimAssembler::Begin(int width, int height, const AnimEncoderSettings& settings, int loopCount,
                          uint32_t background, std::string& why) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    why = "libwebp's animation encoder does not match this build (version mismatch)";
    return false;
  }
  options.anim_params.loop_count = loopCount;
  options.anim_params.bgcolor = background;
  if (settings.kmin) options.kmin = *settings.kmin;
  if (settings.kmax) options.kmax = *settings.kmax;
  options.allow_mixed = settings.mixed ? 1 : 0;
  options.minimize_size = settings.minSize ? 1 : 0;
  encoder_ = WebPAnimEncoderNew(width, height, &options);
  if (!encoder_) {
    why = "libwebp could not make an animation encoder of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool AnimAssembler::Add(const uint8_t* rows, int stride, int timestampMs, const WebPConfig& config, std::string& why) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    why = "no picture for the frame";
    return false;
  }
  picture.width = width_;
  picture.height = height_;
  // Set before the import, so the pixels are kept as ARGB. Otherwise they would be converted to
  // YUV, and lossless frames would no longer match their source.
  picture.use_argb = 1;
  bool added = WebPPictureImportBGRA(&picture, rows, stride) != 0;
  if (!added) why = "not enough memory for the frame";
  if (added) {
    added = WebPAnimEncoderAdd(encoder_, &picture, timestampMs, &config) != 0;
    if (!added) why = std::string("libwebp refused the frame: ") + WebPAnimEncoderGetError(encoder_);
  }
  // Reached on success and failure alike; the encoder keeps its own copy of an added frame.
  WebPPictureFree(&picture);
  return added;
}

bool AnimAssembler::Finish(int endMs, std::vector<uint8_t>& bytes, std::string& why) {
  WebPData assembled;
  WebPDataInit(&assembled);
  // A null frame only marks the end time, which gives the last frame its duration: with frames at
  // 0 and 100 ms and an end of 250, the second lasts 150 ms.
  if (!WebPAnimEncoderAdd(encoder_, nullptr, endMs, nullptr) || !WebPAnimEncoderAssemble(encoder_, &assembled)) {
    why = std::string("libwebp could not assemble the animation: ") + WebPAnimEncoderGetError(encoder_);
    WebPDataClear(&assembled);
    return false;
  }
  // The assembled memory belongs to libwebp, so it is copied before it is released.
  bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return true;
}

bool AnimAssembler::Reencode(const std::string& path, const WebPConfig& config, const AnimEncoderSettings& settings,
                             std::optional<int> loopCount, std::vector<uint8_t>& bytes, std::string& why) {
  // A file that cannot be read becomes an empty buffer, which the decoder refuses below, so it
  // ends in the same message as a damaged one.
  const std::vector<uint8_t> source = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    why = "libwebp's animation decoder does not match this build (version mismatch)";
    return false;
  }
  options.color_mode = MODE_BGRA;
  // This only points into source, which therefore has to live as long as the decoder.
  const WebPData data{source.data(), source.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) {
    if (decoder) WebPAnimDecoderDelete(decoder);
    why = "the animation does not decode";
    return false;
  }
  const int width = static_cast<int>(info.canvas_width), height = static_cast<int>(info.canvas_height);
  AnimAssembler assembler;
  bool done = assembler.Begin(width, height, settings, loopCount.value_or(static_cast<int>(info.loop_count)),
                              info.bgcolor, why);
  // Each frame is shown from the end of the one before.
  int start = 0;
  while (done && WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &end)) {
      why = "a frame does not decode";
      done = false;
      break;
    }
    // The canvas is the whole composed picture, owned by the decoder and reused for the next
    // frame, so it is added at once and not freed here.
    done = assembler.Add(canvas, width * 4, start, config, why);
    // The decoder reports when a frame ends, the encoder wants when it starts. Ends of 100 and 250
    // ms become starts of 0 and 100, and the 250 left over is the end time for Finish.
    start = end;
  }
  WebPAnimDecoderDelete(decoder);
  return done && assembler.Finish(start, bytes, why);
}

}  // namespace kcli

/*
 * Draws the synthetic moving scene and encodes it with libwebp into an animated WebP.
 * MakeScreenAnimation calls Scene once per frame with the same pixel buffer, hands the pixels to
 * the animation encoder, and writes the file once the whole animation is assembled. Scene depends
 * only on its arguments, so repeated runs give the same pixels.
 */
#include "bench_scene.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <fstream>

namespace bench_scene {
namespace {

bool Write(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

// A gradient backdrop, a band that scrolls and a disc that moves: R, G, B, A.
void Scene(int width, int height, int frame, std::vector<uint8_t>& rgba) {
  rgba.resize(size_t(width) * height * 4);
  // The disc's centre moves right by width / 80 a frame: at 1920 wide it starts at 192 and steps
  // by 24.
  const double cx = width * 0.1 + frame * width / 80.0, cy = height / 2 + height * 0.28 * std::sin(frame * 0.15);
  const double r = height / 9.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / width);
      // Stripes 40 rows high move up 8 rows a frame, so the pattern repeats every 10 frames.
      p[1] = uint8_t(((y + frame * 8) / 40) % 2 ? 200 : 60);
      p[2] = uint8_t(y * 255 / height);
      p[3] = 255;
      if (std::hypot(x - cx, y - cy) < r) {
        p[0] = 250;
        p[1] = uint8_t(frame * 4);
        p[2] = 30;
      }
    }
}

bool MakeScreenAnimation(const std::string& path) {
  constexpr int kWidth = 1920, kHeight = 1080, kFrames = 60, kFrameMs = 33;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return false;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
  if (!encoder) return false;
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = 75;
  config.method = 2;
  std::vector<uint8_t> rgba;
  bool ok = true;
  for (int f = 0; f < kFrames && ok; ++f) {
    Scene(kWidth, kHeight, f, rgba);
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = kWidth;
    picture.height = kHeight;
    picture.use_argb = 1;
    ok = WebPPictureImportRGBA(&picture, rgba.data(), kWidth * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, f * kFrameMs, &config);
    WebPPictureFree(&picture);
  }
  WebPData data;
  // Set up before the chain below, which may stop early and still reach WebPDataClear.
  WebPDataInit(&data);
  // The null frame ends the stream at 60 * 33 = 1980 ms, which gives the last frame its duration.
  ok = ok && WebPAnimEncoderAdd(encoder, nullptr, kFrames * kFrameMs, nullptr) &&
       WebPAnimEncoderAssemble(encoder, &data) && Write(path, data.bytes, data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return ok;
}

}  // namespace bench_scene

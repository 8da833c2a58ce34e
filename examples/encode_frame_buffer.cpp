// Encodes a frame buffer of a program's own (a rendered frame, a camera
// image: B, G, R, A rows) into WebP through the advanced encoder, in memory,
// and writes the bytes where it likes; then reads the file back to check.
//
//   encode_frame_buffer frame.webp
#include <kestrin/gdiplus/gdiplus_flat.h>  // a GDI+ bitmap over the buffer
#include <kestrin/kestrin.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 180;

// A frame of the program's own: rings around the centre.
std::vector<uint8_t> RenderFrame() {
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double distance = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0);
      uint8_t* pixel = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
      pixel[0] = static_cast<uint8_t>(128 + 127 * std::sin(distance / 6));  // B
      pixel[1] = static_cast<uint8_t>(x * 255 / kWidth);                    // G
      pixel[2] = static_cast<uint8_t>(y * 255 / kHeight);                   // R
      pixel[3] = 255;                                                       // A
    }
  return bgra;
}

// The GDI+ session the bitmap lives in, for the program's whole run.
class GdiplusSession {
 public:
  GdiplusSession() {
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    ok_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
  }
  ~GdiplusSession() {
    if (ok_) GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

struct BitmapDisposer {
  void operator()(GpBitmap* bitmap) const { GdipDisposeImage(bitmap); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.webp\n", argv[0]);
    return 2;
  }
  GdiplusSession session;
  if (!session.ok()) return 1;
  std::vector<uint8_t> frame = RenderFrame();
  GpBitmap* made = nullptr;
  if (GdipCreateBitmapFromScan0(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB, frame.data(), &made) != Ok)
    return 1;
  std::unique_ptr<GpBitmap, BitmapDisposer> bitmap(made);

  // The encoder's own settings: the photo preset at quality 80, the slowest
  // method, a few passes towards a target quality.
  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, 80.0f)) return 1;
  config.method = 6;
  config.pass = 4;
  config.target_PSNR = 40.0f;

  WebPMemoryResult encoded{};
  const int32_t result = WebP_CreateWebPAdvancedFromBitmap(nullptr, bitmap.get(), &config, 1, &encoded);
  if (result != 1) {
    std::fprintf(stderr, "not encoded (code %d)\n", static_cast<int>(result));
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  const bool written = out && std::fwrite(encoded.data, 1, encoded.dataSize, out) == encoded.dataSize;
  if (out && std::fclose(out) != 0) return 1;
  WebP_FreeUp(&encoded);
  if (!written) return 1;

  // Read back: the picture's size and how close it stays to the frame.
  std::FILE* in = std::fopen(argv[1], "rb");
  std::vector<uint8_t> bytes;
  for (int c; in && (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  if (in) std::fclose(in);
  int width = 0, height = 0;
  uint8_t* decoded = WebPDecodeBGRA(bytes.data(), bytes.size(), &width, &height);
  if (!decoded || width != kWidth || height != kHeight) return 1;
  double error = 0;
  for (size_t i = 0; i < frame.size(); ++i) error += std::abs(decoded[i] - frame[i]);
  WebPFree(decoded);
  std::printf("%s: %dx%d, %zu bytes, mean error %.2f per channel\n", argv[1], width, height, bytes.size(),
              error / frame.size());
  return 0;
}

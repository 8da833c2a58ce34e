// The inputs of bench/compare, written into one folder:
//   anim.webp   60 frames of 1920 x 1080, lossy (a screen-recording-like scene)
//   anim.gif    200 frames of 800 x 600, a 216-colour cube and grays, dithered
//               with noise (about 50 MB, as GIFs of film clips are)
//   anim-100.gif, anim-400.gif   the same scene in 100 and 400 frames
//   anim.png    100 frames of 640 x 480 RGBA, an animated PNG
//   still.png   3840 x 2160 RGB, photo-like gradients and texture
//   still.webp  the same, lossy at quality 75
//
//   compare_inputs FOLDER
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "bench_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench_scene::Scene;
using bench_scene::MakeScreenAnimation;

// A path that cannot be opened also gives false, since writing to an unopened stream leaves it
// failed.
bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// giflib's output callback: UserData is the vector handed to EGifOpen. giflib compares the
// returned count with `length`, so anything less would count as a write error.
int AppendToFile(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Builds the whole GIF in memory, with every frame covering the full canvas, and creates the file
// only after giflib has closed the stream successfully.
bool MakeGif(const std::string& path, int kFrames) {
  constexpr int kWidth = 800, kHeight = 600;
  GifColorType colours[256] = {};
  // Entry i is red * 36 + green * 6 + blue, each 0 to 5 in steps of 51. Entry 100 is 2, 4, 4, so
  // the colour 102, 204, 204. The pixel formula below relies on this order.
  for (int i = 0; i < 216; ++i) colours[i] = {uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51)};
  // A gray ramp from 0 at entry 216 to 234 at entry 255. It fills the table to 256, as giflib
  // takes only powers of two.
  for (int i = 216; i < 256; ++i) colours[i] = {uint8_t((i - 216) * 6), uint8_t((i - 216) * 6), uint8_t((i - 216) * 6)};
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendToFile, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // Has to come before the screen descriptor, which writes the version header; true selects
  // GIF89a, the version that has extension blocks.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  // Sub-block id 1, then the loop count as a little-endian 16-bit number; 0 repeats forever.
  const uint8_t loop[3] = {1, 0, 0};
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  std::vector<uint8_t> rgba;
  std::vector<GifPixelType> line(kWidth);
  for (int f = 0; f < kFrames; ++f) {
    Scene(kWidth, kHeight, f, rgba);
    // The delay is in hundredths of a second, so 4 shows each frame for 40 ms.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
        // Noise of up to half a colour step, as an encoder's dithering leaves it.
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(f) * 83492791u;
        // The hash depends on nothing but x, y and f, so each run makes the same pixels, while the
        // noise still changes from frame to frame.
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        // Each channel takes the hash from another bit (0, 8, 16), so their noise differs. The
        // remainder less 25 lies in -25 to 25, and the clamp keeps the sum a valid level.
        const auto level = [&](int v, int shift) {
          return std::clamp(v + int((h >> shift) % 51) - 25, 0, 255);
        };
        // Adding 25 before dividing by 51 rounds to the nearest cube step. Levels 130, 60, 255
        // become 3, 1, 5, so entry 3 * 36 + 6 + 5 = 119.
        line[x] = GifPixelType((level(p[0], 0) + 25) / 51 * 36 + (level(p[1], 8) + 25) / 51 * 6 +
                               (level(p[2], 16) + 25) / 51);
      }
      EGifPutLine(gif, line.data(), kWidth);
    }
  }
  // Closing appends the GIF trailer to `bytes`, so it must precede WriteFile. The map is freed
  // separately because giflib keeps its own copy.
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  GifFreeMapObject(map);
  return closed && WriteFile(path, bytes.data(), bytes.size());
}

// Most significant byte first, as PNG stores its integers: 640 becomes 00 00 02 80.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, whereas the CRC covers type and data; `start` is therefore
// taken after the length is written. `type` must have four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Returns one zlib stream of all rows, each preceded by its filter byte: 640 x 480 gives 480 *
// 2561 bytes before compression.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + size_t(y) * width * 4, rgba.begin() + size_t(y + 1) * width * 4);
  }
  // compressBound gives room for the worst case; compress2 then sets `size` to the length really
  // used, to which the vector is cut.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6);
  out.resize(size);
  return out;
}

bool MakeApng(const std::string& path) {
  constexpr int kWidth = 640, kHeight = 480, kFrames = 100;
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, kWidth);
  PutBe32(header, kHeight);
  // 8 bits a channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  std::vector<uint8_t> control;
  PutBe32(control, kFrames);
  // Zero plays means that the animation repeats forever.
  PutBe32(control, 0);
  PutChunk(out, "acTL", control);
  uint32_t sequence = 0;
  std::vector<uint8_t> rgba;
  for (int f = 0; f < kFrames; ++f) {
    Scene(kWidth, kHeight, f, rgba);
    // Alpha falls by one every 8 columns, from 255 at the left edge to 176 at column 639.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = uint8_t(255 - (i / 4 % kWidth) / 8);  // some alpha
    std::vector<uint8_t> frame;
    // fcTL and fdAT chunks share one sequence without gaps. Frame 0 uses 0 alone, as IDAT carries
    // no number; frame 1 uses 1 and 2.
    PutBe32(frame, sequence++);
    PutBe32(frame, kWidth);
    PutBe32(frame, kHeight);
    PutBe32(frame, 0);
    PutBe32(frame, 0);
    frame.insert(frame.end(), {0, 4, 0, 100, 0, 0});  // 4/100 s, dispose none, blend source
    PutChunk(out, "fcTL", frame);
    const std::vector<uint8_t> data = Deflated(rgba, kWidth, kHeight);
    // The first frame goes into IDAT, so a decoder that knows no APNG still shows a picture. Later
    // ones need fdAT, the same data behind a sequence number.
    if (f == 0) {
      PutChunk(out, "IDAT", data);
    } else {
      std::vector<uint8_t> fdat;
      PutBe32(fdat, sequence++);
      fdat.insert(fdat.end(), data.begin(), data.end());
      PutChunk(out, "fdAT", fdat);
    }
  }
  PutChunk(out, "IEND", {});
  return WriteFile(path, out.data(), out.size());
}

// Smooth gradients with a fine texture over them, as a photograph has.
void Photo(int width, int height, std::vector<uint8_t>& rgb) {
  rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      // The remainder is cast to int before the subtraction, so the texture can be negative: -11
      // to 11.
      const int texture = int((x * 7919u + y * 104729u) % 23) - 11;
      const double wave = 40 * std::sin(x * 0.004) * std::cos(y * 0.006);
      // Red rises to the right and green downwards, with the wave acting on them in opposite
      // directions. The sums can leave 0 to 255 (red can near 271), so they are clamped before the
      // cast.
      p[0] = uint8_t(std::clamp(x * 200.0 / width + wave + texture + 20, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(y * 180.0 / height - wave + texture + 40, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(128 + wave * 2 + texture, 0.0, 255.0));
    }
}

bool MakeStills(const std::string& pngPath, const std::string& webpPath) {
  constexpr int kWidth = 3840, kHeight = 2160;
  std::vector<uint8_t> rgb;
  Photo(kWidth, kHeight, rgb);
  png_image image;
  // libpng's simplified API wants the structure zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), kWidth * 3, nullptr)) return false;
  uint8_t* webp = nullptr;
  // Encodes the same pixels as the PNG. libwebp allocates the output and returns 0 on failure; the
  // buffer is released with WebPFree either way.
  const size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 75, &webp);
  const bool ok = size > 0 && WriteFile(webpPath, webp, size);
  WebPFree(webp);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compare_inputs FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  // Stops at the first input that fails, leaving the earlier ones in place. The folder must
  // already exist, as nothing here creates it.
  const bool ok = MakeScreenAnimation(folder + "/anim.webp") && MakeGif(folder + "/anim.gif", 200) &&
                  MakeGif(folder + "/anim-100.gif", 100) && MakeGif(folder + "/anim-400.gif", 400) &&
                  MakeApng(folder + "/anim.png") && MakeStills(folder + "/still.png", folder + "/still.webp");
  if (!ok) std::fprintf(stderr, "compare_inputs: could not write the inputs into %s\n", folder.c_str());
  return ok ? 0 : 2;
}

// The fuzz targets' first inputs, made at build time the way the tests make
// their fixtures: animated WebP through libwebp's mux and img2webp, still WebP
// through libwebp, APNG chunk by chunk, and the GDI+ formats through
// ImageMagick. Kept small, so that mutations stay cheap.
//
//   make_seeds FOLDER    (writes FOLDER/<format>/<name>; formats: bmp gif jpeg png tiff webp)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_fixtures.h"
#include "png_builder.h"
#include "still_fixtures.h"
#include "test_support.h"

namespace {

namespace png = kestrin_test::png;

class SeedFolder {
 public:
  explicit SeedFolder(std::string root) : root_(std::move(root)) {}

  void Put(const std::string& format, const std::string& name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
      std::fprintf(stderr, "make_seeds: %s/%s was not made\n", format.c_str(), name.c_str());
      ++missing_;
      return;
    }
    std::filesystem::create_directories(root_ + "/" + format);
    kestrin_test::WriteBytes(root_ + "/" + format + "/" + name, bytes);
  }
  // A file ImageMagick makes from the plasma source with `options`, the
  // output named `coder` + name (coder picks the format where the name does not).
  void Convert(const std::string& format, const std::string& name, const std::string& options,
               const std::string& coder = "") {
    const std::string path = scratch_.File(name);
    const bool made = kestrin_test::Run("/usr/bin/convert -size 24x16 -seed 5 plasma:fractal -depth 8 " + options +
                                        " '" + coder + path + "' 2>/dev/null");
    Put(format, name, made ? kestrin_test::ReadBytes(path) : std::vector<uint8_t>());
  }
  const kestrin_test::TempDir& scratch() const { return scratch_; }
  int missing() const { return missing_; }

 private:
  std::string root_;
  kestrin_test::TempDir scratch_;
  int missing_ = 0;
};

void MakeImageMagickSeeds(SeedFolder& seeds) {
  seeds.Convert("png", "plain.png", "-strip");
  seeds.Convert("png", "interlaced.png", "-strip -interlace PNG");
  seeds.Convert("png", "palette.png", "-strip -colors 30", "PNG8:");
  seeds.Convert("png", "gray16.png", "-strip -colorspace Gray -depth 16", "PNG48:");
  seeds.Convert("png", "alpha.png", "-strip -alpha set -channel A -evaluate set 60% +channel", "PNG32:");
  seeds.Convert("jpeg", "baseline.jpg", "-strip -quality 70");
  seeds.Convert("jpeg", "progressive.jpg", "-strip -interlace JPEG");
  seeds.Convert("jpeg", "gray.jpg", "-strip -colorspace Gray");
  seeds.Convert("jpeg", "cmyk.jpg", "-strip -colorspace CMYK");
  seeds.Convert("bmp", "rgb24.bmp", "-strip", "BMP3:");
  seeds.Convert("bmp", "rle8.bmp", "-strip -colors 100 -type Palette -compress RLE");
  seeds.Convert("bmp", "rle4.bmp", "-strip -colors 16 -type Palette -compress RLE");
  seeds.Convert("bmp", "mono.bmp", "-strip -monochrome", "BMP3:");
  seeds.Convert("bmp", "rgb565.bmp", "-strip -define bmp:subtype=RGB565");
  seeds.Convert("bmp", "argb.bmp", "-strip -alpha set -channel A -evaluate set 50% +channel", "BMP:");
  seeds.Convert("tiff", "lzw.tif", "-strip -compress LZW");
  seeds.Convert("tiff", "alpha.tif", "-strip -alpha set -compress Zip");
  seeds.Convert("tiff", "pages.tif", "-strip \\( +clone -rotate 180 \\) -compress None");
  seeds.Convert("gif", "still.gif", "-strip");
  seeds.Convert("gif", "anim.gif", "-delay 5 \\( +clone -crop 12x8+5+5 \\) \\( -clone 0 -rotate 180 \\) -loop 0");
  seeds.Convert("gif", "dispose.gif",
                "-dispose Previous -delay 7 \\( +clone -crop 8x8+2+2 \\) -dispose Background "
                "\\( -clone 0 -flop \\) -loop 3");
  seeds.Convert("gif", "interlaced.gif", "-interlace GIF -colors 8 \\( +clone -negate \\)");
  seeds.Convert("gif", "transparent.gif", "-transparent-color black -fuzz 40% -transparent black \\( +clone -flip \\)");
}

// Three APNG frames over a 8 x 6 canvas: the default image is the first frame;
// the others are offset, blended and disposed in every way; one palette file
// with tRNS and an image that is not a frame.
void MakeApngSeeds(SeedFolder& seeds) {
  const auto data = [](uint32_t w, uint32_t h, uint32_t rgba) {
    return png::ImageData(png::Solid(w, h, rgba), w, h, 4);
  };
  seeds.Put("png", "anim.png",
            png::BuildPng({png::Ihdr(8, 6, 8, 6), png::Actl(3, 0), png::Fctl(0, 8, 6, 0, 0, 1, 10, 0, 0),
                           png::Idat(data(8, 6, 0xFF0000FFu)), png::Fctl(1, 4, 3, 2, 1, 3, 100, 1, 1),
                           png::Fdat(2, data(4, 3, 0x00FF0080u)), png::Fctl(3, 3, 3, 5, 3, 0, 0, 2, 0),
                           png::Fdat(4, data(3, 3, 0x0000FFFFu)), png::Iend()}));
  std::vector<uint8_t> indices(4 * 4, 1);
  indices[5] = 0;
  seeds.Put("png", "palette_hidden.png",
            png::BuildPng({png::Ihdr(4, 4, 8, 3), png::RawChunk{"PLTE", {0, 0, 0, 255, 255, 0}},
                           png::RawChunk{"tRNS", {0}}, png::Actl(2, 1), png::Idat(png::ImageData(indices, 4, 4, 1)),
                           png::Fctl(0, 4, 4, 0, 0, 1, 2, 0, 0), png::Fdat(1, png::ImageData(indices, 4, 4, 1)),
                           png::Fctl(2, 2, 2, 1, 1, 1, 0, 1, 1), png::Fdat(3, png::ImageData({0, 1, 1, 0}, 2, 2, 1)),
                           png::Iend()}));
}

void MakeWebPSeeds(SeedFolder& seeds) {
  using anim_fixtures::PatternFrame;
  seeds.Put("webp", "anim_mux.webp",
            anim_fixtures::MakeWithMux({PatternFrame(16, 9, 0), PatternFrame(16, 9, 1), PatternFrame(16, 9, 2)},
                                       {100, 40, 0}));
  seeds.Put("webp", "anim_offset.webp",
            anim_fixtures::MakeWithMux({PatternFrame(8, 6, 0), PatternFrame(8, 6, 3)}, {70, 30}, 12, 10, 2));
  const std::string img2webp = seeds.scratch().File("img2webp.webp");
  if (kestrin_test::HaveProgram("img2webp") &&
      anim_fixtures::MakeWithImg2webp(seeds.scratch().path(), img2webp,
                                      {PatternFrame(12, 8, 0), PatternFrame(12, 8, 4)}, {50, 80}, 2))
    seeds.Put("webp", "anim_img2webp.webp", kestrin_test::ReadBytes(img2webp));
  seeds.Put("webp", "lossy.webp", still_test::EncodeLossy(still_test::PhotoLike(24, 16), 75));
  seeds.Put("webp", "lossy_alpha.webp", still_test::EncodeLossy(still_test::PhotoLike(24, 16, 2, true), 40));
  seeds.Put("webp", "lossless.webp", still_test::EncodeLossless(still_test::PhotoLike(24, 16, 3, true)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  SeedFolder seeds(argv[1]);
  if (kestrin_test::HaveProgram("/usr/bin/convert"))
    MakeImageMagickSeeds(seeds);
  else
    std::fprintf(stderr, "make_seeds: ImageMagick not installed; no BMP, GIF, JPEG or TIFF seeds\n");
  MakeApngSeeds(seeds);
  MakeWebPSeeds(seeds);
  // A seed that could not be made leaves the targets fewer starting points,
  // not unable to run.
  if (seeds.missing() > 0) std::fprintf(stderr, "make_seeds: %d seeds not made\n", seeds.missing());
  return 0;
}

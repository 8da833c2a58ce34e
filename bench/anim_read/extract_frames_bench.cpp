// WebP_ExtractAnimFramesToDisk to PNG and to WebP against ImageMagick's
// `convert anim.webp frame_%03d.png`, on one 60-frame 1920 x 1080 animation,
// in the same run.
//
//   extract_frames_bench [runs]     (best of `runs`, default 1)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "kestrin_anim_read.h"

namespace {

// Times the extraction of one generated animation into single-frame images, by the toolkit as PNG
// and as WebP and by ImageMagick as PNG. main makes the animation once, then hands each of the
// three jobs to Best as a callable that reports success. Best returns the shortest time, or -1
// once a run fails, and main prints figures only when all three succeeded.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 60;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

size_t CountFiles(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_regular_file();
  return count;
}

// Best time of `runs` for `work`, each in an emptied folder.
template <class Work>
double Best(int runs, const std::string& folder, Work work, size_t& files) {
  // Starts above any real time, so the first run always replaces it; main passes at least 1 run.
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const double start = Seconds();
    // One failed run ends the job with -1, and the times of earlier runs are dropped.
    if (!work()) return -1;
    // The clock is read before CountFiles, so neither emptying the folder nor counting its files
    // is timed.
    best = std::min(best, Seconds() - start);
    files = CountFiles(folder);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const std::string root = (std::filesystem::temp_directory_path() / "kestrin-extract-bench").string();
  // The folder name is the same every time, so whatever an earlier run left is removed first.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string anim = root + "/anim.webp";
  std::printf("making %d frames of %d x %d ...\n", kFrames, kWidth, kHeight);
  if (!bench_scene::MakeScreenAnimation(anim)) {
    std::fprintf(stderr, "cannot make the animation\n");
    return 1;
  }
  std::printf("animation: %lld bytes, %lld frames\n", static_cast<long long>(std::filesystem::file_size(anim)),
              static_cast<long long>(WebP_GetAmountOfAnimFrames(Wide(anim).c_str())));

  size_t pngFiles = 0, webpFiles = 0, magickFiles = 0;
  // Each job has its own subfolder, because Best deletes the folder it is given; the animation
  // stays one level up, out of reach.
  const std::string pngFolder = root + "/png", webpFolder = root + "/webp", magickFolder = root + "/magick";
  const double png = Best(runs, pngFolder, [&] {
    return WebP_ExtractAnimFramesToDisk(Wide(anim).c_str(), Wide(pngFolder).c_str(), "png") == kFrames;
  }, pngFiles);
  const double webp = Best(runs, webpFolder, [&] {
    return WebP_ExtractAnimFramesToDisk(Wide(anim).c_str(), Wide(webpFolder).c_str(), "webp") == kFrames;
  }, webpFiles);
  const double magick = Best(runs, magickFolder, [&] {
    // convert itself fills in %03d, giving frame_000.png, frame_001.png and so on.
    const std::string command = "/usr/bin/convert '" + anim + "' '" + magickFolder + "/frame_%03d.png'";
    // The measured time includes starting the shell and convert.
    return std::system(command.c_str()) == 0;
  }, magickFiles);
  if (png < 0 || webp < 0 || magick < 0) {
    std::fprintf(stderr, "a run failed (png %.3f, webp %.3f, convert %.3f)\n", png, webp, magick);
    return 1;
  }
  std::printf("best of %d run(s)\n", runs);
  std::printf("  toolkit -> png   %8.3f s  (%zu files)\n", png, pngFiles);
  std::printf("  toolkit -> webp  %8.3f s  (%zu files)\n", webp, webpFiles);
  std::printf("  convert -> png   %8.3f s  (%zu files)\n", magick, magickFiles);
  std::printf("  ratio toolkit png / convert png: %.2f\n", png / magick);
  // Below 1 the toolkit is faster: 1.5 s against 3.0 s prints 0.50. The divisor is still convert's
  // PNG time, so the two sides write different formats here.
  std::printf("  ratio toolkit webp / convert png: %.2f\n", webp / magick);
  std::filesystem::remove_all(root);
  return 0;
}

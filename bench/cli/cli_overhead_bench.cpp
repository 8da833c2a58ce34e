// What the kestrin tool adds to the exports it calls: its start-up and
// argument handling. In one run, on the same files at the same settings:
//   kestrin version    against /bin/true (loading the libraries, parsing)
//   kestrin encode     against a bare caller of the same export, and cwebp
//   kestrin gif2webp   against a bare caller of the same export, and gif2webp
// The bare caller is this program run again with --call: a process that
// links the same libraries and only calls the export, as any caller would.
// Each figure is the median wall time of `runs` runs, the commands taking turns.
//
//   cli_overhead_bench [runs] [photo.png clip.gif]   (default 21 runs; inputs
//   made with ImageMagick when not given)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "kestrin.h"

extern char** environ;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Entry {
  std::string name;
  std::function<bool()> run;
  std::vector<double> times;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int64_t Size(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

WebPConfig Lossy() {
  WebPConfig config;
  WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75);
  return config;
}

// The steps `kestrin encode` takes, without the tool around them.
bool EncodeInProcess(const std::string& input, const std::string& output) {
  GdiplusStartupInput startup{1, nullptr, FALSE, FALSE};
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &startup, nullptr) != Ok) return false;
  GpImage* image = nullptr;
  bool ok = GdipLoadImageFromFile(Wide(input).c_str(), &image) == Ok;
  if (ok) {
    WebPConfig config = Lossy();
    WebPMemoryResult result{};
    ok = WebP_CreateWebPAdvancedFromBitmap(nullptr, image, &config, 1, &result) == 1;
    if (ok) {
      std::FILE* file = std::fopen(output.c_str(), "wb");
      ok = file && std::fwrite(result.data, 1, result.dataSize, file) == result.dataSize;
      if (file) std::fclose(file);
      WebP_FreeUp(&result);
    }
    GdipDisposeImage(image);
  }
  GdiplusShutdown(token);
  return ok;
}

}  // namespace

// The bare caller: `--call encode|gif INPUT OUTPUT`.
int Call(const std::string& what, const std::string& input, const std::string& output) {
  if (what == "encode") return EncodeInProcess(input, output) ? 0 : 1;
  WebPConfig config = Lossy();
  return WebP_ConvertGIF2WebP(Wide(input).c_str(), Wide(output).c_str(), 0, &config, nullptr) == 1 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--call") return Call(argv[2], argv[3], argv[4]);
  const std::string self = "/proc/self/exe";
  char selfPath[4096];
  const ssize_t selfLength = readlink(self.c_str(), selfPath, sizeof(selfPath) - 1);
  if (selfLength <= 0) return 1;
  const std::string bench(selfPath, static_cast<size_t>(selfLength));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const std::string tool = KESTRIN_TOOL_PATH;
  const std::string dir = (std::filesystem::temp_directory_path() / "kestrin-cli-bench").string();
  std::filesystem::create_directories(dir);
  std::string photo = argc > 3 ? argv[2] : dir + "/photo.png";
  std::string gif = argc > 3 ? argv[3] : dir + "/clip.gif";
  if (argc <= 3) {
    if (!Spawn({"/usr/bin/convert", "-size", "1280x720", "-seed", "3", "plasma:fractal", photo}) ||
        !Spawn({"/usr/bin/convert", "-size", "320x180", "-seed", "5", "plasma:fractal", "-duplicate", "29",
                "-distort", "SRT", "%[fx:t*12]", "-delay", "5", "-loop", "0", gif})) {
      std::fprintf(stderr, "ImageMagick could not make the inputs\n");
      return 1;
    }
  }
  const std::string out = dir + "/";
  // gif2webp's defaults differ from the export's key-frame choice; -kmin 0
  // -kmax 0 is what the export does.
  std::vector<Entry> entries = {
      {"/bin/true", [] { return Spawn({"/bin/true"}); }, {}},
      {"kestrin version", [&] { return Spawn({tool, "version"}); }, {}},
      {"encode: bare caller", [&] { return Spawn({bench, "--call", "encode", photo, out + "e0.webp"}); }, {}},
      {"encode: kestrin encode", [&] { return Spawn({tool, "encode", photo, "-o", out + "e1.webp", "-q", "75", "-m", "4"}); }, {}},
      {"encode: cwebp", [&] { return Spawn({"cwebp", "-quiet", "-q", "75", "-m", "4", photo, "-o", out + "e2.webp"}); }, {}},
      {"gif: bare caller", [&] { return Spawn({bench, "--call", "gif", gif, out + "g0.webp"}); }, {}},
      {"gif: kestrin gif2webp", [&] { return Spawn({tool, "gif2webp", gif, "-o", out + "g1.webp", "--lossy", "-q", "75", "-m", "4"}); }, {}},
      {"gif: gif2webp", [&] { return Spawn({"gif2webp", "-quiet", "-lossy", "-q", "75", "-m", "4", "-kmin", "0", "-kmax", "0", gif, "-o", out + "g2.webp"}); }, {}},
  };
  for (int round = 0; round < runs; ++round)
    for (Entry& entry : entries) {
      const double start = Now();
      if (!entry.run()) {
        std::fprintf(stderr, "%s failed\n", entry.name.c_str());
        return 1;
      }
      entry.times.push_back(Now() - start);
    }

  std::printf("median of %d runs (ms)\n", runs);
  for (const Entry& entry : entries) std::printf("  %-28s %9.2f\n", entry.name.c_str(), Median(entry.times) * 1000);
  auto ms = [&](size_t i) { return Median(entries[i].times) * 1000; };
  std::printf("tool start-up (version - true):          %7.2f ms\n", ms(1) - ms(0));
  std::printf("kestrin encode - bare caller:            %7.2f ms\n", ms(3) - ms(2));
  std::printf("kestrin gif2webp - bare caller:          %7.2f ms\n", ms(6) - ms(5));
  std::printf("kestrin encode - cwebp:                  %7.2f ms\n", ms(3) - ms(4));
  std::printf("kestrin gif2webp - gif2webp:             %7.2f ms\n", ms(6) - ms(7));
  std::printf("bytes: encode %lld / export %lld / cwebp %lld; gif %lld / export %lld / gif2webp %lld\n",
              static_cast<long long>(Size(out + "e1.webp")), static_cast<long long>(Size(out + "e0.webp")),
              static_cast<long long>(Size(out + "e2.webp")), static_cast<long long>(Size(out + "g1.webp")),
              static_cast<long long>(Size(out + "g0.webp")), static_cast<long long>(Size(out + "g2.webp")));
  std::filesystem::remove_all(dir);
  return 0;
}

/*
 * Loads the toolkit DLL once and resolves its exports, and supplies the tests with folders, files,
 * bitmaps and decoded frames. Bitmap helpers need a running GdiplusSession, and their bitmaps must
 * be disposed before it ends. Most failures come back as null, empty or false for the test to
 * check; a missing export is also recorded as a test failure, and a temporary folder that cannot
 * be made throws.
 */
#include "wine_support.h"

#include <webp/demux.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/files.h"
#include "kernel/utf16.h"

namespace wine_test {

HMODULE Toolkit() {
  // The static is initialised on the first call, so the DLL is loaded once per process; a failed
  // load is remembered as null too.
  static HMODULE toolkit = [] {
    // Beside the test program, as the build puts them.
    std::vector<char> name(MAX_PATH * 4);
    const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    std::string path(name.data(), length);
    // Cuts the path after its last backslash: "C:\t\run.exe" becomes "C:\t\". Without a backslash,
    // npos + 1 wraps to 0 and the whole text goes, leaving the bare DLL name.
    path.erase(path.find_last_of('\\') + 1);
    return LoadLibraryA((path + "_Kestrin_x64.dll").c_str());
  }();
  return toolkit;
}

FARPROC Lookup(const char* name) {
  FARPROC entry = Toolkit() ? GetProcAddress(Toolkit(), name) : nullptr;
  if (!entry) ADD_FAILURE() << "the toolkit exports no " << name;
  return entry;
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

std::string Narrow(const std::wstring& wide) { return platform::Utf16ToUtf8Lenient(wide.c_str()); }

TempDir::TempDir() {
  // Shared by all TempDir objects of the process, so each attempt gets a new number; the process
  // id keeps parallel test programs apart.
  static int counter = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path candidate =
        base / (L"kestrin-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    // False means that the folder already exists. Such a folder is passed over, not adopted,
    // because the destructor deletes everything inside its own.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.wstring();
      return;
    }
    if (attempt > 100) throw std::runtime_error("no temporary folder");
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from reporting failures by exception, which would end
  // the program if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  // Binary mode stops newline translation from altering the bytes. A file that cannot be opened
  // reads as an empty vector.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring SharedTestdata(const std::string& relative) {
  // The corpus is a Linux folder; Wine shows the root as drive Z:.
  std::string path = std::string("Z:") + KESTRIN_SHARED_TESTDATA + "/" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::wstring wide = Wide(path);
  return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : wide;
}

std::vector<std::wstring> SharedFiles(const std::string& folder, const std::wstring& suffix) {
  std::vector<std::wstring> files;
  const std::wstring root = SharedTestdata(folder);
  if (root.empty()) return files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::wstring name = entry.path().wstring();
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix. The match is case-sensitive.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(name);
  }
  // Directory order is unspecified; sorting gives each run the same sequence.
  std::sort(files.begin(), files.end());
  return files;
}

GdiplusSession::GdiplusSession() {
  GdiplusStartupInput input{};
  input.GdiplusVersion = 1;
  // Token 0 stands for no session: ok() reports it and the destructor then skips the shutdown.
  if (GdiplusStartup(&token_, &input, nullptr) != Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_) GdiplusShutdown(token_);
}

GpBitmap* MakeBitmap(int width, int height, uint32_t (*pixel)(int x, int y)) {
  GpBitmap* bitmap = nullptr;
  // Stride 0 and a null buffer make GDI+ allocate and own the pixel memory.
  if (GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok) return nullptr;
  GpRect rect{0, 0, width, height};
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) {
    GdipDisposeImage(bitmap);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // Stride counts bytes and may be negative for a bottom-up bitmap, so the row offset is
    // computed in a signed type.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
    for (int x = 0; x < width; ++x) row[x] = pixel(x, y);
  }
  GdipBitmapUnlockBits(bitmap, &data);
  return bitmap;
}

std::vector<uint32_t> BitmapPixels(GpBitmap* bitmap, UINT& width, UINT& height) {
  std::vector<uint32_t> pixels;
  REAL w = 0, h = 0;
  if (!bitmap || GdipGetImageDimension(bitmap, &w, &h) != Ok) return pixels;
  width = static_cast<UINT>(w);
  height = static_cast<UINT>(h);
  GpRect rect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return pixels;
  pixels.resize(static_cast<size_t>(width) * height);
  // Rows are copied one by one because Stride may exceed width * 4; the result has no padding.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * width],
                static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride, width * 4u);
  GdipBitmapUnlockBits(bitmap, &data);
  return pixels;
}

// When the decoder cannot be created, out is untouched; when a later frame fails, out keeps the
// frames decoded before it.
bool DecodeAnimation(const std::vector<uint8_t>& bytes, DecodedAnimation& out) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_BGRA;  // little-endian 0xAARRGGBB words
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return false;
  WebPAnimInfo info;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info);
  out = DecodedAnimation{};
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
      ok = false;
      break;
    }
    std::vector<uint32_t> frame(static_cast<size_t>(out.width) * out.height);
    // The canvas belongs to the decoder and is overwritten by the next frame, hence the copy.
    std::memcpy(frame.data(), canvas, frame.size() * 4);
    out.frames.push_back(std::move(frame));
    // Timestamps mark the end of each frame: durations 100 and 50 give 100 and 150.
    out.timestamps.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return ok;
}

}  // namespace wine_test

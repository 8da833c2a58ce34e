// Animated WebP files taken apart into their composed frames: image files on
// disk or GDI+ bitmaps in memory.
//
// To disk, the frames are decoded one after the other on the calling thread
// and saved on worker threads, a few frames in flight at a time. Files appear
// under their own names as they are saved, except where a file of that name
// is already there: that one is replaced only once every frame has decoded,
// so an animation that breaks part way leaves the folder as it found it.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "anim_read/anim_frame_reader.h"
#include "kernel/wide_string.h"
#include "anim_read/frame_bitmap.h"
#include "anim_read/frame_files.h"
#include "anim_read/frame_names.h"
#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/gdiplus_owners.h"
#include "frame/result_code.h"
#include "frame/try_allocate.h"
#include "frame/webp_owners.h"
#include "frame/worker_pool.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/utf16.h"
#include "kernel/whole_file.h"
#include "kestrin_anim_read.h"

namespace kestrin {
namespace {

enum class ToDiskResult : int32_t { NoSession = -1, UnknownFormat = -2, NotDecodable = -3 };
enum class ToMemoryResult : int32_t { Extracted = 1, NoEntries = -1, NoSession = -2, NotDecodable = -3 };

// Frames held at once (decoded and waiting, or being saved), with what their
// encoders work in, stay within this many bytes, and at least one is.
constexpr uint64_t kFramesInFlightBytes = uint64_t{384} << 20;
// What one frame in hand costs, in canvases: a bitmap for GDI+'s encoders,
// which stream their output; for WebP the picture and the lossless encoder's
// own working memory (about 5.5 canvases at libwebp's default method, 1080p).
constexpr uint64_t kCanvasesPerBitmapFrame = 1;
constexpr uint64_t kCanvasesPerWebPFrame = 7;

size_t FramesInFlight(size_t frameBytes, bool webp, unsigned threads) {
  const uint64_t perFrame = std::max<uint64_t>(frameBytes, 1) * (webp ? kCanvasesPerWebPFrame : kCanvasesPerBitmapFrame);
  const uint64_t byBytes = std::max<uint64_t>(1, kFramesInFlightBytes / perFrame);
  return static_cast<size_t>(std::min<uint64_t>(byBytes, uint64_t{threads} + 1));
}

// One frame on its way to disk. The decoding thread fills it and hands it
// in; one saving thread takes it, saves it and empties it.
struct FrameJob {
  enum class State : uint8_t { Unconverted, Saved, Failed };
  GdiplusObject<GpImage> bitmap;  // GDI+ formats
  PictureOwner picture;           // WebP
  bool hasPicture = false;
  State state = State::Unconverted;
  bool created = false;           // the file was not there before this call
  WideString pendingName;     // written beside a file already there, replacing it at the end
};

// The saving threads' part: one frame to its file.
class FrameSaver {
 public:
  FrameSaver(const FrameNameParts& parts, const FrameSaveSettings& settings, std::vector<FrameJob>& jobs)
      : parts_(parts), settings_(settings), jobs_(jobs) {}

  void Save(size_t index) {
    FrameJob& job = jobs_[index];
    const bool converted = settings_.webp() ? job.hasPicture : static_cast<bool>(job.bitmap);
    if (!converted) return;  // as a frame that never decoded into a bitmap or picture: no file, no line
    WideString name;
    if (!TryAllocate([&] { name = FrameName(parts_, index + 1, settings_.word()); })) {
      job.state = FrameJob::State::Failed;
      return;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool plainFileThere = attributes != INVALID_FILE_ATTRIBUTES &&
                                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    job.created = attributes == INVALID_FILE_ATTRIBUTES;
    MemoryWriterOwner output;
    if (settings_.webp() && !EncodeLosslessWebP(job.picture.picture, output.writer)) {
      job.created = false;
      job.state = FrameJob::State::Unconverted;  // libwebp refused the frame: no file, no line
      ReleasePixels(job);
      return;
    }
    // A file already there is written beside it, under a name of the writer's
    // own, and replaced only at the end.
    if (plainFileThere) job.pendingName = platform::CreateTemporaryBeside(name.c_str());
    bool saved = false;
    if (!plainFileThere || !job.pendingName.empty()) {
      const WideString& path = plainFileThere ? job.pendingName : name;
      saved = settings_.webp()
                  ? WriteBytesToFile(path.c_str(), static_cast<uint32_t>(output.writer.size), output.writer.mem) > 0
                  : settings_.SaveBitmap(job.bitmap.get(), name, path);
    }
    if (!saved && !job.pendingName.empty()) {
      DeleteFileW(job.pendingName.c_str());
      job.pendingName.clear();
    }
    job.state = saved ? FrameJob::State::Saved : FrameJob::State::Failed;
    ReleasePixels(job);
  }

 private:
  static void ReleasePixels(FrameJob& job) {
    job.bitmap.Dispose();
    WebPPictureFree(&job.picture.picture);
    job.hasPicture = false;
  }

  const FrameNameParts& parts_;
  const FrameSaveSettings& settings_;
  std::vector<FrameJob>& jobs_;
};

// Puts the frame's canvas into its job: a bitmap, or a picture for WebP.
void ConvertFrame(const uint8_t* rgba, const AnimFrameReader& reader, bool webp, FrameJob& job) {
  if (!webp) {
    job.bitmap = GdiplusObject<GpImage>(CreateFrameBitmap(rgba, reader.canvasWidth(), reader.canvasHeight(), 0, 0));
    return;
  }
  WebPPicture& picture = job.picture.picture;
  if (!WebPPictureInit(&picture)) return;
  picture.use_argb = 1;
  picture.width = static_cast<int>(reader.canvasWidth());
  picture.height = static_cast<int>(reader.canvasHeight());
  job.hasPicture = WebPPictureImportRGBA(&picture, rgba, static_cast<int>(reader.canvasWidth() * 4)) != 0;
}

// After a frame failed to decode: what this call saved goes again.
void UndoSavedFiles(const FrameNameParts& parts, const WideString& word, std::vector<FrameJob>& jobs) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    FrameJob& job = jobs[i];
    if (job.state != FrameJob::State::Saved) continue;
    if (!job.pendingName.empty()) DeleteFileW(job.pendingName.c_str());
    else if (job.created) DeleteFileW(FrameName(parts, i + 1, word).c_str());
  }
}

// The number of frames written, or a ToDiskResult.
int32_t ExtractToDisk(const WCHAR* fileName, const WCHAR* outputFolder, const char* format) {
  GdiplusSessionScope session;
  if (!session.started()) return Code(ToDiskResult::NoSession);
  const OutputFormat* output = FindOutputFormat(format);
  if (!output) return Code(ToDiskResult::UnknownFormat);
  AnimFrameReader reader;
  if (!reader.Open(fileName)) return Code(ToDiskResult::NotDecodable);
  std::vector<FrameJob> jobs;
  if (!TryAllocate([&] { jobs = std::vector<FrameJob>(reader.frameCount()); })) {
    DIAGNOSTIC_LINE("Error allocating frames!");
    return Code(ToDiskResult::NotDecodable);
  }

  const FrameNameParts parts = MakeFrameNameParts(fileName, outputFolder, reader.frameCount());
  const FrameSaveSettings settings(*output);
  FrameSaver saver(parts, settings, jobs);
  const size_t inFlight = FramesInFlight(reader.frameBytes(), settings.webp(), WorkerThreadsForCores());
  bool decoded = true;
  {
    WorkerPool savers([&saver](size_t index) { saver.Save(index); },
                      static_cast<unsigned>(std::min<size_t>(inFlight, WorkerThreadsForCores())), inFlight);
    for (size_t i = 0; i < jobs.size() && decoded; ++i) {
      const uint8_t* rgba = nullptr;
      int32_t durationMs = 0;
      decoded = reader.Next(rgba, durationMs);
      if (decoded) {
        ConvertFrame(rgba, reader, settings.webp(), jobs[i]);
        savers.Submit();
      }
    }
  }  // every frame handed in is saved and released here
  if (!decoded) {
    UndoSavedFiles(parts, settings.word(), jobs);
    return Code(ToDiskResult::NotDecodable);
  }

  int32_t handled = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    FrameJob& job = jobs[i];
    if (job.state == FrameJob::State::Unconverted) continue;
    const WideString name = FrameName(parts, i + 1, settings.word());
    if (job.state == FrameJob::State::Saved && !job.pendingName.empty() &&
        !MoveFileExW(job.pendingName.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(job.pendingName.c_str());
      job.state = FrameJob::State::Failed;
    }
    if (job.state == FrameJob::State::Saved) {
      ++handled;
    } else {
      const std::string frameName = platform::Utf16ToUtf8Lenient(name.c_str());
      DIAGNOSTIC_LINE("Error saving frame to disk: " + frameName);
    }
  }
  return handled;
}

// True when every frame's bitmap fits the memory the machine has and the
// address space this process has left: they all live until the caller frees
// them. Where the platform cannot say, the allocations alone decide.
bool BitmapsFitMemory(uint64_t frameBytes, uint64_t frames) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (!GlobalMemoryStatusEx(&memory)) return true;
  const uint64_t room = std::min(memory.ullTotalPhys, memory.ullAvailVirtual);
  return frames == 0 || frameBytes <= room / frames;
}

// Every frame decoded straight into its own bitmap: one copy of the pixels
// per frame, beside the decoder's canvas. A bitmap that cannot be made fails
// the call; the ones made go with it.
ToMemoryResult ExtractToMemory(const WCHAR* fileName, BitmapFrameEntry** entries, int32_t addNoise,
                               uint8_t noiseAmount) {
  if (!entries || !*entries) return ToMemoryResult::NoEntries;
  GdiplusSessionScope session;
  if (!session.started()) return ToMemoryResult::NoSession;
  AnimFrameReader reader;
  if (!reader.Open(fileName)) return ToMemoryResult::NotDecodable;
  std::vector<GdiplusObject<GpImage>> bitmaps;
  std::vector<int32_t> durations;
  if (!BitmapsFitMemory(reader.frameBytes(), reader.frameCount()) || !TryAllocate([&] {
        bitmaps.resize(reader.frameCount());
        durations.resize(reader.frameCount());
      })) {
    DIAGNOSTIC_LINE("Error allocating frames!");
    return ToMemoryResult::NotDecodable;
  }
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const uint8_t* rgba = nullptr;
    if (!reader.Next(rgba, durations[i])) return ToMemoryResult::NotDecodable;
    bitmaps[i] = GdiplusObject<GpImage>(
        CreateFrameBitmap(rgba, reader.canvasWidth(), reader.canvasHeight(), addNoise, noiseAmount));
    if (!bitmaps[i]) {
      DIAGNOSTIC_LINE("Error allocating frames!");
      return ToMemoryResult::NotDecodable;
    }
  }
  // The bitmaps are the caller's now; GDI+ keeps running for them in the
  // module's session, while this call's ends as the others' do.
  if (!HoldModuleGdiplusSession()) return ToMemoryResult::NoSession;
  BitmapFrameEntry* out = *entries;
  for (size_t i = 0; i < bitmaps.size(); ++i)
    out[i] = BitmapFrameEntry{bitmaps[i].Release(), static_cast<int64_t>(durations[i])};
  return ToMemoryResult::Extracted;
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_ExtractAnimFramesToDisk(const WCHAR* fileName, const WCHAR* outputFolder,
                                                 const char* format) {
  return kestrin::ExtractToDisk(fileName, outputFolder, format);
}

KESTRIN_API int32_t WebP_ExtractAnimFramesToMem(const WCHAR* fileName, BitmapFrameEntry** entries,
                                                int32_t addNoise, uint8_t noiseAmount) {
  return kestrin::Code(kestrin::ExtractToMemory(fileName, entries, addNoise, noiseAmount));
}

#include "recording/changed_area_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

#include "frame/try_allocate.h"
#include "frame/worker_pool.h"
#include "recording/frame_encode_hook.h"
#include "recording/recording_timer.h"

namespace kestrin {
namespace {

std::atomic<FrameEncodeHook> encodeHook{nullptr};

// An animation frame lasts at most 2^24 - 1 ms; longer stills go on under
// frames that change nothing.
constexpr int32_t kLongestDuration = (1 << 24) - 1;

// What one encode of a frame of `pixels` pixels needs besides its copy: the
// picture (4 bytes a pixel imported, YUV after) and the encoder's own rows.
constexpr uint64_t kEncodeBytesPerPixel = 8;

// Copies beyond one per worker: the reference of the next comparison and
// room for frames waiting while every worker is busy.
constexpr size_t kSpareCopies = 3;

}  // namespace

void SetFrameEncodeHook(FrameEncodeHook hook) { encodeHook.store(hook, std::memory_order_release); }

ChangedAreaEncoder::ChangedAreaEncoder(AnimPipeline& pipeline, const FrameFormat& format,
                                       const KeyFrameLimits& keyFrames, const ChangedAreaBudget& budget)
    : pipeline_(pipeline), format_(format), keyFrames_(keyFrames),
      frameBytes_(static_cast<size_t>(format.stride) * static_cast<size_t>(format.rows)) {
  if (format.width < 1 || format.rows < 1 || frameBytes_ == 0) return;
  const uint64_t pixels = static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.rows);
  const uint64_t perWorker = frameBytes_ + kEncodeBytesPerPixel * pixels;
  const uint64_t spare = kSpareCopies * frameBytes_;
  const uint64_t affordable = budget.bytes > spare ? (budget.bytes - spare) / perWorker : 0;
  unsigned workers = WorkerThreadsForCores();
  if (budget.maxWorkers > 0) workers = std::min(workers, budget.maxWorkers);
  workers = static_cast<unsigned>(std::clamp<uint64_t>(affordable, 1, workers));
  maxCopies_ = workers + kSpareCopies;
  mux_ = WebPMuxNew();
  // The copies' records are made now (their pixels when first needed), so
  // workers never see the list move.
  if (!mux_ || !TryAllocate([&] {
        copies_.reserve(maxCopies_);
        freeCopies_.reserve(maxCopies_);
        threads_.reserve(workers);
      }))
    return;
  maxWorkers_ = workers;
  // Workers start as frames find every one busy: a still screen needs one
  // or two, and the memory their encodes keep about stays with them.
  std::lock_guard<std::mutex> hold(lock_);
  started_ = StartWorker();
}

bool ChangedAreaEncoder::StartWorker() {
  try {
    threads_.emplace_back(&ChangedAreaEncoder::Run, this);
  } catch (const std::system_error&) {
    return false;  // the ones started carry the work
  }
  return true;
}

ChangedAreaEncoder::~ChangedAreaEncoder() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    failed_ = true;  // what is still waiting is not encoded
  }
  work_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  for (Encoded& frame : pending_) WebPDataClear(&frame.bytes);
  WebPMuxDelete(mux_);
}

int ChangedAreaEncoder::TakeCopy() {
  if (!freeCopies_.empty()) {
    const int copy = freeCopies_.back();
    freeCopies_.pop_back();
    return copy;
  }
  if (copies_.size() >= maxCopies_) return -1;
  Copy made;
  if (!TryAllocate([&] { made.pixels.resize(frameBytes_); })) return -1;
  copies_.push_back(std::move(made));
  return static_cast<int>(copies_.size() - 1);
}

void ChangedAreaEncoder::Unuse(int copy) {
  if (--copies_[static_cast<size_t>(copy)].users == 0) freeCopies_.push_back(copy);
}

void ChangedAreaEncoder::Encode(const uint8_t* pixels, int32_t timestampMs) {
  if (!started_) return;
  const PixelArea canvas{0, 0, format_.width, format_.rows};
  // Only this thread changes the reference, and it stays in use until then,
  // so it is read without the lock.
  PixelArea area = reference_ < 0 ? canvas
                                  : ChangedArea(copies_[static_cast<size_t>(reference_)].pixels.data(), pixels,
                                                format_.width, format_.rows, format_.stride, format_.bytesPerPixel);
  if (area.empty()) return;  // the frame before lasts longer
  int copy;
  {
    std::lock_guard<std::mutex> hold(lock_);
    copy = TakeCopy();
    if (copy < 0) {
      ++dropped_;
      return;
    }
  }
  // A copy taken is this thread's until its job is handed in.
  std::memcpy(copies_[static_cast<size_t>(copy)].pixels.data(), pixels, frameBytes_);
  const uint64_t distance = sinceKeyFrame_ + 1;
  const uint64_t changed = static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
  const uint64_t all = static_cast<uint64_t>(canvas.width) * static_cast<uint64_t>(canvas.height);
  if (reference_ < 0 || distance >= static_cast<uint64_t>(keyFrames_.kmax) ||
      (distance >= static_cast<uint64_t>(keyFrames_.kmin) && 2 * changed >= all))
    area = canvas;
  area = EvenAligned(area, canvas.width, canvas.height);
  sinceKeyFrame_ = area.width == canvas.width && area.height == canvas.height ? 0 : distance;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Encoded frame;
    frame.timestampMs = timestampMs;
    frame.area = area;
    const bool queued = TryAllocate([&] {
      pending_.push_back(frame);
      jobs_.push_back({kept_, copy, area});
    });
    if (!queued) {
      if (pending_.size() + firstPending_ > kept_) pending_.pop_back();
      freeCopies_.push_back(copy);  // within its reserve
      failed_ = true;
      return;
    }
    copies_[static_cast<size_t>(copy)].users = 2;  // its encode, and the next comparison
    if (reference_ >= 0) Unuse(reference_);
    reference_ = copy;
    ++kept_;
    JoinReady();  // the frame before now has its end
    if (waiting_ < jobs_.size() && threads_.size() < maxWorkers_) StartWorker();
  }
  work_.notify_one();
}

void ChangedAreaEncoder::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    ++waiting_;
    work_.wait(hold, [&] { return !jobs_.empty() || closing_; });
    --waiting_;
    if (jobs_.empty()) return;  // closing, and nothing left
    const Job job = jobs_.front();
    jobs_.pop_front();
    const bool skip = failed_;
    hold.unlock();
    WebPData bytes;
    WebPDataInit(&bytes);
    const double start = TimerSeconds();
    const bool encoded = !skip && EncodeArea(job, bytes);
    const double seconds = TimerSeconds() - start;
    hold.lock();
    encodeSeconds_ += seconds;
    Unuse(job.copy);
    Encoded& frame = pending_[job.frame - firstPending_];
    frame.bytes = bytes;
    frame.done = true;
    if (!encoded) failed_ = true;
    JoinReady();
  }
}

bool ChangedAreaEncoder::EncodeArea(const Job& job, WebPData& bytes) {
  const FrameEncodeHook hook = encodeHook.load(std::memory_order_acquire);
  if (hook && !hook(job.frame)) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return false;
  // Lossy frames go straight to YUV: the encoder would convert them the same
  // way, but for sharp YUV and dithering, which only it does.
  const WebPConfig& config = *format_.config;
  const bool straightToYuv = !config.lossless && !config.use_sharp_yuv && (config.preprocessing & 6) == 0;
  picture.use_argb = straightToYuv ? 0 : format_.useArgb;
  picture.width = job.area.width;
  picture.height = job.area.height;
  const uint8_t* origin = copies_[static_cast<size_t>(job.copy)].pixels.data() +
                          static_cast<size_t>(job.area.y) * static_cast<size_t>(format_.stride) +
                          static_cast<size_t>(job.area.x) * static_cast<size_t>(format_.bytesPerPixel);
  if (!format_.import(&picture, origin, format_.stride)) {
    WebPPictureFree(&picture);
    return false;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = WebPEncode(format_.config, &picture) != 0;
  WebPPictureFree(&picture);
  if (!encoded) {
    WebPMemoryWriterClear(&writer);
    return false;
  }
  bytes.bytes = writer.mem;
  bytes.size = writer.size;
  return true;
}

void ChangedAreaEncoder::JoinReady() {
  while (!pending_.empty() && pending_.front().done) {
    Encoded& frame = pending_.front();
    int32_t end;
    if (pending_.size() >= 2)
      end = pending_[1].timestampMs;
    else if (closed_)
      end = closingMs_;
    else
      break;
    if (!failed_ && !PushFrame(frame, std::max(0, end - frame.timestampMs))) failed_ = true;
    WebPDataClear(&frame.bytes);
    pending_.pop_front();
    ++firstPending_;
  }
}

bool ChangedAreaEncoder::PushFrame(const Encoded& frame, int32_t durationMs) {
  WebPMuxFrameInfo info;
  std::memset(&info, 0, sizeof(info));
  info.bitstream = frame.bytes;
  info.x_offset = frame.area.x;
  info.y_offset = frame.area.y;
  info.duration = std::min(durationMs, kLongestDuration);
  info.id = WEBP_CHUNK_ANMF;
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  if (WebPMuxPushFrame(mux_, &info, 1) != WEBP_MUX_OK) return false;
  // A longer still goes on under transparent pixels blended over it.
  for (int32_t left = durationMs - info.duration; left > 0; left -= info.duration) {
    static const uint8_t kClear[4] = {0, 0, 0, 0};
    uint8_t* clear = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(kClear, 1, 1, 4, &clear);
    WebPMuxFrameInfo still;
    std::memset(&still, 0, sizeof(still));
    still.bitstream = {clear, size};
    still.duration = std::min(left, kLongestDuration);
    still.id = WEBP_CHUNK_ANMF;
    still.dispose_method = WEBP_MUX_DISPOSE_NONE;
    still.blend_method = WEBP_MUX_BLEND;
    const bool pushed = size > 0 && WebPMuxPushFrame(mux_, &still, 1) == WEBP_MUX_OK;
    WebPFree(clear);
    if (!pushed) return false;
    info.duration = still.duration;
  }
  return true;
}

void ChangedAreaEncoder::Close(int32_t closingMs) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  closingMs_ = closingMs;
  JoinReady();
  if (reference_ >= 0) Unuse(reference_);
  reference_ = -1;
}

AnimStep ChangedAreaEncoder::Assemble(int32_t loopCount) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!started_ || failed_ || kept_ == 0 || !pending_.empty()) return AnimStep::AssemblyFailed;
  WebPMuxAnimParams params;
  std::memset(&params, 0, sizeof(params));
  params.bgcolor = 0xFFFFFFFFu;
  // Above 65535 the mux refuses the count, and the animation encoder's 0 would stay.
  params.loop_count = loopCount < 0 || loopCount > 65535 ? 0 : loopCount;
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxSetCanvasSize(mux_, format_.width, format_.rows) != WEBP_MUX_OK ||
      WebPMuxSetAnimationParams(mux_, &params) != WEBP_MUX_OK || WebPMuxAssemble(mux_, &assembled) != WEBP_MUX_OK) {
    WebPDataClear(&assembled);
    return AnimStep::AssemblyFailed;
  }
  WebPMuxDelete(mux_);
  mux_ = nullptr;
  return pipeline_.AdoptAssembled(assembled);
}

int32_t ChangedAreaEncoder::dropped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

double ChangedAreaEncoder::encodeSeconds() const {
  std::lock_guard<std::mutex> hold(lock_);
  return encodeSeconds_;
}

}  // namespace kestrin

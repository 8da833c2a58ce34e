/*
 * Receives video from a PipeWire node and keeps the newest frame as a packed copy for a reader on
 * another thread. OpenVideoStream makes the stream object, whose Open starts PipeWire's loop
 * thread, connects, and waits until a format is agreed, the stream ends or the time runs out.
 * After that the callbacks do the work on the loop thread: a format change is recorded, and a
 * usable buffer is copied into frame_ under frameMutex_. New frames and the end of the stream are
 * announced through the same eventfd, so a woken reader has to check Ended() as well.
 */
#include "screencast/pipewire_stream.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace platform_screencast {
namespace {

// Bounds both the sizes offered and the size accepted, so a packed frame takes at most 16384 *
// 16384 * 4 bytes, 1 GiB, and a row's byte count fits an int.
constexpr int kMaxSide = 16384;

std::once_flag pipeWireStarted;

// On false, `layout` is left unset, so a caller must not read it then.
bool LayoutOf(spa_video_format format, VideoLayout& layout) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx: layout = VideoLayout::kBgrx; return true;
    case SPA_VIDEO_FORMAT_BGRA: layout = VideoLayout::kBgra; return true;
    case SPA_VIDEO_FORMAT_RGBx: layout = VideoLayout::kRgbx; return true;
    case SPA_VIDEO_FORMAT_RGBA: layout = VideoLayout::kRgba; return true;
    default: return false;
  }
}

// The formats we take: the four layouts, any size, any rate (60 preferred).
const spa_pod* EnumFormat(spa_pod_builder& b) {
  spa_pod_frame object, choice;
  spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_prop(&b, SPA_FORMAT_mediaType, 0);
  spa_pod_builder_id(&b, SPA_MEDIA_TYPE_video);
  spa_pod_builder_prop(&b, SPA_FORMAT_mediaSubtype, 0);
  spa_pod_builder_id(&b, SPA_MEDIA_SUBTYPE_raw);
  spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
  spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
  // The first value of an Enum choice is the default and the alternatives follow it, which is why
  // BGRx is added here and again in the loop.
  spa_pod_builder_id(&b, SPA_VIDEO_FORMAT_BGRx);
  for (spa_video_format format : {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                  SPA_VIDEO_FORMAT_RGBA})
    spa_pod_builder_id(&b, format);
  spa_pod_builder_pop(&b, &choice);
  spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
  spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
  // A Range choice is read by position: default, minimum, maximum.
  spa_pod_builder_rectangle(&b, 1920, 1080);
  spa_pod_builder_rectangle(&b, 1, 1);
  spa_pod_builder_rectangle(&b, kMaxSide, kMaxSide);
  spa_pod_builder_pop(&b, &choice);
  spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
  spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
  spa_pod_builder_fraction(&b, 60, 1);
  // A minimum of 0/1 also admits sources of variable rate; OnParamChanged then takes their maximum
  // rate instead.
  spa_pod_builder_fraction(&b, 0, 1);
  spa_pod_builder_fraction(&b, 1000, 1);
  spa_pod_builder_pop(&b, &choice);
  // The result points into the builder's buffer, so that buffer must outlive every use of it.
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// Buffers in memory only: no DMA-BUF, which would need a GPU to read.
const spa_pod* MemoryBuffers(spa_pod_builder& b) {
  spa_pod_frame object, choice;
  spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
  spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
  spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Flags, 0);
  // One bit for each data type allowed, not the type numbers themselves.
  spa_pod_builder_int(&b, (1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd));
  spa_pod_builder_pop(&b, &choice);
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// Open and the destructor run on the caller's thread, the callbacks on the loop thread. What they
// share is atomic, held under frameMutex_, or touched under the loop lock. The listeners hold this
// object's address, so it must stay where it was made.
class PipeWireStream final : public VideoStream {
 public:
  ~PipeWireStream() override;
  StreamResult Open(int descriptor, uint32_t node, int timeoutMs);

  int EventDescriptor() const override { return event_; }
  // One read sets the eventfd's counter back to zero, however many signals had piled up, and
  // returns at once when there were none. Acknowledge before taking the frame: done afterwards, it
  // could swallow the signal of a frame that came in between.
  void Acknowledge() override {
    uint64_t count;
    [[maybe_unused]] ssize_t got = read(event_, &count, sizeof count);
  }
  bool Ended() const override { return ended_.load(); }
  double FrameRate() const override { return rate_.load(); }

 private:
  static void OnCoreError(void* data, uint32_t id, int seq, int res, const char* message);
  static void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param);
  static void OnProcess(void* data);

  void Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(event_, &one, sizeof one);
  }
  // Sets the flag before waking anyone, so that both the eventfd's reader and an Open still
  // waiting on the loop find it set.
  void End() {
    ended_ = true;
    Signal();
    pw_thread_loop_signal(loop_, false);
  }
  void Keep(const spa_buffer& buffer);

  int event_ = -1;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook coreListener_{};
  spa_hook streamListener_{};
  // The listeners keep pointers to these two tables, so they are members and not locals of Open.
  pw_core_events coreEvents_{};
  pw_stream_events streamEvents_{};
  std::atomic<bool> ended_{false};
  std::atomic<bool> formatted_{false};
  std::atomic<bool> refused_{false};  // negotiation failed
  // Frames per second; 0 until a format is agreed, or when the format names no rate.
  std::atomic<double> rate_{0.0};
  // The agreed format: written and read on PipeWire's thread only.
  VideoLayout layout_ = VideoLayout::kBgrx;
  int width_ = 0;
  int height_ = 0;
};

// Undoes an Open that stopped at any step, hence the checks. The stream and core go under the loop
// lock, so no callback runs meanwhile. The lock must be released before the stop, which waits for
// the loop thread to finish. The eventfd goes last, because disconnecting can still lead to End(),
// which writes to it.
PipeWireStream::~PipeWireStream() {
  if (loop_) {
    pw_thread_loop_lock(loop_);
    if (stream_) {
      pw_stream_disconnect(stream_);
      pw_stream_destroy(stream_);
    }
    if (core_) {
      spa_hook_remove(&coreListener_);
      pw_core_disconnect(core_);
    }
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
  }
  if (event_ >= 0) close(event_);
}

StreamResult PipeWireStream::Open(int descriptor, uint32_t node, int timeoutMs) {
  std::call_once(pipeWireStarted, [] { pw_init(nullptr, nullptr); });
  event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event_ < 0) return StreamResult::kFailed;
  loop_ = pw_thread_loop_new("kestrin-cast", nullptr);
  if (!loop_) return StreamResult::kFailed;
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (!context_ || pw_thread_loop_start(loop_) < 0) return StreamResult::kFailed;

  // The loop thread is running by now, so the core and stream are touched only under its lock.
  // Callbacks set off by the connect cannot run until the wait below releases it.
  pw_thread_loop_lock(loop_);
  StreamResult result = StreamResult::kFailed;
  // The core takes the descriptor it is given for its own.
  const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  core_ = own >= 0 ? pw_context_connect_fd(context_, own, nullptr, 0) : nullptr;
  if (core_) {
    coreEvents_.version = PW_VERSION_CORE_EVENTS;
    coreEvents_.error = &PipeWireStream::OnCoreError;
    pw_core_add_listener(core_, &coreListener_, &coreEvents_, this);
    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr);
    stream_ = properties ? pw_stream_new(core_, "kestrin screen capture", properties) : nullptr;
  } else if (own >= 0) {
    close(own);
  }
  if (stream_) {
    streamEvents_.version = PW_VERSION_STREAM_EVENTS;
    streamEvents_.state_changed = &PipeWireStream::OnStateChanged;
    streamEvents_.param_changed = &PipeWireStream::OnParamChanged;
    streamEvents_.process = &PipeWireStream::OnProcess;
    pw_stream_add_listener(stream_, &streamListener_, &streamEvents_, this);
    uint8_t space[1024];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod* params[] = {EnumFormat(builder)};
    // MAP_BUFFERS has MemFd buffers mapped into this process; without it Keep would find no data
    // pointer in them.
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1) == 0) {
      timespec deadline;
      // One absolute deadline for the whole wait, so that a wake without a result does not start
      // the time again.
      pw_thread_loop_get_time(loop_, &deadline, int64_t{timeoutMs} * SPA_NSEC_PER_MSEC);
      result = StreamResult::kTimedOut;
      while (!formatted_ && !ended_)
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) break;
      // The flags are checked even after a timeout, so a format agreed just at the deadline still
      // counts. An end outweighs a format.
      if (formatted_ && !ended_)
        result = StreamResult::kStreaming;
      else if (ended_)
        result = refused_ ? StreamResult::kNoFormat : StreamResult::kEnded;
    }
  }
  pw_thread_loop_unlock(loop_);
  return result;
}

void PipeWireStream::OnCoreError(void* data, uint32_t id, int, int, const char*) {
  auto* self = static_cast<PipeWireStream*>(data);
  // Errors that name another object are passed over. refused_ stays unset, so an Open still
  // waiting reports kEnded, not kNoFormat.
  if (id == PW_ID_CORE) self->End();
}

void PipeWireStream::OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto* self = static_cast<PipeWireStream*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    // An error before any format is a negotiation that found none.
    if (!self->formatted_) self->refused_ = true;
    self->End();
  } else if (state == PW_STREAM_STATE_UNCONNECTED) {
    self->End();
  }
}

void PipeWireStream::OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* self = static_cast<PipeWireStream*>(data);
  // A null param means the format was cleared; the last one stays in force until another arrives.
  if (id != SPA_PARAM_Format || !param) return;
  uint32_t mediaType = 0, mediaSubtype = 0;
  spa_video_info_raw info{};
  VideoLayout layout;
  // The order matters: `info` and `layout` are looked at only after the parse that fills them has
  // succeeded.
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0 ||
      !LayoutOf(info.format, layout) || info.size.width < 1 || info.size.height < 1 ||
      info.size.width > kMaxSide || info.size.height > kMaxSide) {
    self->refused_ = true;
    self->End();
    return;
  }
  self->layout_ = layout;
  self->width_ = static_cast<int>(info.size.width);
  self->height_ = static_cast<int>(info.size.height);
  // A variable-rate source gives 0/1 here and its limit in max_framerate: 0/1 with a maximum of
  // 60/1 is reported as 60.0.
  const spa_fraction rate = info.framerate.num ? info.framerate : info.max_framerate;
  self->rate_ = rate.denom ? static_cast<double>(rate.num) / rate.denom : 0.0;
  uint8_t space[256];
  spa_pod_builder builder;
  spa_pod_builder_init(&builder, space, sizeof space);
  const spa_pod* params[] = {MemoryBuffers(builder)};
  pw_stream_update_params(self->stream_, params, 1);
  self->formatted_ = true;
  pw_thread_loop_signal(self->loop_, false);
}

// With buffers A, B and C waiting, A goes back when B is taken, B when C is, and C after it was
// copied. Each one dequeued must be queued again, or the producer runs out of buffers.
void PipeWireStream::OnProcess(void* data) {
  auto* self = static_cast<PipeWireStream*>(data);
  // Only the newest buffer counts; older ones go straight back.
  pw_buffer* newest = nullptr;
  while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream_)) {
    if (newest) pw_stream_queue_buffer(self->stream_, newest);
    newest = next;
  }
  if (!newest) return;
  if (newest->buffer) self->Keep(*newest->buffer);
  pw_stream_queue_buffer(self->stream_, newest);
}

void PipeWireStream::Keep(const spa_buffer& buffer) {
  if (buffer.n_datas < 1 || !buffer.datas) return;
  const spa_data& plane = buffer.datas[0];
  // Unmapped memory (a DMA-BUF) is not read; nor is a frame the producer marked.
  if (!plane.data || !plane.chunk || (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) || plane.chunk->size == 0) return;
  const int64_t row = int64_t{width_} * 4;
  // A stride of 0 is taken as rows without padding; a negative one fails the next check.
  const int64_t stride = plane.chunk->stride ? plane.chunk->stride : row;
  const int64_t offset = plane.chunk->offset;
  // The last row needs only its pixels, not its padding: 1920 x 1080 with a stride of 7936 and
  // offset 0 needs 7936 * 1079 + 7680 = 8570624 bytes. The 64-bit operands keep the products from
  // overflowing.
  if (stride < row || offset + stride * (height_ - 1) + row > int64_t{plane.maxsize}) return;
  const auto* first = static_cast<const uint8_t*>(plane.data) + offset;
  std::lock_guard<std::mutex> lock(frameMutex_);
  try {
    // Allocation comes before the other fields change, and its exception must not escape into
    // PipeWire's C code. On failure the frame is dropped without a signal.
    frame_.bytes.resize(static_cast<size_t>(row) * static_cast<size_t>(height_));
  } catch (const std::bad_alloc&) {
    return;
  }
  // Copying by rows leaves the producer's padding behind, so the kept stride is exactly `row`.
  for (int y = 0; y < height_; ++y)
    std::memcpy(frame_.bytes.data() + row * y, first + stride * y, static_cast<size_t>(row));
  frame_.layout = layout_;
  frame_.width = width_;
  frame_.height = height_;
  frame_.stride = static_cast<int>(row);
  // Rises only for a frame that was kept; a rejected buffer neither changes it nor wakes the
  // reader.
  ++frame_.sequence;
  Signal();
}

}  // namespace

// Any stream passed in is closed first, and `stream` stays null unless the result is kStreaming.
// On other results the partly opened object is destroyed on return, which releases what Open had
// acquired.
StreamResult OpenVideoStream(int descriptor, uint32_t node, int timeoutMs, std::unique_ptr<VideoStream>& stream) {
  stream.reset();
  auto opened = std::unique_ptr<PipeWireStream>(new (std::nothrow) PipeWireStream);
  if (!opened) return StreamResult::kFailed;
  const StreamResult result = opened->Open(descriptor, node, timeoutMs);
  if (result == StreamResult::kStreaming) stream = std::move(opened);
  return result;
}

}  // namespace platform_screencast

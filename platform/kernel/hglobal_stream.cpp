/*
 * Implements a growable byte stream over a global memory block. Each stream object holds just its
 * own position and COM reference count; the block handle, logical size and ownership flag sit in
 * one counted record that clones share, so a write through one is seen by the others. Growth
 * happens before the block is locked for a copy, since reallocating can move the bytes. Only the
 * reference counts are atomic, so calls on streams that share a block must not overlap.
 */
#include "kernel/hglobal_stream.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/memory.h"

namespace {

constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidSequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
constexpr GUID kIidStream = {0x0000000c, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Answered only by our own streams, so GetHGlobalFromStream can tell them from a caller's.
constexpr GUID kIidHGlobalStream = {0x5f1c7a52, 0x93d4, 0x4e6b, {0x8a, 0x10, 0x2c, 0x61, 0x7e, 0x0b, 0xd3, 0x49}};
constexpr DWORD kStgTypeStream = 2;

// The memory block and its logical size, shared by a stream and its clones;
// the block may be larger than the stream (writes grow it geometrically).
struct SharedBlock {
  // Counts streams, not COM references: the first stream starts with this one, Clone adds one, and
  // a stream's last Release gives one back.
  std::atomic<ULONG> refs{1};
  HGLOBAL global = nullptr;
  bool deleteOnRelease = false;
  // The stream's own calls keep this at or below GlobalSize(global) and the bytes between the two
  // zero: growth zero-fills and SetSize clears what it cuts off. A write after seeking past the
  // end relies on that for its gap.
  ULONGLONG size = 0;

  void AddRef() { refs.fetch_add(1); }
  void Release() {
    if (refs.fetch_sub(1) != 1) return;
    if (deleteOnRelease) GlobalFree(global);
    delete this;
  }
  // Makes room for `needed` bytes; new bytes between the old and new size are zero.
  bool Reserve(ULONGLONG needed) {
    SIZE_T capacity = GlobalSize(global);
    if (needed <= capacity) return true;
    // Doubling keeps a run of small writes from reallocating each time: at capacity 100, needing
    // 120 gives 200, while needing 500 gives 500. An empty block, or one of 2^40 bytes and more,
    // grows to just what is needed.
    ULONGLONG grown = capacity < (1ull << 40) ? capacity * 2 : capacity;
    if (grown < needed) grown = needed;
    if (GlobalReAlloc(global, grown, GMEM_MOVEABLE | GMEM_ZEROINIT)) return true;
    // The doubled size may fail where the exact one still fits. The handle stays the same either
    // way, so `global` needs no update.
    return GlobalReAlloc(global, needed, GMEM_MOVEABLE | GMEM_ZEROINIT) != nullptr;
  }
};

class HGlobalStream final : public IStream {
 public:
  explicit HGlobalStream(SharedBlock* block) : block_(block) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == kIidUnknown || riid == kIidSequentialStream || riid == kIidStream) {
      AddRef();
      *object = static_cast<IStream*>(this);
      return S_OK;
    }
    if (riid == kIidHGlobalStream) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
      // Each stream holds one reference on the block, so clones keep it alive after this stream
      // goes.
      block_->Release();
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDFUNCTION;
    // Seek may leave the position past the end, which counts as nothing available instead of
    // wrapping below zero. With size 10, position 8 and count 5, two bytes are copied and S_FALSE
    // reports the short read.
    ULONGLONG available = position_ < block_->size ? block_->size - position_ : 0;
    ULONG n = available < count ? static_cast<ULONG>(available) : count;
    if (n) {
      auto* data = static_cast<const uint8_t*>(GlobalLock(block_->global));
      if (!data) return E_FAIL;
      std::memcpy(buffer, data + position_, n);
      GlobalUnlock(block_->global);
      position_ += n;
    }
    if (read) *read = n;
    return n < count ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    // Returns before any growth, so an empty write past the end doesn't extend the stream.
    if (count == 0) return S_OK;
    if (!buffer) return STG_E_INVALIDFUNCTION;
    ULONGLONG end = position_ + count;
    if (!block_->Reserve(end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<uint8_t*>(GlobalLock(block_->global));
    if (!data) return E_FAIL;
    std::memcpy(data + position_, buffer, count);
    GlobalUnlock(block_->global);
    position_ = end;
    if (end > block_->size) block_->size = end;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(block_->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target;
    // With size 10, an offset of -3 from the end gives 7, while -11 is refused and leaves
    // position_ untouched. A target past the end is accepted; the block grows only when something
    // is written there.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override {
    if (newSize.QuadPart > block_->size) {
      if (!block_->Reserve(newSize.QuadPart)) return STG_E_MEDIUMFULL;
    } else if (newSize.QuadPart < block_->size) {
      // Bytes past the new end read as zero if the stream grows again.
      auto* data = static_cast<uint8_t*>(GlobalLock(block_->global));
      if (!data) return E_FAIL;
      std::memset(data + newSize.QuadPart, 0, block_->size - newSize.QuadPart);
      GlobalUnlock(block_->global);
    }
    // Shrinking keeps the block's capacity for later writes, and position_ stays put even if it is
    // now past the end.
    block_->size = newSize.QuadPart;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!target) return STG_E_INVALIDFUNCTION;
    ULONGLONG available = position_ < block_->size ? block_->size - position_ : 0;
    // Fixed before the loop, so copying into a clone of this stream, whose writes can enlarge the
    // shared size, still ends. 150000 bytes go as 65536, 65536 and 18928.
    ULONGLONG n = available < count.QuadPart ? available : count.QuadPart;
    ULONGLONG done = 0;
    uint8_t chunk[65536];
    HRESULT hr = S_OK;
    while (done < n) {
      ULONG piece = static_cast<ULONG>(n - done < sizeof(chunk) ? n - done : sizeof(chunk));
      ULONG got = 0;
      hr = Read(chunk, piece, &got);
      if (FAILED(hr)) break;
      if (read) read->QuadPart += got;
      ULONG put = 0;
      hr = target->Write(chunk, got, &put);
      if (written) written->QuadPart += put;
      if (FAILED(hr)) break;
      done += got;
      if (got < piece) break;
    }
    // A copy cut short by the end of the stream is still S_OK; it shows only in the counts.
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDFUNCTION;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = kStgTypeStream;
    stat->cbSize.QuadPart = block_->size;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    auto* copy = new (std::nothrow) HGlobalStream(block_);
    if (!copy) return E_OUTOFMEMORY;
    // Counted only once the copy exists, so a failed allocation leaves the block's count as it
    // was. The copy starts at this position and then moves on its own.
    block_->AddRef();
    copy->position_ = position_;
    *clone = copy;
    return S_OK;
  }

  HGLOBAL global() const { return block_->global; }

 private:
  ~HGlobalStream() = default;

  std::atomic<ULONG> refs_{1};
  SharedBlock* block_;
  ULONGLONG position_ = 0;
};

}  // namespace

PLATFORM_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  bool ownBlock = global == nullptr;
  if (ownBlock) {
    global = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!global) return E_OUTOFMEMORY;
  } else if (!GlobalLock(global)) {
    return E_INVALIDARG;  // not a global block
  } else {
    GlobalUnlock(global);
  }
  auto* block = new (std::nothrow) SharedBlock;
  if (!block) {
    if (ownBlock) GlobalFree(global);
    return E_OUTOFMEMORY;
  }
  block->global = global;
  block->deleteOnRelease = deleteOnRelease != FALSE;
  // A caller's block counts as full of data: 100 bytes give a 100-byte stream, and writes from the
  // start overwrite it.
  block->size = ownBlock ? 0 : GlobalSize(global);
  auto* created = new (std::nothrow) HGlobalStream(block);
  if (!created) {
    block->deleteOnRelease = ownBlock;  // never free a caller's block on failure
    block->Release();
    return E_OUTOFMEMORY;
  }
  *stream = created;
  return S_OK;
}

PLATFORM_API HRESULT WINAPI GetHGlobalFromStream(IStream* stream, HGLOBAL* global) {
  if (!global) return E_INVALIDARG;
  *global = nullptr;
  if (!stream) return E_INVALIDARG;
  void* ours = nullptr;
  if (FAILED(stream->QueryInterface(kIidHGlobalStream, &ours)) || !ours) return E_INVALIDARG;
  *global = static_cast<HGlobalStream*>(ours)->global();
  // Gives back the reference from QueryInterface. The returned handle carries none, and its
  // GlobalSize can exceed the stream's size, which Stat reports.
  static_cast<HGlobalStream*>(ours)->Release();
  return S_OK;
}

// GDI+ sessions and the table of live objects. Starts nest; objects are usable
// while any session runs and are released when the last one ends.
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "gdiplus/gdiplus_objects.h"

namespace gdiplus_impl {
namespace {

// Constant-initialised and trivially destroyed: usable from other modules'
// destructors at exit, and nothing to free at unload.
std::mutex libraryLock;

struct LibraryState {
  std::unordered_set<ULONG_PTR> tokens;  // sessions that have started and not ended
  ULONG_PTR nextToken = 1;
  std::unordered_map<const void*, std::unique_ptr<Object>> objects;
};
// Made by the first session start and freed when the library is unloaded (or
// the process ends), after every module that links it has run its own
// clean-up. Only touched with libraryLock held; everything but a start finds
// it made whenever a session runs.
LibraryState* libraryState = nullptr;

LibraryState& State() { return *libraryState; }

// Objects a program never disposed go with the table: they are unreachable
// once the library is gone.
__attribute__((destructor)) void FreeLibraryState() {
  std::lock_guard<std::mutex> hold(libraryLock);
  delete libraryState;
  libraryState = nullptr;
}

std::atomic<uint64_t> nextSerial{1};

GpStatus WINAPI NotificationHook(ULONG_PTR* token) {
  if (token) *token = 0;
  return Ok;
}
void WINAPI NotificationUnhook(ULONG_PTR) {}

}  // namespace

Object::Object(ObjectKind k) : kind(k), serial(nextSerial.fetch_add(1)) {}

CallGuard::CallGuard() : hold_(libraryLock) {}
CallGuard::~CallGuard() = default;

bool CallGuard::running() const { return libraryState && !libraryState->tokens.empty(); }

ImageObject* CallGuard::Image(const void* handle) const {
  if (!handle || !running()) return nullptr;
  auto it = State().objects.find(handle);
  if (it == State().objects.end() || it->second->kind != ObjectKind::Image) return nullptr;
  return static_cast<ImageObject*>(it->second.get());
}

GraphicsObject* CallGuard::Graphics(const void* handle) const {
  if (!handle || !running()) return nullptr;
  auto it = State().objects.find(handle);
  if (it == State().objects.end() || it->second->kind != ObjectKind::Graphics) return nullptr;
  return static_cast<GraphicsObject*>(it->second.get());
}

// Should the entry not be had, the object goes when `object` does.
void CallGuard::Insert(std::unique_ptr<Object> object) {
  const void* handle = object.get();
  State().objects.emplace(handle, std::move(object));
}

void CallGuard::Dispose(Object* object) { State().objects.erase(object); }

}  // namespace gdiplus_impl

using gdiplus_impl::State;

PLATFORM_API GpStatus WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                            GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
  // Without a background thread the caller drives notifications, and must be
  // given the hooks to do it.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  ULONG_PTR issued = 0;
  try {
    gdiplus_impl::CallGuard guard;
    if (!gdiplus_impl::libraryState) gdiplus_impl::libraryState = new gdiplus_impl::LibraryState;
    issued = State().nextToken++;
    State().tokens.insert(issued);
  } catch (const std::bad_alloc&) {  // no session runs yet, so FlatCall does not apply
    return OutOfMemory;
  }
  if (output) {
    output->NotificationHook = reinterpret_cast<void*>(&gdiplus_impl::NotificationHook);
    output->NotificationUnhook = reinterpret_cast<void*>(&gdiplus_impl::NotificationUnhook);
  }
  *token = issued;
  return Ok;
}

PLATFORM_API void WINAPI GdiplusShutdown(ULONG_PTR token) {
  gdiplus_impl::CallGuard guard;
  // A token that was never issued, or has ended already, ends nothing: one
  // caller's extra shutdown must not end another caller's session.
  if (!guard.running() || State().tokens.erase(token) == 0 || !State().tokens.empty()) return;
  // The last session has ended: every object it held goes with it. Their
  // handles are no longer in the table, so later calls on them fail cleanly.
  State().objects.clear();
}

// Not part of GDI+: lets a caller, or its tests, see that it released what it
// made. Works with or without a running session.
PLATFORM_API void WINAPI GdiplusDiagnosticCounts(UINT* sessions, UINT* objects) {
  gdiplus_impl::CallGuard guard;
  const gdiplus_impl::LibraryState* state = gdiplus_impl::libraryState;
  if (sessions) *sessions = state ? static_cast<UINT>(state->tokens.size()) : 0;
  if (objects) *objects = state ? static_cast<UINT>(state->objects.size()) : 0;
}

// Threads as kernel objects. A thread and its handle share one record: the
// thread marks it finished as the last thing it does, and waiters wait on
// that. The thread is joined by the first wait that sees it finished (or
// when the handle goes after it finished), and detached when its handle goes
// while it still runs, so no thread is left unjoined or joined twice.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "kernel/handles.h"
#include "kernel/threads.h"

using namespace platform::detail;

namespace {

struct ThreadRun {
  ThreadRun(LPTHREAD_START_ROUTINE routine, LPVOID argument) : start(routine), parameter(argument) {}
  const LPTHREAD_START_ROUTINE start;
  const LPVOID parameter;
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;  // under lock
};

void* RunThread(void* argument) {
  // The thread's own reference: the record outlives a handle closed early.
  std::shared_ptr<ThreadRun> run = std::move(*static_cast<std::shared_ptr<ThreadRun>*>(argument));
  delete static_cast<std::shared_ptr<ThreadRun>*>(argument);
  run->start(run->parameter);
  {
    std::lock_guard<std::mutex> hold(run->lock);
    run->finished = true;
  }
  run->ended.notify_all();
  return nullptr;
}

class ThreadObject final : public KernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadRun> run) : KernelObject(HandleKind::Thread), run_(std::move(run)) {}

  ~ThreadObject() override {
    std::lock_guard<std::mutex> hold(run_->lock);
    if (joined_) return;
    // A thread that is still running (also one closing its own last handle)
    // runs on by itself.
    if (run_->finished)
      pthread_join(thread_, nullptr);
    else
      pthread_detach(thread_);
  }

  // False (with the last error set) when no thread could be started; a
  // wait on it then returns at once.
  bool Start(SIZE_T stackSize) {
    std::lock_guard<std::mutex> hold(run_->lock);
    pthread_attr_t attributes;
    bool ok = pthread_attr_init(&attributes) == 0;
    if (ok) {
      ok = stackSize == 0 || pthread_attr_setstacksize(&attributes, StackBytes(stackSize)) == 0;
      auto* reference = ok ? new (std::nothrow) std::shared_ptr<ThreadRun>(run_) : nullptr;
      ok = reference && pthread_create(&thread_, &attributes, &RunThread, reference) == 0;
      if (!ok) delete reference;
      pthread_attr_destroy(&attributes);
    }
    if (!ok) {
      run_->finished = joined_ = true;
      lastError = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    return true;
  }

  bool Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> hold(run_->lock);
    auto finished = [this] { return run_->finished; };
    if (milliseconds == INFINITE)
      run_->ended.wait(hold, finished);
    else if (!run_->ended.wait_for(hold, std::chrono::milliseconds(milliseconds), finished))
      return false;
    if (!joined_) {
      pthread_join(thread_, nullptr);
      joined_ = true;
    }
    return true;
  }

 private:
  // The platform rounds a requested stack up; pthreads needs at least its minimum.
  static size_t StackBytes(SIZE_T requested) {
    const size_t page = 4096;
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    const size_t bytes = requested < minimum ? minimum : static_cast<size_t>(requested);
    return (bytes + page - 1) / page * page;
  }

  const std::shared_ptr<ThreadRun> run_;
  pthread_t thread_{};
  bool joined_ = false;  // under run_->lock; also set when no thread started
};

std::atomic<DWORD> nextThreadId{1};

}  // namespace

PLATFORM_API HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                        LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (!start || flags != 0) {
    lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  std::shared_ptr<ThreadRun> run = MakeObject<ThreadRun>(start, parameter);
  if (!run) return nullptr;
  std::shared_ptr<ThreadObject> thread = MakeObject<ThreadObject>(run);
  if (!thread) return nullptr;
  // In the table before the thread starts: when no entry can be had, no
  // thread has run.
  HANDLE handle = InsertHandle(thread);
  if (!handle) return nullptr;
  if (!thread->Start(stackSize)) {
    TakeHandle(handle, [](HandleKind kind) { return kind == HandleKind::Thread; });
    return nullptr;
  }
  if (threadId) *threadId = nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return handle;
}

PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  std::shared_ptr<ThreadObject> thread = FindHandleAs<ThreadObject>(object, HandleKind::Thread);
  if (!thread) {
    lastError = ERROR_INVALID_HANDLE;
    return WAIT_FAILED;
  }
  return thread->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

namespace {
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(~uintptr_t{0});
}  // namespace

PLATFORM_API HANDLE WINAPI GetCurrentProcess(void) { return kCurrentProcess; }

PLATFORM_API BOOL WINAPI GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  if (process != kCurrentProcess || !processMask || !systemMask) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  DWORD_PTR mine = 0, all = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) mine |= DWORD_PTR{1} << cpu;
    if (cpu < online) all |= DWORD_PTR{1} << cpu;
  }
  *processMask = mine;
  *systemMask = all | mine;
  return TRUE;
}

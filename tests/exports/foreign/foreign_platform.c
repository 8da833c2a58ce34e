/* A library of another project that defines two of the platform's names for
   itself, as a compatibility layer or another port would: plain names, no
   symbol versions, default visibility. Its CreateThread hands out handles of
   its own kind; its Sleep records the time asked for instead of sleeping. */
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

/* The build hides what is not marked; this library exports everything it defines. */
#define FOREIGN_EXPORT __attribute__((visibility("default")))

typedef uint32_t (*ForeignStart)(void* parameter);

typedef struct ForeignThread {
  pthread_t thread;
  ForeignStart start;
  void* parameter;
} ForeignThread;

static int threadsStarted;
static unsigned sleptMs;

static void* RunForeignThread(void* record) {
  ForeignThread* thread = (ForeignThread*)record;
  thread->start(thread->parameter);
  return NULL;
}

FOREIGN_EXPORT void* CreateThread(void* security, size_t stackSize, ForeignStart start, void* parameter, uint32_t flags,
                   uint32_t* threadId) {
  (void)security;
  (void)stackSize;
  (void)flags;
  ForeignThread* thread = (ForeignThread*)malloc(sizeof *thread);
  if (!thread) return NULL;
  thread->start = start;
  thread->parameter = parameter;
  if (pthread_create(&thread->thread, NULL, RunForeignThread, thread) != 0) {
    free(thread);
    return NULL;
  }
  if (threadId) *threadId = (uint32_t)__atomic_add_fetch(&threadsStarted, 1, __ATOMIC_SEQ_CST);
  else __atomic_add_fetch(&threadsStarted, 1, __ATOMIC_SEQ_CST);
  return thread;
}

FOREIGN_EXPORT void Sleep(uint32_t milliseconds) { __atomic_add_fetch(&sleptMs, milliseconds, __ATOMIC_SEQ_CST); }

FOREIGN_EXPORT int ForeignJoin(void* handle) {
  ForeignThread* thread = (ForeignThread*)handle;
  const int joined = pthread_join(thread->thread, NULL) == 0;
  free(thread);
  return joined;
}

FOREIGN_EXPORT int ForeignThreadsStarted(void) { return __atomic_load_n(&threadsStarted, __ATOMIC_SEQ_CST); }
FOREIGN_EXPORT unsigned ForeignSleptMs(void) { return __atomic_load_n(&sleptMs, __ATOMIC_SEQ_CST); }

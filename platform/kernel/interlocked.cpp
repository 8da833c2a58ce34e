#include <atomic>

#include "kernel/threads.h"

PLATFORM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  // The platform's callers hand a plain (volatile) LONG; every access to it
  // goes through calls like this one, so an atomic view of it is enough.
  std::atomic_ref<LONG> value(const_cast<LONG&>(*destination));
  value.compare_exchange_strong(comparand, exchange, std::memory_order_seq_cst);
  return comparand;
}

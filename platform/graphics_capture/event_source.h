// Handlers registered on an event, with the platform's tokens. Raising calls
// each handler on the raising thread, without the registration lock held, so
// that a handler may register, unregister or call back into its sender.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "graphics_capture/graphics_capture.h"

namespace graphics_capture {

template <class Handler>
class EventSource {
 public:
  HRESULT Add(Handler handler, EventRegistrationToken* token) {
    if (!token || !handler) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      handlers_.emplace_back(next_, std::move(handler));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    token->value = next_++;
    return S_OK;
  }

  HRESULT Remove(EventRegistrationToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }

  template <class Sender>
  void Raise(Sender* sender) {
    std::vector<std::pair<int64_t, Handler>> handlers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      try {
        handlers = handlers_;
      } catch (const std::bad_alloc&) {
        return;  // this event is lost, as any other allocation failure loses a frame
      }
    }
    for (auto& entry : handlers) entry.second(sender, nullptr);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int64_t, Handler>> handlers_;
  int64_t next_ = 1;
};

}  // namespace graphics_capture

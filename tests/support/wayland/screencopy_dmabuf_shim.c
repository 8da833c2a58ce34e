/* Test-only, preloaded into the wlroots portal backend alone: the headless
   compositor on the pixman renderer announces its screencopy frames in a
   shared-memory format only, and that backend starts no cast unless it also
   hears of a DMA-BUF format. This announces the same format as a DMA-BUF one
   after each "buffer" event. No DMA-BUF modifier is offered, so the stream
   still carries memory buffers. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

/* zwlr_screencopy_frame_v1's events, in the protocol's order. */
struct frame_listener {
  void (*buffer)(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
  void (*flags)(void* data, void* frame, uint32_t flags);
  void (*ready)(void* data, void* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec);
  void (*failed)(void* data, void* frame);
  void (*damage)(void* data, void* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void (*linux_dmabuf)(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height);
  void (*buffer_done)(void* data, void* frame);
};

static const struct frame_listener* original;
static struct frame_listener wrapped;

/* wl_shm's two format codes that are no DRM fourcc. */
static uint32_t drm_format(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241u; /* ARGB8888: 'AR24' */
  if (shm_format == 1) return 0x34325258u; /* XRGB8888: 'XR24' */
  return shm_format;
}

static void on_buffer(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
  original->buffer(data, frame, format, width, height, stride);
  if (original->linux_dmabuf) original->linux_dmabuf(data, frame, drm_format(format), width, height);
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  static int (*next)(struct wl_proxy*, void (**)(void), void*);
  if (!next) next = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  const char* name = wl_proxy_get_class(proxy);
  if (name && strcmp(name, "zwlr_screencopy_frame_v1") == 0) {
    const struct frame_listener* given = (const struct frame_listener*)implementation;
    if (!original) {
      original = given;
      wrapped = *given;
      wrapped.buffer = on_buffer;
    }
    if (given == original) return next(proxy, (void (**)(void))&wrapped, data);
  }
  return next(proxy, implementation, data);
}

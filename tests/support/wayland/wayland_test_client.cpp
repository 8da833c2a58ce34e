// A native Wayland client of the tests' own: one fullscreen xdg-shell window
// filled with one colour through wl_shm, changed on command.
//
// Standard input, one command a line:
//   fill RRGGBB     the whole window in that colour; answers "shown RRGGBB T"
//                   once the compositor has presented it, T the moment of
//                   the commit (CLOCK_MONOTONIC, nanoseconds)
//   animate N       N frames, one per frame callback (the output's rate),
//                   through a fixed sequence of colours; answers
//                   "animated N" at the end
//   quit
// First it answers "ready WIDTH HEIGHT" once its first frame is presented.
// It ends when standard input closes or the compositor goes.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 480;

struct Buffer {
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  bool busy = false;
};

struct Client {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int width = 0, height = 0;
  bool configured = false;
  bool closed = false;
  Buffer buffers[2];
  // What the next frame callback reports.
  bool framePending = false;
  bool presented = false;
  int64_t committedNs = 0;
  int animateLeft = 0, animated = 0;
};

// The colours an animation steps through: each differs from the last in every channel.
uint32_t AnimationColour(int step) {
  static const uint32_t colours[] = {0xff2010, 0x10e040, 0x3020ff, 0xf0f020, 0x20f0f0, 0xf020f0};
  return colours[step % 6];
}

void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {OnRelease};

bool MakeBuffer(Client& c, Buffer& b) {
  const int stride = c.width * 4;
  b.bytes = static_cast<size_t>(stride) * static_cast<size_t>(c.height);
  const int fd = memfd_create("kestrin-test-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) return false;
  void* map = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return false;
  }
  b.pixels = static_cast<uint32_t*>(map);
  wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(b.bytes));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, c.width, c.height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  b.width = c.width;
  b.height = c.height;
  return true;
}

void DropBuffers(Client& c) {
  for (Buffer& b : c.buffers) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.pixels) munmap(b.pixels, b.bytes);
    b = Buffer();
  }
}

void Show(Client& c, uint32_t rgb);

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto& c = *static_cast<Client*>(data);
  wl_callback_destroy(callback);
  c.framePending = false;
  c.presented = true;
  if (c.animateLeft > 0) {
    --c.animateLeft;
    ++c.animated;
    if (c.animateLeft > 0) {
      Show(c, AnimationColour(c.animated));
    } else {
      std::printf("animated %d\n", c.animated);
      std::fflush(stdout);
    }
  }
}
const wl_callback_listener kFrameListener = {OnFrameDone};

// Fills a free buffer and commits it with a frame callback.
void Show(Client& c, uint32_t rgb) {
  // The compositor may size the window again (fullscreen comes after the
  // first configure): the buffers follow.
  if (c.buffers[0].width != c.width || c.buffers[0].height != c.height) {
    DropBuffers(c);
    for (Buffer& b : c.buffers)
      if (!MakeBuffer(c, b)) std::exit(1);
  }
  Buffer* free = nullptr;
  for (Buffer& b : c.buffers)
    if (!b.busy && b.buffer) free = &b;
  while (!free) {
    // Both held by the compositor: wait until one comes back.
    if (wl_display_dispatch(c.display) < 0) std::exit(1);
    for (Buffer& b : c.buffers)
      if (!b.busy && b.buffer) free = &b;
  }
  const size_t count = free->bytes / 4;
  for (size_t i = 0; i < count; ++i) free->pixels[i] = 0xff000000u | rgb;
  free->busy = true;
  wl_surface_attach(c.surface, free->buffer, 0, 0);
  wl_surface_damage_buffer(c.surface, 0, 0, c.width, c.height);
  wl_callback_add_listener(wl_surface_frame(c.surface), &kFrameListener, &c);
  c.framePending = true;
  c.presented = false;
  wl_surface_commit(c.surface);
  wl_display_flush(c.display);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  c.committedNs = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void OnPing(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {OnPing};

void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kShellSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto& c = *static_cast<Client*>(data);
  if (width > 0 && height > 0) {
    c.width = width;
    c.height = height;
  }
}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; }
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto& c = *static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    c.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    c.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Dispatches until `done` holds; false when the compositor went away.
template <class Done>
bool DispatchUntil(Client& c, Done done) {
  while (!done())
    if (wl_display_dispatch(c.display) < 0) return false;
  return true;
}

}  // namespace

int main() {
  Client c;
  c.display = wl_display_connect(nullptr);
  if (!c.display) {
    std::fprintf(stderr, "wayland_test_client: no compositor at WAYLAND_DISPLAY\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(registry, &kRegistryListener, &c);
  wl_display_roundtrip(c.display);
  if (!c.compositor || !c.shm || !c.shell) {
    std::fprintf(stderr, "wayland_test_client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(c.shell, &kShellListener, &c);
  c.surface = wl_compositor_create_surface(c.compositor);
  c.shellSurface = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
  xdg_surface_add_listener(c.shellSurface, &kShellSurfaceListener, &c);
  c.toplevel = xdg_surface_get_toplevel(c.shellSurface);
  xdg_toplevel_add_listener(c.toplevel, &kToplevelListener, &c);
  xdg_toplevel_set_title(c.toplevel, "kestrin-test-client");
  xdg_toplevel_set_fullscreen(c.toplevel, nullptr);
  wl_surface_commit(c.surface);
  if (!DispatchUntil(c, [&] { return c.configured; })) return 1;
  if (c.width <= 0 || c.height <= 0) c.width = kDefaultWidth, c.height = kDefaultHeight;
  Show(c, 0x000000);
  if (!DispatchUntil(c, [&] { return c.presented; })) return 1;
  // A size that changed meanwhile is shown before the window counts as ready.
  if (c.buffers[0].width != c.width || c.buffers[0].height != c.height) {
    Show(c, 0x000000);
    if (!DispatchUntil(c, [&] { return c.presented; })) return 1;
  }
  std::printf("ready %d %d\n", c.width, c.height);
  std::fflush(stdout);

  std::string line;
  char chunk[256];
  bool input = true;
  while (input && !c.closed) {
    wl_display_flush(c.display);
    pollfd waits[2] = {{wl_display_get_fd(c.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    if (waits[0].revents & (POLLIN | POLLHUP | POLLERR))
      if (wl_display_dispatch(c.display) < 0) break;
    if (!(waits[1].revents & (POLLIN | POLLHUP))) continue;
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) break;
    line.append(chunk, static_cast<size_t>(got));
    size_t end;
    while ((end = line.find('\n')) != std::string::npos) {
      const std::string command = line.substr(0, end);
      line.erase(0, end + 1);
      if (command.rfind("fill ", 0) == 0) {
        const uint32_t rgb = static_cast<uint32_t>(std::strtoul(command.c_str() + 5, nullptr, 16));
        Show(c, rgb);
        if (!DispatchUntil(c, [&] { return c.presented; })) return 1;
        std::printf("shown %06x %lld\n", rgb, static_cast<long long>(c.committedNs));
        std::fflush(stdout);
      } else if (command.rfind("animate ", 0) == 0) {
        c.animated = 0;
        c.animateLeft = std::atoi(command.c_str() + 8);
        if (c.animateLeft > 0) Show(c, AnimationColour(0));
      } else if (command == "quit") {
        input = false;
        break;
      }
    }
  }
  DropBuffers(c);
  xdg_toplevel_destroy(c.toplevel);
  xdg_surface_destroy(c.shellSurface);
  wl_surface_destroy(c.surface);
  wl_display_disconnect(c.display);
  return 0;
}

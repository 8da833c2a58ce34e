// MIT-SHM images of one connection: one segment, attached to the server once
// and grown when a larger image is asked for, so that a steady stream of
// copies of one size allocates nothing.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>

namespace platform_x11 {

class Request;

// Frees the header of an image whose pixels belong to someone else.
struct ImageHeaderDeleter {
  void operator()(XImage* image) const;
};
using ImageHeader = std::unique_ptr<XImage, ImageHeaderDeleter>;

class SharedMemoryImages {
 public:
  SharedMemoryImages() = default;
  ~SharedMemoryImages();
  SharedMemoryImages(const SharedMemoryImages&) = delete;
  SharedMemoryImages& operator=(const SharedMemoryImages&) = delete;

  // A ZPixmap image of width x height in the format of (visual, depth) whose
  // pixels lie in the segment; null when no segment can hold it. A server
  // that refuses to attach (another machine, another IPC namespace) marks the
  // connection's shared memory refused for good.
  ImageHeader Image(Request& request, Visual* visual, int depth, int width, int height);
  XShmSegmentInfo* segment() { return &segment_; }
  bool refused() const { return refused_; }

  // Detaches from the server (when it is still there) and frees the segment.
  void Release(Display* display, bool serverAlive);

 private:
  bool Attach(Request& request, size_t bytes);

  XShmSegmentInfo segment_{};
  size_t capacity_ = 0;
  bool attached_ = false;
  bool refused_ = false;
};

}  // namespace platform_x11

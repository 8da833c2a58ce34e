#include "x11/x11_shared_memory.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "x11/x11_connection.h"

namespace platform_x11 {

void ImageHeaderDeleter::operator()(XImage* image) const {
  if (!image) return;
  image->data = nullptr;  // the pixels are not the header's
  image->obdata = nullptr;
  XDestroyImage(image);
}

SharedMemoryImages::~SharedMemoryImages() {
  // Release ran before, with the connection; only the local mapping is left.
  if (segment_.shmaddr) shmdt(segment_.shmaddr);
}

bool SharedMemoryImages::Attach(Request& request, size_t bytes) {
  constexpr size_t kGrain = size_t{1} << 20;
  bytes = (bytes + kGrain - 1) / kGrain * kGrain;
  Release(request.display(), request.alive());
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  segment_.shmid = id;
  segment_.shmaddr = static_cast<char*>(address);
  segment_.readOnly = False;
  request.Check();  // earlier errors of the sequence are not the attach's
  XShmAttach(request.display(), &segment_);
  const bool accepted = request.Check();
  // Marked for removal now: it goes when the last user detaches, even if
  // this process ends without detaching.
  shmctl(id, IPC_RMID, nullptr);
  if (!accepted) {
    shmdt(segment_.shmaddr);
    segment_ = XShmSegmentInfo{};
    refused_ = request.alive();
    return false;
  }
  attached_ = true;
  capacity_ = bytes;
  return true;
}

ImageHeader SharedMemoryImages::Image(Request& request, Visual* visual, int depth, int width, int height) {
  if (refused_ || width <= 0 || height <= 0) return nullptr;
  ImageHeader image(XShmCreateImage(request.display(), visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                    &segment_, static_cast<unsigned>(width), static_cast<unsigned>(height)));
  if (!image) return nullptr;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  if (!attached_ || bytes > capacity_) {
    if (!Attach(request, bytes)) return nullptr;
  }
  image->data = segment_.shmaddr;
  return image;
}

void SharedMemoryImages::Release(Display* display, bool serverAlive) {
  if (attached_ && serverAlive) {
    XShmDetach(display, &segment_);
    XSync(display, False);
  }
  attached_ = false;
  capacity_ = 0;
  if (segment_.shmaddr) shmdt(segment_.shmaddr);
  segment_ = XShmSegmentInfo{};
}

}  // namespace platform_x11

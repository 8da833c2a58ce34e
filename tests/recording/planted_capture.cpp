// A library under the capture library's file name, which the tests plant in
// the current folder: being loaded leaves a mark there.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded() {
  const int fd = open("planted_library_was_loaded", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// The window `kestrin play` shows an animation in: a plain top-level X window
// on a connection of the tool's own, beside the toolkit's, which draws into
// it by its id.
#pragma once

#include <string>

struct _XDisplay;

namespace kcli {

class PlayWindow {
 public:
  PlayWindow() = default;
  ~PlayWindow();  // destroys the window and closes the connection
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  // Opens $DISPLAY and maps a window of width x height titled `title`;
  // false with the reason in `problem`.
  bool Open(const std::string& title, int width, int height, std::string& problem);

  // The window's id, as the toolkit takes a window handle.
  void* handle() const;
  // The connection's descriptor, readable when events may be waiting.
  int fd() const;

  // Waits up to `timeoutMs` until the server shows the window, so that the
  // first frame is not drawn into a window nobody sees yet.
  void WaitUntilShown(int timeoutMs);

  // kClosed: the close button (the window manager's close request), kGone:
  // destroyed by another client, kLost: the display's server went away.
  enum class Event { kNone, kKey, kClosed, kGone, kLost };
  // Handles every event waiting; what ends playing, if any came.
  Event HandleEvents();

  // Takes the window off the screen at once (it still exists).
  void Hide();

  // True once the display's server went away.
  bool lost() const { return lost_; }

 private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long protocols_ = 0;
  unsigned long deleteWindow_ = 0;
  bool mapped_ = false;
  bool lost_ = false;
};

}  // namespace kcli

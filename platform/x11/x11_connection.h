// A connection to an X display for the platform layer. Xlib's own error and
// I/O-error handlers end the process; here an X error makes the request that
// caused it fail, and a server that goes away makes every later call fail.
// Both are kept to this connection: other Xlib clients of the process keep
// their own handlers and see nothing of ours.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform_x11 {

class SharedMemoryImages;

class Connection {
 public:
  // Connects to `name` (null or empty: $DISPLAY) after XInitThreads. Null when
  // there is no display or the server cannot be reached.
  static std::unique_ptr<Connection> Open(const char* name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& name() const { return name_; }
  Display* display() const { return display_; }
  Window root() const { return root_; }
  int screen() const { return screen_; }
  // False once the server has gone; every request then fails.
  bool alive() const { return !dead_.load(std::memory_order_acquire); }
  // Looks at the socket without reading it: true (and the connection gone)
  // when the server has closed its end. Xlib's own discovery of that, in a
  // read, leaves the display's lock unbalanced once our exit handler
  // returns, so a thread that waits on the socket asks here first.
  bool NoticeHangUp();

  // MIT-SHM is used where the server offers it, unless switched off here
  // (tests compare both ways of copying).
  bool sharedMemoryOffered() const { return sharedMemoryOffered_; }
  void AllowSharedMemory(bool allowed) { sharedMemoryAllowed_.store(allowed, std::memory_order_relaxed); }

 private:
  friend class Request;
  friend struct ConnectionHooks;
  Connection() = default;

  std::string name_;
  Display* display_ = nullptr;
  Window root_ = 0;
  int screen_ = 0;
  bool sharedMemoryOffered_ = false;
  std::atomic<bool> sharedMemoryAllowed_{true};
  std::atomic<bool> dead_{false};
  // Xlib itself met the server's end (its I/O-error path ran).
  std::atomic<bool> lostInXlib_{false};

  // Held by one Request at a time: only its holder talks to the server, so an
  // error that arrives belongs to the holder's requests.
  std::mutex requestLock_;
  unsigned long errorCount_ = 0;  // errors of the current Request so far
  int lastErrorCode_ = 0;
  std::unique_ptr<SharedMemoryImages> sharedMemory_;
};

// The process-wide connection of the screen calls: the display named by
// $DISPLAY, opened on first use. Null when $DISPLAY is unset or its server
// cannot be reached. A connection whose server went away is replaced by a
// new one when the server can be reached again; the old one stays valid (and
// failing) for the objects made on it.
Connection* SharedConnection();

// One sequence of requests on a connection, with the connection to itself
// for its length. Errors the server reports for these requests are kept
// here instead of reaching Xlib's handler.
class Request {
 public:
  explicit Request(Connection& connection);
  // Waits for the server to handle what is still outstanding, so that no
  // error of this sequence is left for the next one.
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Connection& connection() const { return connection_; }
  Display* display() const { return connection_.display_; }
  bool alive() const { return connection_.alive(); }

  // Waits until the server has handled every request made so far. False when
  // the server refused any of them since the sequence began (or since the
  // last Reset), or has gone away.
  bool Succeeded();
  // Like Succeeded, for the requests made since the last Check (or the
  // beginning): tells whether one step of a longer sequence went through.
  bool Check();
  // The error code of the last refused request of the sequence, 0 for none.
  int lastErrorCode() const { return connection_.lastErrorCode_; }
  // Forgets errors seen so far (after a request that may fail on purpose).
  void Reset();

  // The MIT-SHM images of the connection when it offers them and they are
  // allowed, else null.
  SharedMemoryImages* sharedMemory();

 private:
  Connection& connection_;
  std::lock_guard<std::mutex> hold_;
  unsigned long forgiven_ = 0;  // errors before the last Reset
  unsigned long checked_ = 0;   // errors before the last Check
};

}  // namespace platform_x11

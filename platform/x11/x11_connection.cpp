#include "x11/x11_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

// Xlib's extension hooks: the per-display wire-to-error converters. The
// header defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <X11/extensions/XShm.h>

#include "x11/x11_shared_memory.h"

// LeakSanitizer's call, there only in builds that have it.
extern "C" void __lsan_ignore_object(const void* p) __attribute__((weak));

namespace platform_x11 {
namespace {

// The extension libraries keep a record of each display in their own data,
// freed only when the display is closed. A display left open stays with the
// process, so do they: unloaded with a library that linked them (the capture
// library), their records would be lost memory.
void KeepExtensionLibrariesLoaded() {
  for (const char* name : {"libXdamage.so.1", "libXcomposite.so.1", "libXfixes.so.3", "libXrandr.so.2", "libXext.so.6"})
    if (void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(library);
}

}  // namespace

// Everything Xlib calls back into. Xlib's callbacks carry only the display,
// so the connections are found through a registry.
struct ConnectionHooks {
  static Connection* Find(Display* display);
  static void Register(Connection* connection);
  static void Unregister(Connection* connection);

  // Called for every error the server sends on a display of ours, before
  // Xlib would hand it to the process-wide handler; false keeps it from
  // there. The requests of one connection are made by the holder of its
  // request lock, so the holder's thread is the one reading the error.
  static Bool OnError(Display* display, XErrorEvent* event, xError* wire);
  // The process-wide I/O-error handler: ours return (so that the display's
  // exit handler runs, and the process goes on); others go to the handler
  // that was there before us.
  static int OnIOError(Display* display);
  // Per display: called when the server has gone, instead of exit().
  static void OnIOErrorExit(Display* display, void* connection);
  static void InstallIOErrorHandler();
  static void RemoveIOErrorHandler();
};

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
using IOErrorHandler = int (*)(Display*);

// Constant-initialised: usable until the very end of the process.
std::mutex registryLock;
// Made on first use and freed with the last connection, so that a library
// that embeds this plumbing and closes its connections leaves nothing behind
// when it is unloaded.
std::vector<Connection*>* registry = nullptr;
IOErrorHandler previousIOErrorHandler = nullptr;
bool ioErrorHandlerInstalled = false;

}  // namespace

Connection* ConnectionHooks::Find(Display* display) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!registry) return nullptr;
  for (Connection* c : *registry)
    if (c->display_ == display) return c;
  return nullptr;
}

void ConnectionHooks::Register(Connection* connection) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!registry) registry = new std::vector<Connection*>;
  registry->push_back(connection);
}

void ConnectionHooks::Unregister(Connection* connection) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!registry) return;
  registry->erase(std::remove(registry->begin(), registry->end(), connection), registry->end());
  if (registry->empty()) {
    delete registry;
    registry = nullptr;
  }
}

Bool ConnectionHooks::OnError(Display* display, XErrorEvent* event, xError*) {
  Connection* connection = Find(display);
  if (connection) {
    connection->lastErrorCode_ = event->error_code;
    ++connection->errorCount_;
  }
  return False;
}

int ConnectionHooks::OnIOError(Display* display) {
  if (Find(display)) return 0;
  IOErrorHandler previous;
  {
    std::lock_guard<std::mutex> hold(registryLock);
    previous = previousIOErrorHandler;
  }
  return previous ? previous(display) : 0;
}

void ConnectionHooks::OnIOErrorExit(Display*, void* connection) {
  auto* ours = static_cast<Connection*>(connection);
  ours->lostInXlib_.store(true, std::memory_order_release);
  ours->dead_.store(true, std::memory_order_release);
}

void ConnectionHooks::InstallIOErrorHandler() {
  std::lock_guard<std::mutex> hold(registryLock);
  if (ioErrorHandlerInstalled) return;
  previousIOErrorHandler = XSetIOErrorHandler(&ConnectionHooks::OnIOError);
  ioErrorHandlerInstalled = true;
}

void ConnectionHooks::RemoveIOErrorHandler() {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!ioErrorHandlerInstalled) return;
  IOErrorHandler current = XSetIOErrorHandler(previousIOErrorHandler);
  // Someone installed a handler after ours: theirs stays.
  if (current != &ConnectionHooks::OnIOError) XSetIOErrorHandler(current);
  ioErrorHandlerInstalled = false;
}

std::unique_ptr<Connection> Connection::Open(const char* name) {
  XInitThreads();
  const char* wanted = (name && *name) ? name : std::getenv("DISPLAY");
  if (!wanted || !*wanted) return nullptr;
  Display* display = XOpenDisplay(wanted);
  if (!display) return nullptr;

  std::unique_ptr<Connection> connection(new Connection);
  connection->name_ = wanted;
  connection->display_ = display;
  connection->screen_ = DefaultScreen(display);
  connection->root_ = RootWindow(display, connection->screen_);
  ConnectionHooks::Register(connection.get());
  ConnectionHooks::InstallIOErrorHandler();
  XSetIOErrorExitHandler(display, &ConnectionHooks::OnIOErrorExit, connection.get());
  // Error codes 1..255: the core errors and every extension's.
  for (int code = 1; code < 256; ++code) XESetWireToError(display, code, &ConnectionHooks::OnError);

  connection->sharedMemoryOffered_ = XShmQueryExtension(display) == True;
  connection->sharedMemory_ = std::make_unique<SharedMemoryImages>();
  return connection;
}

Connection::~Connection() {
  {
    std::lock_guard<std::mutex> hold(requestLock_);
    if (sharedMemory_) sharedMemory_->Release(display_, alive());
    sharedMemory_.reset();
  }
  if (!lostInXlib_.load(std::memory_order_acquire)) {
    // Still registered while closing: errors of the last requests stay ours.
    XCloseDisplay(display_);
  } else {
    // Once Xlib's I/O-error path has run on one thread, Xlib may still count
    // that thread as reading the socket and make XCloseDisplay wait for it
    // for ever: the socket is closed and the display's memory left to the
    // process, on purpose.
    close(ConnectionNumber(display_));
    if (__lsan_ignore_object) __lsan_ignore_object(display_);
    KeepExtensionLibrariesLoaded();
  }
  ConnectionHooks::Unregister(this);
}

bool Connection::NoticeHangUp() {
  if (!alive()) return true;
  char byte;
  const ssize_t got = recv(ConnectionNumber(display_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    dead_.store(true, std::memory_order_release);
  return !alive();
}

Request::Request(Connection& connection) : connection_(connection), hold_(connection.requestLock_) {
  connection_.errorCount_ = 0;
  connection_.lastErrorCode_ = 0;
}

Request::~Request() {
  Display* display = connection_.display_;
  if (connection_.alive() && NextRequest(display) - 1 != LastKnownRequestProcessed(display))
    XSync(display, False);
}

bool Request::Succeeded() {
  if (!connection_.alive()) return false;
  XSync(connection_.display_, False);
  checked_ = connection_.errorCount_;
  return connection_.alive() && connection_.errorCount_ == forgiven_;
}

bool Request::Check() {
  if (!connection_.alive()) return false;
  XSync(connection_.display_, False);
  const bool clean = connection_.errorCount_ == checked_;
  checked_ = connection_.errorCount_;
  return connection_.alive() && clean;
}

void Request::Reset() {
  if (connection_.alive()) XSync(connection_.display_, False);
  forgiven_ = checked_ = connection_.errorCount_;
}

SharedMemoryImages* Request::sharedMemory() {
  if (!connection_.sharedMemoryOffered_ || !connection_.sharedMemoryAllowed_.load(std::memory_order_relaxed) ||
      !connection_.sharedMemory_ || connection_.sharedMemory_->refused())
    return nullptr;
  return connection_.sharedMemory_.get();
}

namespace {

std::mutex sharedLock;
Connection* shared = nullptr;
// Connections whose server went away: objects made on them may still point
// at them, so they live (and fail) as long as the process.
std::vector<Connection*>* retired = nullptr;

// At unload only the process-wide handler is put back (it would point into
// unloaded code). The connections stay open: nothing of ours uses them any
// more, and Xlib may already be tearing itself down at process exit.
__attribute__((destructor)) void RestoreIOErrorHandler() { ConnectionHooks::RemoveIOErrorHandler(); }

}  // namespace

Connection* SharedConnection() {
  std::lock_guard<std::mutex> hold(sharedLock);
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  if (shared && shared->alive() && shared->name() == name) return shared;
  std::unique_ptr<Connection> opened = Connection::Open(name);
  if (!opened) return nullptr;
  if (shared) {
    if (!retired) retired = new std::vector<Connection*>;
    retired->push_back(shared);
  }
  shared = opened.release();
  return shared;
}

}  // namespace platform_x11

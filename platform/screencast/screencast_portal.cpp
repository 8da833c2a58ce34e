/*
 * Asks the desktop portal over D-Bus for a screen cast and holds the result for as long as the
 * cast object lives. StartScreenCast opens a bus connection and gives it to a PortalCast, whose
 * Start runs CreateSession, SelectSources and Start in that order, since each later step names the
 * session the first one made. Each of these goes through Ask, which sends the call and processes
 * the bus until the matching Response signal lands in a Response. OpenPipeWireRemote then yields
 * the descriptor. The restore token is the only state shared between casts, guarded by its own
 * mutex.
 */
#include "screencast/screencast_portal.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace platform_screencast {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";

// Source types and cursor modes as the portal numbers them.
constexpr uint32_t kMonitorSource = 1, kWindowSource = 2;
constexpr uint32_t kCursorHidden = 1;
// The grant lasts while the application runs (persist_mode 1).
constexpr uint32_t kPersistWhileRunning = 1;
// The first ScreenCast version with persist_mode and restore_token.
constexpr uint32_t kRestoreVersion = 4;

// Most steps answer at once; Start may wait for a person at the portal's picker.
constexpr auto kStepWait = std::chrono::seconds(30);
// Only the Start step uses this; after it runs out Ask reports kFailed, not kRefused.
constexpr auto kChoiceWait = std::chrono::minutes(3);

// The process's grant: handed back to the portal so that it does not ask again.
std::mutex grantMutex;
std::string grantToken;

// Returns a copy, so the caller can go on using the token after the lock is released.
std::string Grant() {
  std::lock_guard<std::mutex> lock(grantMutex);
  return grantToken;
}

// An empty token overwrites the old one too, which makes the next SelectSources go out without
// restore_token.
void KeepGrant(const std::string& token) {
  std::lock_guard<std::mutex> lock(grantMutex);
  grantToken = token;
}

// Owns one reference, or none while null. The three Ref structs are filled through the address of
// their member and release it on every return path. They must not be copied, as both copies would
// release the same reference.
struct MessageRef {
  sd_bus_message* message = nullptr;
  ~MessageRef() { sd_bus_message_unref(message); }
};

struct SlotRef {
  sd_bus_slot* slot = nullptr;
  ~SlotRef() { sd_bus_slot_unref(slot); }
};

struct ErrorRef {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorRef() { sd_bus_error_free(&error); }
};

// One reply of the portal's Request object.
struct Response {
  bool arrived = false;
  // Starts as a failure code, so a Response whose code can't be read is never taken for success
  // (0) or a cancel (1).
  uint32_t code = 2;
  MessageRef results;  // the message, positioned at its a{sv}
};

// Runs inside sd_bus_process, called from the loop in Ask. The message is borrowed for the
// callback, so a reference is taken to read it later. Reading the code first leaves the read
// position at the results dictionary, where ReadEntries must begin. A second signal is ignored.
int OnResponse(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* response = static_cast<Response*>(data);
  if (response->arrived) return 0;
  if (sd_bus_message_read(message, "u", &response->code) < 0) response->code = 2;
  response->results.message = sd_bus_message_ref(message);
  response->arrived = true;
  return 0;
}

int OnSessionClosed(sd_bus_message*, void* data, sd_bus_error*) {
  static_cast<std::atomic<bool>*>(data)->store(true);
  return 0;
}

// Skips to the value of a{sv} entry `key` and enters its variant; false when absent.
// The message must be positioned at the array.
template <class Visit>
bool ReadEntries(sd_bus_message* message, Visit visit) {
  // Entering returns 0 at the end of an array and a negative value on error, hence the comparisons
  // with zero here and in the loop.
  if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return false;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(message, "s", &key) < 0) return false;
    char type;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, &type, &contents) < 0 || type != 'v' || !contents) return false;
    // The visitor returns true only if it consumed the whole variant, and must leave the message
    // unmoved if it returns false, because the value is then skipped here. Either way the position
    // ends up behind the value, as leaving the entry requires.
    if (!visit(std::string(key), contents)) {
      if (sd_bus_message_skip(message, "v") < 0) return false;
    }
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

// The type is compared before anything is entered, so a value of another type stays unread and
// ReadEntries can skip it. Both strings and object paths are accepted. The text points into the
// message and is therefore copied.
bool ReadStringVariant(sd_bus_message* message, const char* contents, std::string& value) {
  if (std::strcmp(contents, "s") != 0 && std::strcmp(contents, "o") != 0) return false;
  const char* text = nullptr;
  if (sd_bus_message_enter_container(message, 'v', contents) < 0 ||
      sd_bus_message_read_basic(message, contents[0], &text) < 0 || sd_bus_message_exit_container(message) < 0)
    return false;
  value = text ? text : "";
  return true;
}

// Width and height stay 0 when the stream has no readable size, while found tells a stream with
// such zeros from no stream at all.
struct StreamFacts {
  bool found = false;
  uint32_t node = 0;
  int width = 0;
  int height = 0;
};

// The first stream of Start's "streams", a(ua{sv}), inside its variant.
bool ReadFirstStream(sd_bus_message* message, const char* contents, StreamFacts& stream) {
  if (std::strcmp(contents, "a(ua{sv})") != 0) return false;
  if (sd_bus_message_enter_container(message, 'v', contents) < 0 ||
      sd_bus_message_enter_container(message, 'a', "(ua{sv})") < 0)
    return false;
  // Goes through all the streams although the first is the one kept: an array can only be left
  // once it is read to its end. A stream with node 57 and size (1920, 1080) gives {true, 57, 1920,
  // 1080}.
  while (sd_bus_message_enter_container(message, 'r', "ua{sv}") > 0) {
    uint32_t node = 0;
    int width = 0, height = 0;
    if (sd_bus_message_read(message, "u", &node) < 0) return false;
    const bool read = ReadEntries(message, [&](const std::string& key, const char* type) {
      if (key != "size" || std::strcmp(type, "(ii)") != 0) return false;
      return sd_bus_message_enter_container(message, 'v', type) >= 0 &&
             sd_bus_message_read(message, "(ii)", &width, &height) >= 0 &&
             sd_bus_message_exit_container(message) >= 0;
    });
    if (!read || sd_bus_message_exit_container(message) < 0) return false;
    if (!stream.found) stream = {true, node, width, height};
  }
  // Leaves the array, then the variant around it, so that ReadEntries can close the entry.
  return sd_bus_message_exit_container(message) >= 0 && sd_bus_message_exit_container(message) >= 0;
}

// Owns the bus connection, the portal session, the match for its Closed signal and the PipeWire
// descriptor. A Start that fails halfway needs no cleanup of its own, since the destructor
// releases whatever was reached so far.
class PortalCast final : public ScreenCast {
 public:
  explicit PortalCast(sd_bus* bus) : bus_(bus) {}
  ~PortalCast() override {
    // No session to close if CreateSession never gave a handle, or if the portal has already
    // closed it.
    if (!session_.empty() && !closed_) {
      ErrorRef error;
      sd_bus_call_method(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", &error.error,
                         nullptr, "");
    }
    // The match goes before the connection it was installed on; its callback holds a pointer to
    // closed_.
    sd_bus_slot_unref(closedSlot_);
    if (descriptor_ >= 0) close(descriptor_);
    sd_bus_flush_close_unref(bus_);
  }

  uint32_t node() const override { return node_; }
  int pipeWireDescriptor() const override { return descriptor_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool Open() override {
    // Each call handles at most one message, so it is repeated until nothing is left.
    // OnSessionClosed runs in here and sets closed_, which also stops the loop.
    while (!closed_ && sd_bus_process(bus_, nullptr) > 0) {
    }
    return !closed_;
  }

  CastResult Start(CastSource source);

 private:
  // Calls `method` of the ScreenCast portal, its arguments appended by
  // `append` (which receives the request's handle_token), and waits for the
  // Response of its Request object.
  template <class Append>
  CastResult Ask(const char* method, Append append, Clock::duration wait, Response& response);
  // The counter keeps tokens apart within the connection. Process 4321 gets kestrin4321_1 for the
  // CreateSession request, kestrin4321_2 for the session handle, and kestrin4321_3 for
  // SelectSources.
  std::string NextToken() { return "kestrin" + std::to_string(getpid()) + "_" + std::to_string(++tokens_); }

  sd_bus* bus_;
  std::string sender_;  // the connection's unique name as request paths spell it
  std::string session_;
  sd_bus_slot* closedSlot_ = nullptr;
  std::atomic<bool> closed_{false};
  int descriptor_ = -1;
  uint32_t node_ = 0;
  int width_ = 0;
  int height_ = 0;
  int tokens_ = 0;
};

template <class Append>
CastResult PortalCast::Ask(const char* method, Append append, Clock::duration wait, Response& response) {
  const std::string token = NextToken();
  // The request's path is worked out in advance from the sender and the token, for example
  // /org/freedesktop/portal/desktop/request/1_42/kestrin4321_1. That is what allows the match to
  // be installed before the call.
  const std::string path = std::string(kPortalPath) + "/request/" + sender_ + "/" + token;
  // Watched before the call: the portal may answer before the call returns.
  SlotRef watch;
  if (sd_bus_match_signal(bus_, &watch.slot, kPortal, path.c_str(), "org.freedesktop.portal.Request", "Response",
                          OnResponse, &response) < 0)
    return CastResult::kFailed;
  MessageRef call, reply;
  ErrorRef error;
  if (sd_bus_message_new_method_call(bus_, &call.message, kPortal, kPortalPath, kScreenCast, method) < 0 ||
      !append(call.message, token) || sd_bus_call(bus_, call.message, 0, &error.error, &reply.message) < 0)
    return CastResult::kFailed;
  // The wait counts from the method's reply, not from the call. It is checked only when the bus
  // has nothing left to process, so a Response already queued is still taken.
  const Clock::time_point deadline = Clock::now() + wait;
  while (!response.arrived) {
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) return CastResult::kFailed;
    if (processed > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return CastResult::kFailed;
    // Takes microseconds, and returns without an error when the time runs out; the next round then
    // finds nothing left and fails.
    if (sd_bus_wait(bus_, static_cast<uint64_t>(left)) < 0) return CastResult::kFailed;
  }
  if (response.code == 1) return CastResult::kRefused;  // the user cancelled
  return response.code == 0 ? CastResult::kStarted : CastResult::kFailed;
}

bool AppendEntry(sd_bus_message* m, const char* key, const std::string& value) {
  return sd_bus_message_append(m, "{sv}", key, "s", value.c_str()) >= 0;
}
bool AppendEntry(sd_bus_message* m, const char* key, uint32_t value) {
  return sd_bus_message_append(m, "{sv}", key, "u", value) >= 0;
}
// Has a name of its own because a bool passed to AppendEntry would convert to uint32_t and go out
// as "u". D-Bus booleans are read from the argument list as int.
bool AppendFlag(sd_bus_message* m, const char* key, bool value) {
  return sd_bus_message_append(m, "{sv}", key, "b", static_cast<int>(value)) >= 0;
}

CastResult PortalCast::Start(CastSource source) {
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus_, &unique) < 0 || !unique || unique[0] != ':') return CastResult::kFailed;
  // Drops the colon and turns dots into underscores, as a dot can't stand in an object path:
  // ":1.42" becomes "1_42".
  for (const char* c = unique + 1; *c; ++c) sender_.push_back(*c == '.' ? '_' : *c);

  uint32_t sources = 0, cursors = 0, version = 0;
  {
    // Also the test for a portal: if this property can't be read, nothing is asked. The two reads
    // after it may fail, leaving 0, and then the options that depend on them are not sent.
    ErrorRef error;
    if (sd_bus_get_property_trivial(bus_, kPortal, kPortalPath, kScreenCast, "AvailableSourceTypes", &error.error,
                                    'u', &sources) < 0)
      return CastResult::kNoPortal;
  }
  {
    ErrorRef error;
    sd_bus_get_property_trivial(bus_, kPortal, kPortalPath, kScreenCast, "AvailableCursorModes", &error.error, 'u',
                                &cursors);
  }
  {
    ErrorRef error;
    sd_bus_get_property_trivial(bus_, kPortal, kPortalPath, kScreenCast, "version", &error.error, 'u', &version);
  }
  const uint32_t wanted = source == CastSource::kMonitor ? kMonitorSource : kWindowSource;
  // The property is a bit set, so 3 offers both monitors and windows.
  if (!(sources & wanted)) return CastResult::kNoPortal;

  Response created;
  CastResult result = Ask(
      "CreateSession",
      [&](sd_bus_message* m, const std::string& token) {
        return sd_bus_message_open_container(m, 'a', "{sv}") >= 0 && AppendEntry(m, "handle_token", token) &&
               AppendEntry(m, "session_handle_token", NextToken()) && sd_bus_message_close_container(m) >= 0;
      },
      kStepWait, created);
  if (result != CastResult::kStarted) return result;
  // The return value isn't needed: a missing or unreadable handle leaves session_ empty, which is
  // checked next.
  ReadEntries(created.results.message, [&](const std::string& key, const char* type) {
    return key == "session_handle" && ReadStringVariant(created.results.message, type, session_);
  });
  if (session_.empty()) return CastResult::kFailed;
  // The slot is kept in a member, unlike the one in Ask, because the session can be closed at any
  // time in the life of the cast.
  if (sd_bus_match_signal(bus_, &closedSlot_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Closed",
                          OnSessionClosed, &closed_) < 0)
    return CastResult::kFailed;

  const std::string grant = version >= kRestoreVersion ? Grant() : std::string();
  Response selected;
  result = Ask(
      "SelectSources",
      [&](sd_bus_message* m, const std::string& token) {
        // The session handle comes first, then the options dictionary. Once one append fails the
        // rest are passed over and Ask gives up before sending.
        bool ok = sd_bus_message_append(m, "o", session_.c_str()) >= 0 &&
                  sd_bus_message_open_container(m, 'a', "{sv}") >= 0 && AppendEntry(m, "handle_token", token) &&
                  AppendEntry(m, "types", wanted) && AppendFlag(m, "multiple", false);
        if (ok && (cursors & kCursorHidden)) ok = AppendEntry(m, "cursor_mode", kCursorHidden);
        if (ok && version >= kRestoreVersion) ok = AppendEntry(m, "persist_mode", kPersistWhileRunning);
        if (ok && !grant.empty()) ok = AppendEntry(m, "restore_token", grant);
        return ok && sd_bus_message_close_container(m) >= 0;
      },
      kStepWait, selected);
  if (result != CastResult::kStarted) return result;

  Response started;
  result = Ask(
      "Start",
      [&](sd_bus_message* m, const std::string& token) {
        return sd_bus_message_append(m, "os", session_.c_str(), "") >= 0 &&
               sd_bus_message_open_container(m, 'a', "{sv}") >= 0 && AppendEntry(m, "handle_token", token) &&
               sd_bus_message_close_container(m) >= 0;
      },
      kChoiceWait, started);
  if (result != CastResult::kStarted) return result;
  StreamFacts stream;
  std::string token;
  ReadEntries(started.results.message, [&](const std::string& key, const char* type) {
    if (key == "streams") return ReadFirstStream(started.results.message, type, stream);
    if (key == "restore_token") return ReadStringVariant(started.results.message, type, token);
    return false;
  });
  // A success code without a usable stream counts as a refusal, and the stored grant is left as it
  // was.
  if (!stream.found) return CastResult::kRefused;
  // A grant that was not taken up leaves no token: the next cast asks again.
  KeepGrant(token);

  MessageRef reply;
  ErrorRef error;
  int descriptor = -1;
  if (sd_bus_call_method(bus_, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote", &error.error,
                         &reply.message, "oa{sv}", session_.c_str(), 0) < 0 ||
      sd_bus_message_read(reply.message, "h", &descriptor) < 0)
    return CastResult::kFailed;
  // The message owns the one it carries.
  descriptor_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (descriptor_ < 0) return CastResult::kFailed;
  node_ = stream.node;
  width_ = stream.width;
  height_ = stream.height;
  return CastResult::kStarted;
}

}  // namespace

CastResult StartScreenCast(CastSource source, std::unique_ptr<ScreenCast>& cast) {
  // Destroys a cast the caller still held, closing its session before the new one is asked for.
  // The pointer stays null on every result but kStarted.
  cast.reset();
  sd_bus* bus = nullptr;
  // Opens a connection of its own, so processing it later dispatches no one else's messages.
  if (sd_bus_open_user(&bus) < 0 || !bus) return CastResult::kNoSessionBus;
  auto portal = std::unique_ptr<PortalCast>(new (std::nothrow) PortalCast(bus));
  if (!portal) {
    sd_bus_flush_close_unref(bus);
    return CastResult::kFailed;
  }
  // On failure the local pointer destroys the PortalCast, which closes a half-started session and
  // the bus.
  const CastResult result = portal->Start(source);
  if (result == CastResult::kStarted) cast = std::move(portal);
  return result;
}

// Returns string literals, which the caller must not free. kFailed and values outside the
// enumeration share the last text.
const char* CastResultText(CastResult result) {
  switch (result) {
    case CastResult::kStarted:
      return "the cast started";
    case CastResult::kNoSessionBus:
      return "no D-Bus session bus to reach the desktop portal on";
    case CastResult::kNoPortal:
      return "no desktop portal answers for screen casts (org.freedesktop.portal.ScreenCast)";
    case CastResult::kRefused:
      return "the screen cast was refused at the portal";
    case CastResult::kFailed:
      break;
  }
  return "the desktop portal failed to start a screen cast";
}

}  // namespace platform_screencast

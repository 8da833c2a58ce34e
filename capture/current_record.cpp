#include "current_record.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace scrivel {
namespace {

struct CurrentRecord {
  std::mutex mutex;
  std::condition_variable released;
  std::unique_ptr<CaptureState> record;
  std::unordered_map<const CaptureState*, int> uses;  // records with calls inside them
  std::vector<uint8_t> keptBorrow;  // the lent buffer of a record that is gone
  std::atomic<bool> processEnding{false};

  // At unload a capture that is still there is destroyed, which stops and
  // joins its pool's worker before the library's code goes away.
  ~CurrentRecord() {
    if (processEnding) {
      (void)record.release();
      return;
    }
    std::unique_ptr<CaptureState> last;
    {
      std::unique_lock<std::mutex> lock(mutex);
      last = std::move(record);
      released.wait(lock, [&] { return uses.empty(); });
    }
  }
};

CurrentRecord& Current() {
  static CurrentRecord current;
  return current;
}

}  // namespace

RecordUse::~RecordUse() {
  if (!record_) return;
  CurrentRecord& current = Current();
  std::lock_guard<std::mutex> lock(current.mutex);
  auto use = current.uses.find(record_);
  if (--use->second == 0) {
    current.uses.erase(use);
    current.released.notify_all();
  }
}

RecordUse UseCurrentRecord() {
  CurrentRecord& current = Current();
  std::lock_guard<std::mutex> lock(current.mutex);
  if (!current.record) return RecordUse();
  ++current.uses[current.record.get()];
  return RecordUse(current.record.get());
}

std::unique_ptr<CaptureState> ReplaceCurrentRecord(std::unique_ptr<CaptureState> next) {
  CurrentRecord& current = Current();
  std::unique_lock<std::mutex> lock(current.mutex);
  std::unique_ptr<CaptureState> old = std::move(current.record);
  current.record = std::move(next);
  if (old) {
    current.released.wait(lock, [&] { return current.uses.count(old.get()) == 0; });
    // No call is inside the old record any more: its flags can be read unlocked.
    if (old->frameBorrowed) current.keptBorrow.swap(old->frameBuffer);
  }
  return old;
}

void LeaveCurrentRecordAtProcessEnd() { Current().processEnding = true; }

void ReleaseKeptBorrow() {
  std::vector<uint8_t> released;
  CurrentRecord& current = Current();
  std::lock_guard<std::mutex> lock(current.mutex);
  released.swap(current.keptBorrow);
}

}  // namespace scrivel

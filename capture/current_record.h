// The library-global pointer to the capture record. It owns the record; calls
// that read the record hold a use of it, and a record is destroyed only once
// no call (reader, frame handler, setter) is inside it any more.
#pragma once

#include <memory>

#include "capture_state.h"

namespace scrivel {

// A use of the current record for the length of one call; empty when there
// is no record.
class RecordUse {
 public:
  RecordUse() = default;
  explicit RecordUse(CaptureState* record) : record_(record) {}
  ~RecordUse();
  RecordUse(RecordUse&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  RecordUse(const RecordUse&) = delete;
  RecordUse& operator=(const RecordUse&) = delete;
  RecordUse& operator=(RecordUse&&) = delete;

  CaptureState* get() const { return record_; }
  CaptureState* operator->() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  CaptureState* record_ = nullptr;
};

RecordUse UseCurrentRecord();

// Makes `next` (which may be null) the current record and hands back the one
// it replaces once no call uses it any more. The caller must hold no use.
// A frame buffer the old record has lent out is kept until the borrower
// releases it (ReleaseKeptBorrow), so that its pointer stays valid.
std::unique_ptr<CaptureState> ReplaceCurrentRecord(std::unique_ptr<CaptureState> next);

// Frees the buffer a replaced record had lent out, if one is kept.
void ReleaseKeptBorrow();

// For the end of a process whose other threads the system has stopped (on
// Windows, before the library's own teardown), perhaps inside a call of
// ours: the record is then left to the system instead of destroyed, which
// would wait for those calls for ever.
void LeaveCurrentRecordAtProcessEnd();

}  // namespace scrivel

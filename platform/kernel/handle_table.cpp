// The table of live kernel objects. Handle values are never reused within a
// process, so a closed handle stays unknown even after its slot's memory has
// gone to a new object.
#include <mutex>
#include <unordered_map>

#include "kernel/handles.h"

namespace platform::detail {
namespace {

// Constant-initialised and trivially destroyed: usable from other modules'
// destructors at exit.
std::mutex tableLock;
// Made on first use and freed, with the objects still in it, when the library
// is unloaded (or the process ends), after every module that links it has run
// its own clean-up. Only touched with tableLock held.
struct Table {
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Multiples of 4, as the platform's handles are, starting well clear of
  // null, small constants and INVALID_HANDLE_VALUE.
  uintptr_t next = 0x1000;
};
Table* table = nullptr;

__attribute__((destructor)) void FreeTable() {
  std::lock_guard<std::mutex> hold(tableLock);
  delete table;
  table = nullptr;
}

uintptr_t Key(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;  // MakeObject has said why
  std::lock_guard<std::mutex> hold(tableLock);
  try {
    if (!table) table = new Table;
    const uintptr_t key = table->next;
    table->objects.emplace(key, std::move(object));
    table->next += 4;
    return reinterpret_cast<HANDLE>(key);
  } catch (const std::bad_alloc&) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleKind kind) {
  std::lock_guard<std::mutex> hold(tableLock);
  if (!table) return nullptr;
  auto it = table->objects.find(Key(handle));
  if (it == table->objects.end() || it->second->kind != kind) return nullptr;
  return it->second;
}

std::shared_ptr<KernelObject> TakeHandle(HANDLE handle, bool (*accepts)(HandleKind)) {
  std::lock_guard<std::mutex> hold(tableLock);
  if (!table) return nullptr;
  auto it = table->objects.find(Key(handle));
  if (it == table->objects.end() || !accepts(it->second->kind)) return nullptr;
  std::shared_ptr<KernelObject> object = it->second;
  if (!object->permanent) table->objects.erase(it);
  return object;
}

}  // namespace platform::detail

// File searches. A search reads its folder as it goes, one match per call,
// as the platform's does, so it holds no list of names.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/utf16.h"

using namespace platform::detail;

namespace {

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The platform's matching: '*' any run, '?' one character, nothing else special.
// Names are compared as UTF-16 units, as the platform compares them, so that '?'
// stands for one character however many bytes it takes in UTF-8.
bool WildcardMatch(const char16_t* pattern, const char16_t* name) {
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name) {
    if (*pattern == u'?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == u'\0';
}

void FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  struct stat info;
  std::string full = folder.empty() ? name : folder + "/" + name;
  if (stat(full.c_str(), &info) == 0) {
    data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  std::u16string wide = platform::Utf8ToUtf16(name);
  size_t n = wide.size() < MAX_PATH - 1 ? wide.size() : MAX_PATH - 1;
  std::memcpy(data->cFileName, wide.data(), n * sizeof(char16_t));
}

struct FindObject final : KernelObject {
  FindObject() : KernelObject(HandleKind::Find) {}
  ~FindObject() override {
    if (dir) closedir(dir);
  }
  // The next name that matches, false when there is none. A search without
  // wildcards has its one name in `single`.
  bool Next(std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    if (!dir) {
      name = std::move(single);
      single.clear();
      return !name.empty();
    }
    while (dirent* entry = readdir(dir)) {
      if (WildcardMatch(pattern.c_str(), platform::Utf8ToUtf16(entry->d_name).c_str())) {
        name = entry->d_name;
        return true;
      }
    }
    return false;
  }

  std::mutex lock;  // one search used from two threads reads its folder in turn
  std::string folder;
  DIR* dir = nullptr;
  std::u16string pattern;
  std::string single;
};

}  // namespace

PLATFORM_API HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
  std::string path;
  if (!fileName || !findData || !platform::PathToPosix(fileName, path) || path.empty()) {
    lastError = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  // stat() of the name as given: "file/" names no file, "folder/" the folder.
  const std::string given = path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);

  std::shared_ptr<FindObject> find = MakeObject<FindObject>();
  if (!find) return INVALID_HANDLE_VALUE;
  find->folder = folder;
  if (!HasWildcard(last)) {
    struct stat info;
    if (stat(given.c_str(), &info) == 0) find->single = last.empty() ? path : last;
  } else {
    find->dir = opendir(folder.empty() ? "." : folder.c_str());
    find->pattern = platform::Utf8ToUtf16(last);
  }
  std::string first;
  if (!find->Next(first)) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  FillFindData(folder, first, findData);
  HANDLE handle = InsertHandle(std::move(find));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* findData) {
  std::shared_ptr<FindObject> find = FindHandleAs<FindObject>(handle, HandleKind::Find);
  if (!find) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  std::string name;
  if (!findData || !find->Next(name)) {
    lastError = findData ? ERROR_NO_MORE_FILES : ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  FillFindData(find->folder, name, findData);
  return TRUE;
}

PLATFORM_API BOOL WINAPI FindClose(HANDLE handle) {
  if (!TakeHandle(handle, [](HandleKind kind) { return kind == HandleKind::Find; })) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  return TRUE;
}

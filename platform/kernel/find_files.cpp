#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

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

  auto* find = new (std::nothrow) FindObject{{HandleKind::Find}, {}, folder, 0};
  if (!find) return INVALID_HANDLE_VALUE;
  DIR* dir = nullptr;
  try {
    if (!HasWildcard(last)) {
      struct stat info;
      if (stat(given.c_str(), &info) == 0) find->matches.push_back(last.empty() ? path : last);
    } else if ((dir = opendir(folder.empty() ? "." : folder.c_str()))) {
      std::u16string pattern = platform::Utf8ToUtf16(last);
      while (dirent* entry = readdir(dir)) {
        if (WildcardMatch(pattern.c_str(), platform::Utf8ToUtf16(entry->d_name).c_str()))
          find->matches.push_back(entry->d_name);
      }
    }
  } catch (...) {
    find->matches.clear();
  }
  if (dir) closedir(dir);
  if (find->matches.empty()) {
    delete find;
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  FillFindData(folder, find->matches[find->next++], findData);
  return find;
}

PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* findData) {
  auto* find = HandleAs<FindObject>(handle, HandleKind::Find);
  if (!find || !findData || find->next >= find->matches.size()) {
    lastError = ERROR_FILE_NOT_FOUND;
    return FALSE;
  }
  FillFindData(find->folder, find->matches[find->next++], findData);
  return TRUE;
}

PLATFORM_API BOOL WINAPI FindClose(HANDLE handle) {
  auto* find = HandleAs<FindObject>(handle, HandleKind::Find);
  if (!find) return FALSE;
  find->kind = HandleKind{0};
  delete find;
  return TRUE;
}

// Whole-file reads and writes on UTF-16 paths.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include "kestrin_frame.h"
#include "frame/non_copyable.h"

namespace kestrin {

// A file read whole by LoadWebPImageBin; its bytes are released with
// LocalFree when the owner goes.
struct FileBytes : NonCopyable {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  ~FileBytes() { Release(); }
  // LoadWebPImageBin's result (a null name gives -1); bytes are held only when
  // it is above 0.
  int64_t Load(const WCHAR* fileName);
  void Release();
};

// -1 when a file or directory matches the name (wildcards honoured), else 0.
int32_t FileExists(const WCHAR* fileName);

enum class FileSizeResult : int64_t { CannotOpen = -1, SizeUnreadable = -2 };
// Size in bytes, or a FileSizeResult.
int64_t QueryFileSize(const WCHAR* fileName);

// A short write (-3) is never the answer: the writer writes until every byte
// is out or the file system fails it (WriteFailed).
enum class WriteResult : int32_t { Written = 1, CannotCreate = -1, WriteFailed = -2, ShortWrite = -3 };
// Creates or replaces the file with exactly these bytes through the platform's
// whole-file writer (kernel/whole_file.h): a WriteResult. On failure an
// existing file is left as it was.
int32_t WriteBytesToFile(const WCHAR* fileName, uint32_t byteCount, const void* bytes);

}  // namespace kestrin

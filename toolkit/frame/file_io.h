// Whole-file reads and writes on UTF-16 paths.
#pragma once

#include <cstdint>

#include "kestrin_frame.h"

// A file read whole by LoadWebPImageBin; its bytes are released with
// LocalFree when the owner goes.
struct FileBytes {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  FileBytes() = default;
  ~FileBytes() { Release(); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // LoadWebPImageBin's result (a null name gives -1); bytes are held only when
  // it is above 0.
  int64_t Load(const char16_t* fileName);
  void Release();
};

// -1 when a file or directory matches the name (wildcards honoured), else 0.
int32_t FileExists(const char16_t* fileName);
// Size in bytes, -1 when the file cannot be opened, -2 when its size cannot be read.
int64_t QueryFileSize(const char16_t* fileName);
// Creates or replaces the file with exactly these bytes: 1, or -1 cannot create,
// -2 write failed, -3 short write. The replacement is atomic: on failure an
// existing file is left as it was.
int32_t WriteBytesToFile(const char16_t* fileName, uint32_t byteCount, const void* bytes);

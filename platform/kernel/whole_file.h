// The one way our code writes a file: whole, so that nothing the user had is
// lost. The bytes go to a new temporary file of a short name of our own in
// the target's folder (created exclusively), are flushed to the disk, and the
// temporary is renamed over the target in one step. A failure, or the process
// killed at any moment, leaves the old file as it was (or no file, where none
// was); only the temporary is removed, never the target or anything else the
// call did not create.
//
// A target that is no regular file (a device, a FIFO) has no content to keep
// and must stay what it is: it is written in place, never truncated or
// removed; a FIFO that nobody reads is refused at once instead of waited on.
// A symbolic link to a file stays, and the file it names is replaced.
//
// Temporaries left by writers that were killed are removed by the next write
// into their folder once they are a day old: a younger one may be another
// writer's at work.
#pragma once

#include "win_types.h"

#ifdef __cplusplus
#include "wide_string.h"
#endif

// Results of WriteWholeFileW; the last error (GetLastError) says why it failed.
#define WHOLE_FILE_WRITTEN 1
// Neither the target nor a temporary beside it could be made or opened: no
// such folder, no permission, a read-only file, a folder of that name, a FIFO
// without a reader. Nothing changed.
#define WHOLE_FILE_NOT_CREATED (-1)
// Writing, flushing or replacing failed (a full disk, a device that refuses
// the bytes). The old file is as it was; a device has what it took.
#define WHOLE_FILE_NOT_WRITTEN (-2)

// Writes `byteCount` bytes from `bytes` as the whole content of `fileName`:
// WHOLE_FILE_WRITTEN, or one of the failures above. An existing file's
// permission bits go over to the new one.
PLATFORM_API INT WINAPI WriteWholeFileW(LPCWSTR fileName, LPCVOID bytes, ULONGLONG byteCount);

#ifdef __cplusplus
namespace platform {
// A new, empty file in the folder of `fileName`, created exclusively under a
// temporary name of the writer's pattern (so that a caller killed before it
// renames or removes it leaves nothing the next write would not clean up):
// its name, or an empty string with the last error set. For a caller that
// writes several files first and replaces their targets only once all are
// written.
PLATFORM_CXX_API WideString CreateTemporaryBeside(LPCWSTR fileName);
}  // namespace platform
#endif

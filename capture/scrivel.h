/* The capture library's exported interface: the newest frame of a window, a
   monitor or a rectangle of a monitor as a CPU pixel buffer. One capture at a
   time per process. Every out-argument may be null. */
#ifndef SCRIVEL_H
#define SCRIVEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && defined(SCRIVEL_BUILD) && !defined(_WIN32)
#define SCRIVEL_API __attribute__((visibility("default")))
#else
/* On Windows the DLL's export table comes from its .def file. */
#define SCRIVEL_API
#endif

/* Output layouts of SetPixelFormatInt. */
enum { SCRIVEL_LAYOUT_BGRA = 0, SCRIVEL_LAYOUT_RGBA = 1, SCRIVEL_LAYOUT_BGR = 2 };

SCRIVEL_API int InitCapture(void* window, int* width, int* height);
SCRIVEL_API int InitPrimaryMonitorCapture(int* width, int* height);
SCRIVEL_API int InitMonitorCapture(int monitorIndex, int* width, int* height);
SCRIVEL_API int InitRegionCapture(int x, int y, int width, int height, int* outWidth, int* outHeight);
SCRIVEL_API int InitMonitorRegionCapture(int monitorIndex, int x, int y, int width, int height, int* outWidth,
                                         int* outHeight);
SCRIVEL_API int GetMonitorCount(void);
SCRIVEL_API int GetCaptureMonitorInfo(int monitorIndex, int* left, int* top, int* width, int* height,
                                      int* isPrimary);
SCRIVEL_API int GetRegionInfo(int* x, int* y, int* width, int* height, int* monitorWidth, int* monitorHeight);
SCRIVEL_API int GetCaptureMode(void);
SCRIVEL_API int SetCursorCapture(int enable);
SCRIVEL_API int SetBorderRequired(int required);
SCRIVEL_API int SetPixelFormatInt(int formatCode);
SCRIVEL_API int GetCapturedFrame(uint8_t* destination, int destinationSize);
SCRIVEL_API uint8_t* GetCapturedFramePtr(int* stride, int* size);
SCRIVEL_API void ReleaseCapturedFrame(void);
SCRIVEL_API int GetBufferInfo(int* frameSize, int* bufferedSize, int* hasNewFrame, int* stride);
SCRIVEL_API int GetCurrentSize(int* width, int* height);
SCRIVEL_API int GetLastFrameTiming(int64_t* counter, int64_t* frameCount);
SCRIVEL_API void PauseCapture(void);
SCRIVEL_API void ResumeCapture(void);
SCRIVEL_API void CleanupCapture(void);

#ifdef __cplusplus
}
#endif

#endif

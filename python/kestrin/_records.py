"""The C records that cross the toolkit's interface, laid out as its headers
and libwebp's declare them on x86-64."""

from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char_p, c_double, c_float, c_int, c_int32, c_int64, c_size_t, c_uint8, c_uint32
from ctypes import c_uint64, c_void_p

# libwebp's interface versions the records below belong to; libwebp accepts any
# library of the same major version.
WEBP_ENCODER_ABI_VERSION = 0x020F
WEBP_DECODER_ABI_VERSION = 0x0209
WEBP_DEMUX_ABI_VERSION = 0x0107
WEBP_MUX_ABI_VERSION = 0x0108

# Field names of libwebp's WebPConfig, in order; quality and target_PSNR are floats.
CONFIG_FIELDS = (
    "lossless", "quality", "method", "image_hint", "target_size", "target_PSNR", "segments", "sns_strength",
    "filter_strength", "filter_sharpness", "filter_type", "autofilter", "alpha_compression", "alpha_filtering",
    "alpha_quality", "pass", "show_compressed", "preprocessing", "partitions", "partition_limit",
    "emulate_jpeg_size", "thread_level", "low_memory", "near_lossless", "exact", "use_delta_palette",
    "use_sharp_yuv", "qmin", "qmax",
)
FLOAT_CONFIG_FIELDS = frozenset({"quality", "target_PSNR"})


class WebPConfig(ctypes.Structure):
    _fields_ = [(name, c_float if name in FLOAT_CONFIG_FIELDS else c_int) for name in CONFIG_FIELDS]


class WebPBitstreamFeatures(ctypes.Structure):
    _fields_ = [("width", c_int), ("height", c_int), ("has_alpha", c_int), ("has_animation", c_int),
                ("format", c_int), ("pad", c_uint32 * 5)]


class PixelLimits(ctypes.Structure):
    """The readers' limits (kernel/pixel_limits.h): pixels of one image, and
    canvas pixels times frames of one conversion; 0 is no limit."""
    _fields_ = [("imagePixels", c_uint64), ("conversionPixels", c_uint64)]


class WebPMemoryResult(ctypes.Structure):
    _fields_ = [("picture", c_void_p), ("writer", c_void_p), ("data", POINTER(c_uint8)), ("dataSize", c_uint64)]


class AnimFileInfo(ctypes.Structure):
    _fields_ = [("canvasWidth", c_uint32), ("canvasHeight", c_uint32), ("frameCount", c_uint32),
                ("totalDurationMs", c_int32), ("framesPerSecond", c_double)]


class BitmapFrameEntry(ctypes.Structure):
    _fields_ = [("bitmap", c_void_p), ("durationMs", c_int64)]


class AnimSourceList(ctypes.Structure):
    _fields_ = [("fileNames", POINTER(c_char_p)), ("delaysMs", POINTER(c_uint32))]


class PlayerHandle(ctypes.Structure):
    _fields_ = [("fileName", c_void_p), ("window", c_void_p), ("drawWidth", c_int32), ("drawHeight", c_int32),
                ("callback", c_void_p), ("thread", c_void_p), ("status", c_int32)]


class RECT(ctypes.Structure):
    _fields_ = [("left", c_int32), ("top", c_int32), ("right", c_int32), ("bottom", c_int32)]


class MONITORINFO(ctypes.Structure):
    _fields_ = [("cbSize", c_uint32), ("rcMonitor", RECT), ("rcWork", RECT), ("dwFlags", c_uint32)]


class GdiplusStartupInput(ctypes.Structure):
    _fields_ = [("GdiplusVersion", c_uint32), ("DebugEventCallback", c_void_p),
                ("SuppressBackgroundThread", c_int32), ("SuppressExternalCodecs", c_int32)]


class GpRect(ctypes.Structure):
    _fields_ = [("X", c_int32), ("Y", c_int32), ("Width", c_int32), ("Height", c_int32)]


class BitmapData(ctypes.Structure):
    _fields_ = [("Width", c_uint32), ("Height", c_uint32), ("Stride", c_int32), ("PixelFormat", c_int32),
                ("Scan0", c_void_p), ("Reserved", c_size_t)]


class WebPData(ctypes.Structure):
    _fields_ = [("bytes", c_void_p), ("size", c_size_t)]


class WebPIterator(ctypes.Structure):
    _fields_ = [("frame_num", c_int), ("num_frames", c_int), ("x_offset", c_int), ("y_offset", c_int),
                ("width", c_int), ("height", c_int), ("duration", c_int), ("dispose_method", c_int),
                ("complete", c_int), ("fragment", WebPData), ("has_alpha", c_int), ("blend_method", c_int),
                ("pad", c_uint32 * 2), ("private_", c_void_p)]


class WebPChunkIterator(ctypes.Structure):
    _fields_ = [("chunk_num", c_int), ("num_chunks", c_int), ("chunk", WebPData), ("pad", c_uint32 * 6),
                ("private_", c_void_p)]


class WebPPicture(ctypes.Structure):
    _fields_ = [("use_argb", c_int), ("colorspace", c_int), ("width", c_int), ("height", c_int),
                ("y", c_void_p), ("u", c_void_p), ("v", c_void_p), ("y_stride", c_int), ("uv_stride", c_int),
                ("a", c_void_p), ("a_stride", c_int), ("pad1", c_uint32 * 2),
                ("argb", c_void_p), ("argb_stride", c_int), ("pad2", c_uint32 * 3),
                ("writer", c_void_p), ("custom_ptr", c_void_p), ("extra_info_type", c_int), ("extra_info", c_void_p),
                ("stats", c_void_p), ("error_code", c_int), ("progress_hook", c_void_p), ("user_data", c_void_p),
                ("pad3", c_uint32 * 3), ("pad4", c_void_p), ("pad5", c_void_p), ("pad6", c_uint32 * 8),
                ("memory_", c_void_p), ("memory_argb_", c_void_p), ("pad7", c_void_p * 2)]


class WebPMuxAnimParams(ctypes.Structure):
    _fields_ = [("bgcolor", c_uint32), ("loop_count", c_int)]


class WebPAnimEncoderOptions(ctypes.Structure):
    _fields_ = [("anim_params", WebPMuxAnimParams), ("minimize_size", c_int), ("kmin", c_int), ("kmax", c_int),
                ("allow_mixed", c_int), ("verbose", c_int), ("padding", c_uint32 * 4)]


# The sizes the C headers check; a wrong field above would fail here at import.
for _record, _size in ((PixelLimits, 16), (WebPConfig, 116), (WebPBitstreamFeatures, 40), (WebPMemoryResult, 32), (AnimFileInfo, 24),
                       (BitmapFrameEntry, 16), (AnimSourceList, 16), (GdiplusStartupInput, 24), (GpRect, 16),
                       (BitmapData, 32), (WebPIterator, 80), (PlayerHandle, 48),
                       (RECT, 16), (MONITORINFO, 40), (WebPChunkIterator, 56), (WebPPicture, 256),
                       (WebPMuxAnimParams, 8), (WebPAnimEncoderOptions, 44)):
    if ctypes.sizeof(_record) != _size:  # pragma: no cover
        raise ImportError(f"{_record.__name__} is {ctypes.sizeof(_record)} bytes, not {_size}")

# GDI+ values the package uses.
PIXEL_FORMAT_24BPP_RGB = 0x21808
PIXEL_FORMAT_32BPP_RGB = 0x22009
PIXEL_FORMAT_32BPP_ARGB = 0x26200A
IMAGE_LOCK_MODE_READ = 1

# A progress callback: (percent, reserved) -> 0 to stop.
ProgressCallback = ctypes.CFUNCTYPE(c_int32, c_int32, c_int32)
# EnumDisplayMonitors' callback: (monitor, dc, rectangle, data) -> FALSE to stop.
MonitorEnumProc = ctypes.CFUNCTYPE(c_int32, c_void_p, c_void_p, POINTER(RECT), ctypes.c_ssize_t)
# A screen recorder: region, seconds, fps, output, cursor, loop, config, progress.
_RECORDER = (c_int32, [c_int32, c_int32, c_int32, c_int32, c_int32, ctypes.c_uint16, c_char_p, c_uint8, c_int32,
                       POINTER(WebPConfig), ProgressCallback])

# Prototypes: name -> (result type, argument types). UTF-16 strings pass as
# c_char_p over null-terminated UTF-16LE bytes.
_u16 = c_char_p
PROTOTYPES = {
    # The toolkit's exports.
    "LoadWebPImageBin": (c_int64, [_u16, POINTER(POINTER(c_uint8))]),
    "WebP_FreeUp": (c_int32, [POINTER(WebPMemoryResult)]),
    "Web_DLL_Version2": (c_char_p, []),
    "WebP_GetFeatures": (c_int32, [c_void_p, c_uint64, POINTER(WebPBitstreamFeatures), c_int32]),
    "WebP_BitmapCreateGDIp": (c_void_p, [c_void_p, c_uint64, c_int32, c_uint8, c_int32, c_uint8,
                                         POINTER(c_uint32)]),
    "_GDIPlus_BitmapCreateFromMemory3": (c_void_p, [c_void_p, c_uint32, c_int32, c_uint32]),
    "BitmapCountColors": (c_uint32, [c_void_p]),
    "WebP_CreateWebPAdvancedFromBitmap": (c_int32, [_u16, c_void_p, POINTER(WebPConfig), c_uint8,
                                                    POINTER(WebPMemoryResult)]),
    "WebP_ReencodeWebPImage": (c_int32, [_u16, _u16, POINTER(WebPConfig), c_void_p, c_int64, ctypes.c_uint16,
                                         ctypes.c_uint16]),
    "WebP_ScaleImage": (c_int32, [_u16, c_int32, c_int32, _u16]),
    "WebP_GetImagesDiffFromFile": (c_int32, [_u16, _u16, c_int32, POINTER(POINTER(c_float))]),
    "WebP_GetImageQuality": (c_int32, [_u16]),
    "WebP_GetAmountOfAnimFrames": (c_int64, [_u16]),
    "WebP_GetDimOfAnimFrames": (c_uint32, [_u16]),
    "WebP_GetAnimFileInfo": (c_int32, [_u16, POINTER(AnimFileInfo)]),
    "WebP_ExtractAnimFramesToDisk": (c_int32, [_u16, _u16, c_char_p]),
    "WebP_ExtractAnimFramesToMem": (c_int32, [_u16, POINTER(POINTER(BitmapFrameEntry)), c_int32, c_uint8]),
    "WebP_CreateWebPCreateAnim": (c_int32, [POINTER(AnimSourceList), c_uint64, _u16, c_int32, POINTER(WebPConfig),
                                            ProgressCallback]),
    "WebP_ConvertGIF2WebP": (c_int32, [_u16, _u16, c_int32, POINTER(WebPConfig), ProgressCallback]),
    "WebP_ConvertAPNG2WebP": (c_int32, [_u16, _u16, c_int32, ctypes.c_uint16, POINTER(WebPConfig),
                                        ProgressCallback]),
    "WebP_ReencodeAnimWebPImage": (c_int32, [_u16, _u16, POINTER(WebPConfig), ctypes.c_uint16, ctypes.c_uint16]),
    "WebP_PlayAnimFile": (POINTER(PlayerHandle), [_u16, c_void_p, c_int32, c_int32, ProgressCallback]),
    "WebP_StopAnimFile": (c_int32, [POINTER(PlayerHandle)]),
    "WebP_CreateWebPCreateAnimFromScreenCapture": _RECORDER,
    "WebP_CreateWebPCreateAnimFromScreenCaptureXP": _RECORDER,
    "WebP_CreateWebPCreateAnimFromGraphicsCapture": _RECORDER,
    # The platform layer: memory, GDI+, the diagnostic counts, threads and monitors.
    "LocalFree": (c_void_p, [c_void_p]),
    "WriteWholeFileW": (c_int32, [_u16, c_char_p, c_uint64]),
    "GetLastError": (c_uint32, []),
    "GetPixelLimits": (None, [POINTER(PixelLimits)]),
    "SetPixelLimits": (None, [POINTER(PixelLimits)]),
    "SetThreadPixelLimits": (None, [POINTER(PixelLimits)]),
    "GdiplusStartup": (c_int32, [POINTER(ctypes.c_size_t), POINTER(GdiplusStartupInput), c_void_p]),
    "GdiplusShutdown": (None, [ctypes.c_size_t]),
    "GdipCreateBitmapFromScan0": (c_int32, [c_int32, c_int32, c_int32, c_int32, c_void_p, POINTER(c_void_p)]),
    "GdipDisposeImage": (c_int32, [c_void_p]),
    "GdipGetImageWidth": (c_int32, [c_void_p, POINTER(c_uint32)]),
    "GdipGetImageHeight": (c_int32, [c_void_p, POINTER(c_uint32)]),
    "GdipGetImagePixelFormat": (c_int32, [c_void_p, POINTER(c_int32)]),
    "GdipBitmapLockBits": (c_int32, [c_void_p, POINTER(GpRect), c_uint32, c_int32, POINTER(BitmapData)]),
    "GdipBitmapUnlockBits": (c_int32, [c_void_p, POINTER(BitmapData)]),
    "GdiplusDiagnosticCounts": (None, [POINTER(c_uint32), POINTER(c_uint32)]),
    "GdiDiagnosticObjectCount": (c_uint32, []),
    "WaitForSingleObject": (c_uint32, [c_void_p, c_uint32]),
    "EnumDisplayMonitors": (c_int32, [c_void_p, c_void_p, MonitorEnumProc, ctypes.c_ssize_t]),
    "GetDesktopWindow": (c_void_p, []),
    "MonitorFromWindow": (c_void_p, [c_void_p, c_uint32]),
    "GetMonitorInfoA": (c_int32, [c_void_p, POINTER(MONITORINFO)]),
    # libwebp.
    "WebPGetDecoderVersion": (c_int, []),
    "WebPConfigInitInternal": (c_int, [POINTER(WebPConfig), c_int, c_float, c_int]),
    "WebPValidateConfig": (c_int, [POINTER(WebPConfig)]),
    "WebPDemuxInternal": (c_void_p, [POINTER(WebPData), c_int, c_void_p, c_int]),
    "WebPDemuxGetI": (c_uint32, [c_void_p, c_int]),
    "WebPDemuxGetFrame": (c_int, [c_void_p, c_int, POINTER(WebPIterator)]),
    "WebPDemuxNextFrame": (c_int, [POINTER(WebPIterator)]),
    "WebPDemuxReleaseIterator": (None, [POINTER(WebPIterator)]),
    "WebPDemuxDelete": (None, [c_void_p]),
    "WebPDemuxGetChunk": (c_int, [c_void_p, c_char_p, c_int, POINTER(WebPChunkIterator)]),
    "WebPDemuxReleaseChunkIterator": (None, [POINTER(WebPChunkIterator)]),
    "WebPFree": (None, [c_void_p]),
    "WebPPictureInitInternal": (c_int, [POINTER(WebPPicture), c_int]),
    "WebPPictureImportBGRA": (c_int, [POINTER(WebPPicture), c_void_p, c_int]),
    "WebPPictureImportBGRX": (c_int, [POINTER(WebPPicture), c_void_p, c_int]),
    "WebPPictureFree": (None, [POINTER(WebPPicture)]),
    "WebPAnimEncoderOptionsInitInternal": (c_int, [POINTER(WebPAnimEncoderOptions), c_int]),
    "WebPAnimEncoderNewInternal": (c_void_p, [c_int, c_int, POINTER(WebPAnimEncoderOptions), c_int]),
    "WebPAnimEncoderAdd": (c_int, [c_void_p, POINTER(WebPPicture), c_int, POINTER(WebPConfig)]),
    "WebPAnimEncoderAssemble": (c_int, [c_void_p, POINTER(WebPData)]),
    "WebPAnimEncoderGetError": (c_char_p, [c_void_p]),
    "WebPAnimEncoderDelete": (None, [c_void_p]),
    "WebPMuxCreateInternal": (c_void_p, [POINTER(WebPData), c_int, c_int]),
    "WebPMuxSetChunk": (c_int, [c_void_p, c_char_p, POINTER(WebPData), c_int]),
    "WebPMuxGetAnimationParams": (c_int, [c_void_p, POINTER(WebPMuxAnimParams)]),
    "WebPMuxSetAnimationParams": (c_int, [c_void_p, POINTER(WebPMuxAnimParams)]),
    "WebPMuxAssemble": (c_int, [c_void_p, POINTER(WebPData)]),
    "WebPMuxDelete": (None, [c_void_p]),
}

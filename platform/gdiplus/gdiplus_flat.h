// The GDI+ flat interface: the subset this system uses, with GDI+'s status
// values and x86-64 record layouts. Objects live in the platform_gdiplus shared
// library, so every module of a process shares them and the session count.
#pragma once

#include "../gdi/gdi.h"
#include "gdiplus_names.h"
#include "../kernel/hglobal_stream.h"
#include "../kernel/win_types.h"

// Declares the boundary that C and C++ callers use to make, read, draw on and save images. Work
// runs between GdiplusStartup and GdiplusShutdown: an image comes from memory, a stream, a file or
// an HBITMAP, is reached through an opaque handle, and is given back with GdipDisposeImage. The
// image calls return a status and pass results through pointer parameters. Saving takes an encoder
// CLSID, which callers find by asking GdipGetImageEncodersSize for the list's size and then
// GdipGetImageEncoders for the list. Callers compile these records into their own code, so the
// assertions stop the build when a size or offset moves.
typedef enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  // For a failed save, this covers every last error that WriteFailureStatus has no closer status
  // for.
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
} GpStatus;

typedef float REAL;
// Alpha sits in the top byte: 0x80FF0000 is half-transparent red. In little-endian memory that
// reads B, G, R, A, the order the encoders take.
typedef DWORD ARGB;
typedef INT PixelFormat;

// Pixel formats (index in bits 0-7, bits per pixel in 8-15, flags above).
#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
// Set together with PixelFormatAlpha, never instead of it, so testing the alpha flag alone does
// not tell straight from premultiplied pixels.
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
#define PixelFormatDontCare 0
#define PixelFormat1bppIndexed (1 | (1 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat4bppIndexed (2 | (4 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat16bppGrayScale (4 | (16 << 8) | PixelFormatExtended)
#define PixelFormat16bppRGB555 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppRGB565 (6 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppARGB1555 (7 | (16 << 8) | PixelFormatAlpha | PixelFormatGDI)
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
// 10 | 0x2000 | 0x40000 | 0x20000 | 0x200000 gives 0x26200A. GdipSaveImageToFile can read rows
// stored this way in place if they are width * 4 bytes apart; other formats are first copied to
// this layout.
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
#define PixelFormat32bppPARGB (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)
#define PixelFormat48bppRGB (12 | (48 << 8) | PixelFormatExtended)
#define PixelFormat64bppARGB (13 | (64 << 8) | PixelFormatAlpha | PixelFormatCanonical | PixelFormatExtended)
#define PixelFormat64bppPARGB (14 | (64 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatExtended)
PLATFORM_STATIC_ASSERT(PixelFormat32bppARGB == 0x26200A, "PixelFormat32bppARGB value");
PLATFORM_STATIC_ASSERT(PixelFormat24bppRGB == 0x21808, "PixelFormat24bppRGB value");

// Bits to be ORed: 3 asks for reading and writing. While a lock with the write bit is active, a
// save works from a copy of the pixels instead of the image's own rows.
typedef enum ImageLockMode {
  ImageLockModeRead = 1,
  ImageLockModeWrite = 2,
  ImageLockModeUserInputBuf = 4,
} ImageLockMode;

typedef enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 } GpUnit;

// 24 bytes: the 4-byte version, 4 of padding that align the pointer, the pointer's 8, then two
// 4-byte BOOLs.
typedef struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
} GdiplusStartupInput;
PLATFORM_STATIC_ASSERT(sizeof(GdiplusStartupInput) == 24, "GdiplusStartupInput layout");

typedef struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
} GdiplusStartupOutput;

typedef struct Rect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
} GpRect;
PLATFORM_STATIC_ASSERT(sizeof(GpRect) == 16, "Rect layout");

typedef struct BitmapData {
  UINT Width;
  UINT Height;
  // Signed byte step from one row to the next; a negative value describes rows that run upwards in
  // memory from Scan0.
  INT Stride;
  // Typed INT because the member's name hides the PixelFormat type inside this struct, and C++
  // compilers may reject a member declared with the very name it hides.
  INT PixelFormat;  // a PixelFormat value
  void* Scan0;
  UINT_PTR Reserved;
} BitmapData;
PLATFORM_STATIC_ASSERT(sizeof(BitmapData) == 32, "BitmapData layout");
// Catches a reordering of fields that leaves the total size at 32.
PLATFORM_STATIC_ASSERT(offsetof(BitmapData, Scan0) == 16, "BitmapData.Scan0");

// The name, description, extension and MIME pointers that GdipGetImageEncoders fills in lead into
// the caller's own block, behind the last record. A record copied elsewhere still depends on that
// block, so it must outlive the copy.
typedef struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  // Null in every record GdipGetImageEncoders writes.
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  // This and the three signature fields after it stay zero or null in the encoder list.
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
} ImageCodecInfo;
PLATFORM_STATIC_ASSERT(sizeof(ImageCodecInfo) == 104, "ImageCodecInfo layout");
PLATFORM_STATIC_ASSERT(offsetof(ImageCodecInfo, MimeType) == 64, "ImageCodecInfo.MimeType");

#define EncoderParameterValueTypeByte 1
#define EncoderParameterValueTypeASCII 2
#define EncoderParameterValueTypeShort 3
#define EncoderParameterValueTypeLong 4
#define EncoderParameterValueTypeRational 5

typedef struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
} EncoderParameter;
// 16 + 4 + 4 + 8. An 8-byte ULONG, the size of unsigned long on 64-bit Linux, would make it 40 and
// fail here.
PLATFORM_STATIC_ASSERT(sizeof(EncoderParameter) == 32, "EncoderParameter layout");

// Parameter is the start of an array with Count entries, so three parameters take 8 + 3 * 32 = 104
// bytes, more than sizeof reports. On a save, a repeated quality entry overrides the earlier one,
// and entries with another Guid are skipped.
typedef struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
} EncoderParameters;
PLATFORM_STATIC_ASSERT(offsetof(EncoderParameters, Parameter) == 8, "EncoderParameters layout");

#define PropertyTagTypeByte 1
#define PropertyTagTypeASCII 2
#define PropertyTagTypeShort 3
#define PropertyTagTypeLong 4
#define PropertyTagTypeRational 5
#define PropertyTagFrameDelay 0x5100
#define PropertyTagLoopCount 0x5101

// 4 + 4 + 2, 6 bytes of padding, then the pointer. Since length counts bytes, ten values of type
// Long give 40.
typedef struct PropertyItem {
  ULONG id;
  ULONG length;  // bytes at value
  WORD type;
  void* value;
} PropertyItem;
PLATFORM_STATIC_ASSERT(sizeof(PropertyItem) == 24, "PropertyItem layout");

// Well-known GUIDs (values as GDI+ defines them).
PLATFORM_API const GUID FrameDimensionTime;
PLATFORM_API const GUID FrameDimensionPage;
// A save accepts this parameter as exactly one Long from 0 to 100, and fails with InvalidParameter
// otherwise, even for encoders that have no use for quality.
PLATFORM_API const GUID EncoderQuality;
// The format GUIDs name file formats, not encoders. Passing one to GdipSaveImageToFile as the
// CLSID yields UnknownImageFormat.
PLATFORM_API const GUID ImageFormatBMP;
PLATFORM_API const GUID ImageFormatJPEG;
PLATFORM_API const GUID ImageFormatGIF;
PLATFORM_API const GUID ImageFormatTIFF;
PLATFORM_API const GUID ImageFormatPNG;

// Opaque handles. In C++ GpBitmap is a GpImage, so a bitmap passes where an
// image is asked for without a cast; C callers cast.
#ifdef __cplusplus
struct GpImage {};
// The conversion goes one way: turning a GpImage pointer into a GpBitmap pointer still needs a
// cast.
struct GpBitmap : GpImage {};
struct GpGraphics {};
#else
typedef struct GpImage GpImage;
typedef struct GpBitmap GpBitmap;
typedef struct GpGraphics GpGraphics;
#endif

// Sessions: starts nest; objects are usable while any session runs.
PLATFORM_API GpStatus WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                            GdiplusStartupOutput* output);
PLATFORM_API void WINAPI GdiplusShutdown(ULONG_PTR token);

// Bitmaps and images.
PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                                       BYTE* scan0, GpBitmap** bitmap);
PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
PLATFORM_API GpStatus WINAPI GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image);
PLATFORM_API GpStatus WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image);
// May be called while another thread is saving the image: the save shares ownership of the pixels
// it reads, and afterwards looks the image up again by handle and serial before touching it.
PLATFORM_API GpStatus WINAPI GdipDisposeImage(GpImage* image);
PLATFORM_API GpStatus WINAPI GdipGetImageDimension(GpImage* image, REAL* width, REAL* height);
PLATFORM_API GpStatus WINAPI GdipGetImageWidth(GpImage* image, UINT* width);
PLATFORM_API GpStatus WINAPI GdipGetImageHeight(GpImage* image, UINT* height);
PLATFORM_API GpStatus WINAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
PLATFORM_API GpStatus WINAPI GdipGetImageRawFormat(GpImage* image, GUID* format);
PLATFORM_API GpStatus WINAPI GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags,
                                                PixelFormat format, BitmapData* lockedData);
PLATFORM_API GpStatus WINAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* lockedData);
PLATFORM_API GpStatus WINAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
PLATFORM_API GpStatus WINAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
PLATFORM_API GpStatus WINAPI GdipCloneImage(GpImage* image, GpImage** clone);

// Frames and properties.
PLATFORM_API GpStatus WINAPI GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count);
PLATFORM_API GpStatus WINAPI GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensionIDs, UINT count);
PLATFORM_API GpStatus WINAPI GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count);
PLATFORM_API GpStatus WINAPI GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex);
PLATFORM_API GpStatus WINAPI GdipGetPropertyCount(GpImage* image, UINT* count);
PLATFORM_API GpStatus WINAPI GdipGetPropertyItemSize(GpImage* image, PROPID propId, UINT* size);
PLATFORM_API GpStatus WINAPI GdipGetPropertyItem(GpImage* image, PROPID propId, UINT size, PropertyItem* buffer);

// Encoders and saving.
PLATFORM_API GpStatus WINAPI GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
// Both numbers must equal what GdipGetImageEncodersSize returned; a larger buffer is refused too.
// Allocate size bytes, not numEncoders records: five records take 520 bytes and the texts follow
// them.
PLATFORM_API GpStatus WINAPI GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
// With null params, JPEG quality is 75. The CLSID and parameters are checked before any pixel is
// read. An encoder that gives up, as BMP does when the file would pass 32-bit sizes, returns
// GenericError and leaves the target file untouched.
PLATFORM_API GpStatus WINAPI GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoderClsid,
                                                 const EncoderParameters* params);

// Drawing.
PLATFORM_API GpStatus WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
PLATFORM_API GpStatus WINAPI GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width,
                                                INT height);
PLATFORM_API GpStatus WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width,
                                               REAL height);
PLATFORM_API GpStatus WINAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
PLATFORM_API GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics);

// GDI bitmaps: an HBITMAP (32-bit top-down DIB section) composed over `background`.
PLATFORM_API GpStatus WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, ARGB background);
PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE palette, GpBitmap** bitmap);

// Who reads and writes the image files behind this GDI+, for a credits line.
#if defined(_WIN32)
#define GDIPLUS_IMAGE_CODECS_CREDIT "images read and written by the system's GDI+"
#else
#define GDIPLUS_IMAGE_CODECS_CREDIT "images read and written with libpng, libjpeg-turbo, giflib and libtiff"
#endif

// Diagnostics of this library, not part of GDI+: the sessions running and the
// live images, bitmaps and graphics of the process (either pointer may be null).
PLATFORM_API void WINAPI GdiplusDiagnosticCounts(UINT* sessions, UINT* objects);

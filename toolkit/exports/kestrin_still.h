/* Still images: decoding into bitmaps, encoding bitmaps, re-encoding and
   scaling, comparison and quality estimate. */
#ifndef KESTRIN_STILL_H
#define KESTRIN_STILL_H

#include <stddef.h>
#include <stdint.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include "kestrin_api.h"
#include "kestrin_frame.h" /* WebPMemoryResult, WebP_FreeUp */

/* GDI+ objects, opaque to callers. */
struct GpImage;
struct GpBitmap;

/* libwebp's own records, as they cross this interface. */
KESTRIN_STATIC_ASSERT(sizeof(WebPBitstreamFeatures) == 40, "WebPBitstreamFeatures is 40 bytes");
KESTRIN_STATIC_ASSERT(offsetof(WebPBitstreamFeatures, width) == 0, "WebPBitstreamFeatures.width");
KESTRIN_STATIC_ASSERT(offsetof(WebPBitstreamFeatures, height) == 4, "WebPBitstreamFeatures.height");
KESTRIN_STATIC_ASSERT(offsetof(WebPBitstreamFeatures, has_alpha) == 8, "WebPBitstreamFeatures.has_alpha");
KESTRIN_STATIC_ASSERT(offsetof(WebPBitstreamFeatures, has_animation) == 12, "WebPBitstreamFeatures.has_animation");
KESTRIN_STATIC_ASSERT(offsetof(WebPBitstreamFeatures, format) == 16, "WebPBitstreamFeatures.format");
KESTRIN_STATIC_ASSERT(sizeof(WebPConfig) == 116, "WebPConfig is 29 four-byte fields");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, lossless) == 0, "WebPConfig.lossless");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, quality) == 4, "WebPConfig.quality");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, thread_level) == 84, "WebPConfig.thread_level");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, near_lossless) == 92, "WebPConfig.near_lossless");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, exact) == 96, "WebPConfig.exact");
KESTRIN_STATIC_ASSERT(offsetof(WebPConfig, qmax) == 112, "WebPConfig.qmax");

/* ---- Decoding ---- */

/* 1 when libwebp read the features of data (features filled as libwebp leaves
   them), else 0. */
KESTRIN_API int32_t WebP_BitmapGetInfo(const uint8_t* data, uint32_t size, WebPBitstreamFeatures* features);

/* libwebp's VP8StatusCode for the features of data; abiVersion is handed to
   libwebp unchanged (0x0200 ... 0x02FF, else 2 and features untouched). */
KESTRIN_API int32_t WebP_GetFeatures(const uint8_t* data, uint64_t size, WebPBitstreamFeatures* features,
                                     int32_t abiVersion);

/* A still WebP as a 32-bit ARGB GpBitmap (or, with returnHBITMAP, an HBITMAP
   composed over opaque black); null on failure. smoothAndNoise: 3x3 box filter
   then uniform noise of noiseAmount (0 -> 1, above 64 -> 64). colorCount is
   written when countColors is exactly 1 and it is not null. The caller disposes
   the GpBitmap within a GDI+ session of its own, or deletes the HBITMAP. */
KESTRIN_API void* WebP_BitmapCreateGDIp(const uint8_t* data, uint64_t size, int32_t smoothAndNoise,
                                        uint8_t noiseAmount, int32_t returnHBITMAP, uint8_t countColors,
                                        uint32_t* colorCount);

/* As above without options, from libwebp's R, G, B, A decode copied unchanged,
   so red and blue are traded; null on failure. */
KESTRIN_API struct GpBitmap* WebP_BitmapCreateGDIp_internal2(const uint8_t* data, uint64_t size);

/* Any image GDI+ reads, from memory, within the caller's GDI+ session: a
   GpBitmap, or with mode -1 an HBITMAP composed over background (ARGB); null
   on failure. */
KESTRIN_API void* _GDIPlus_BitmapCreateFromMemory3(const void* data, uint32_t size, int32_t mode,
                                                   uint32_t background);

/* Distinct 32-bit ARGB values of image (alpha included); 0 on failure. Runs
   within the caller's GDI+ session; not to be run on two threads at once. */
KESTRIN_API uint32_t BitmapCountColors(struct GpImage* image);

/* ---- Encoding ----
   Results: 1 written; -1 GDI+ session cannot start; -2 size unreadable or
   outside 1 ... 16383; simple exports: -3 no data from libwebp, -4 file not
   written; advanced export: -5 config rejected, -6 picture init failed,
   -7 encode failed (or no result record in memory mode), -8 file not written. */

/* Lossy, quality clamped to 0 ... 100 (NaN -> 0), written to fileName. */
KESTRIN_API int32_t WebP_CreateWebPLossySimpleFromBitmap(const KestrinWChar* fileName, struct GpImage* bitmap,
                                                         float quality);
/* Lossless, written to fileName. */
KESTRIN_API int32_t WebP_CreateWebPLosslessSimpleFromBitmap(const KestrinWChar* fileName, struct GpImage* bitmap);
/* Under the caller's config (exact is set to 1 when lossless is 1 and
   near_lossless 0). File mode writes fileName + ".webp"; memory mode fills
   result, released with WebP_FreeUp. */
KESTRIN_API int32_t WebP_CreateWebPAdvancedFromBitmap(const KestrinWChar* fileName, struct GpImage* bitmap,
                                                      WebPConfig* config, uint8_t toMemory,
                                                      WebPMemoryResult* result);

/* ---- Re-encoding and scaling ---- */

/* Re-encodes a still WebP (inputBytes/inputSize when given, else inputFile)
   under config, rescaled when newWidth and newHeight are both non-zero, to
   outputFile or, when null, inputFile + ".webp". 1, or -1 bad config, -2 no
   input file, -3 input unreadable, -4 not WebP, -5 animated, -6 undecodable,
   -7 picture init, -8 import, -9 rescale, -10 encode, -11 write. */
KESTRIN_API int32_t WebP_ReencodeWebPImage(const KestrinWChar* inputFile, const KestrinWChar* outputFile,
                                           const WebPConfig* config, const uint8_t* inputBytes, int64_t inputSize,
                                           uint16_t newWidth, uint16_t newHeight);

/* Rescales a still WebP file to width x height (each clamped to 1 ... 16383)
   and writes it losslessly. 1, or -1 no input file, -2 empty output path,
   -3 input not loadable, -4 rescale, -5 preset, -6 config, -7 encode, -8 no
   bytes, -9 write. */
KESTRIN_API int32_t WebP_ScaleImage(const KestrinWChar* inputFile, int32_t width, int32_t height,
                                    const KestrinWChar* outputFile);

/* ---- Comparison and quality ---- */

/* libwebp's distortion of two same-sized still WebP files (metricType 0 PSNR,
   1 SSIM, 2 LSIM): five floats B, G, R, A, all, written to *result on success.
   1, or -1 *result null, -2/-3 first/second file not loadable, -4 widths
   differ, -5 heights differ, -6 distortion failed. */
KESTRIN_API int32_t WebP_GetImagesDiffFromFile(const KestrinWChar* firstFile, const KestrinWChar* secondFile,
                                               int32_t metricType, float** result);

/* Estimated encoder quality of a lossy WebP file from its frame header: 0 ...
   100 (a negative segment quantizer may give more), 101 lossless, -1 no file,
   -2 unreadable or not WebP, -3 animated or mixed, -4 no key frame start code,
   -5 file ends within the size bytes, -6 header ends before the quantizers. */
KESTRIN_API int32_t WebP_GetImageQuality(const KestrinWChar* fileName);

#endif

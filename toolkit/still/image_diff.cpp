/*
 * Compares two WebP files through libwebp's distortion measure and hands the five resulting floats
 * to the caller. The exported function forwards to MeasureDifference and turns its DiffResult into
 * an integer, whose negative values tell the stage that stopped the comparison.
 */
#include <cstring>

#include <webp/encode.h>

#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "frame/webp_picture_loader.h"
#include "kestrin_still.h"

namespace kestrin {
namespace {

enum class DiffResult : int32_t {
  Measured = 1, NoResult = -1, FirstUnloadable = -2, SecondUnloadable = -3, WidthsDiffer = -4, HeightsDiffer = -5,
  DistortionFailed = -6,
};

DiffResult MeasureDifference(const WCHAR* firstFile, const WCHAR* secondFile, int32_t metricType,
                             float** result) {
  // The caller supplies the storage: *result must already point to room for five floats, since
  // nothing is allocated here.
  if (!result || !*result) return DiffResult::NoResult;
  PictureOwner first, second;
  if (LoadWebPIntoPicture(firstFile, &first.picture) <= 0) return DiffResult::FirstUnloadable;
  if (LoadWebPIntoPicture(secondFile, &second.picture) <= 0) return DiffResult::SecondUnloadable;
  // The measure needs pictures of equal size. Width is tested first, so a pair differing in both
  // sides reports WidthsDiffer.
  if (first.picture.width != second.picture.width) return DiffResult::WidthsDiffer;
  if (first.picture.height != second.picture.height) return DiffResult::HeightsDiffer;
  // libwebp takes some values outside 0 ... 2 for one of its metrics; only
  // the three named metric types are measured.
  if (metricType < 0 || metricType > 2) return DiffResult::DistortionFailed;
  // Measured into a local array, so a failed measurement leaves the caller's floats untouched.
  float values[5] = {0, 0, 0, 0, 0};
  if (!WebPPictureDistortion(&first.picture, &second.picture, metricType, values)) return DiffResult::DistortionFailed;
  std::memcpy(*result, values, sizeof(values));
  return DiffResult::Measured;
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_GetImagesDiffFromFile(const WCHAR* firstFile, const WCHAR* secondFile,
                                               int32_t metricType, float** result) {
  return kestrin::Code(kestrin::MeasureDifference(firstFile, secondFile, metricType, result));
}

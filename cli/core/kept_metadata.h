// The metadata a command carries from its source into the WebP it writes,
// with --metadata's choice of what to keep.
#pragma once

#include <string>
#include <vector>

#include "core/console.h"
#include "core/file_args.h"
#include "core/image_metadata.h"

namespace kcli {

class KeptMetadata {
 public:
  // `list` has passed --metadata's check.
  KeptMetadata(const std::string& list, const InputFile& input) {
    std::string problem;
    keep_ = ParseMetadataList(list, problem).value_or(kKeepAll);
    if (keep_) metadata_ = ReadMetadata(input.path(), input.kind());
    Detail("metadata kept: %s", DescribeMetadata(metadata_, keep_).c_str());
  }

  // True when the source has something to keep.
  bool any() const {
    return ((keep_ & kKeepIcc) && metadata_.icc) || ((keep_ & kKeepExif) && metadata_.exif) ||
           ((keep_ & kKeepXmp) && metadata_.xmp);
  }

  // Sets it in the WebP `bytes` of `output`; false after printing why.
  bool AddTo(std::vector<uint8_t>& bytes, const OutputFile& output) const {
    std::string why;
    if (!any() || WriteMetadata(bytes, metadata_, keep_, why)) return true;
    Error(output.name() + ": " + why);
    return false;
  }

 private:
  unsigned keep_ = 0;
  ImageMetadata metadata_;
};

}  // namespace kcli

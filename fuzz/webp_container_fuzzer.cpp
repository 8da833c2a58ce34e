// The tool's walk of a WebP file's RIFF chunks (info's damage and chunk list)
// and its reading of a file's kind from its first bytes.
#include "core/file_kind.h"
#include "core/webp_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kcli::ContainerWalk walk = kcli::WalkContainer(data, size);
  kcli::DescribeChunks(walk.chunks);
  kcli::KindOfBytes(data, size < kcli::kKindProbeSize ? size : kcli::kKindProbeSize);
  return 0;
}

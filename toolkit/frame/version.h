// The toolkit's own version texts, and the message of its information box.
#pragma once

#include <string>

namespace kestrin {

constexpr const char* kToolkitVersion = "0.5.1";
constexpr const char* kToolkitBuildDate = "2025-08-28";
constexpr const char* kToolkitReleaseStage = "beta";

// "major.minor.revision" of a version packed as major << 16 | minor << 8 | revision.
std::string PackedVersionText(int packed);

// The information box's text, lines ended by CR LF: the library's file,
// an empty line, the toolkit's version, build date and stage, the libwebp
// version, an empty line and the credits.
std::string VersionMessage(const char* libraryFileName, int libwebpVersion);

}  // namespace kestrin

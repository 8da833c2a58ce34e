// The toolkit's own version texts.
#pragma once

namespace kestrin {

constexpr const char* kToolkitVersion = "0.5.1";
constexpr const char* kToolkitBuildDate = "2025-08-28";
constexpr const char* kToolkitReleaseStage = "beta";

}  // namespace kestrin

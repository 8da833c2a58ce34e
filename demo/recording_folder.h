// Where the demo writes its recording.
#pragma once

#include <string>

namespace demo {

// The program's folder when the user may write there and it is not the folder
// the program was installed into (a build tree, a copy of the program's own),
// else the current folder: an installed program's folder belongs to the
// system, even for root.
std::string RecordingFolder(const std::string& programFolder);

}  // namespace demo

// Monitors by their place in EnumDisplayMonitors' order, counted from 0.
#pragma once

#include "capture_platform.h"

namespace scrivel {

struct MonitorMatch {
  HMONITOR monitor = nullptr;
  MONITORINFO info = {};  // zero when GetMonitorInfoA was not asked or failed
  bool infoRead = false;  // GetMonitorInfoA succeeded
};

// False when no monitor has that index (a negative or too large one included).
bool FindMonitorByIndex(int index, bool readInfo, MonitorMatch& match);

int CountMonitors();

}  // namespace scrivel

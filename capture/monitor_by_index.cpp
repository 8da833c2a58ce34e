/*
 * Walks the system's monitor enumeration with callbacks that keep their state in a caller's local,
 * passed through LPARAM; one stops at a wanted position, the other counts to the end.
 */
#include "monitor_by_index.h"

namespace scrivel {
namespace {

struct Search {
  int wanted;
  int running;
  bool readInfo;
  bool found;
  MonitorMatch* match;
};

BOOL CALLBACK MatchIndex(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  // The count starts at 0 and only grows, so a negative index never matches.
  if (search.running != search.wanted) {
    ++search.running;
    return TRUE;
  }
  search.found = true;
  search.match->monitor = monitor;
  if (search.readInfo) {
    // GetMonitorInfoA needs cbSize set beforehand; on failure the whole struct is zeroed again.
    search.match->info.cbSize = sizeof(MONITORINFO);
    search.match->infoRead = GetMonitorInfoA(monitor, &search.match->info) != 0;
    if (!search.match->infoRead) search.match->info = {};
  }
  // FALSE ends the enumeration early, so success is read from found.
  return FALSE;
}

BOOL CALLBACK CountOne(HMONITOR, HDC, LPRECT, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return TRUE;
}

}  // namespace

bool FindMonitorByIndex(int index, bool readInfo, MonitorMatch& match) {
  match = MonitorMatch();
  Search search = {index, 0, readInfo, false, &match};
  EnumDisplayMonitors(nullptr, nullptr, MatchIndex, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int CountMonitors() {
  int count = 0;
  EnumDisplayMonitors(nullptr, nullptr, CountOne, reinterpret_cast<LPARAM>(&count));
  return count;
}

}  // namespace scrivel

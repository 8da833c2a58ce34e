// The GDI library's calls, linked by names of our own (kernel/link_names.h).
#pragma once

#include "../kernel/link_names.h"

PLATFORM_ENTRY(AlphaBlend)
PLATFORM_ENTRY(BitBlt)
PLATFORM_ENTRY(CopyIcon)
PLATFORM_ENTRY(CreateCompatibleDC)
PLATFORM_ENTRY(CreateDIBSection)
PLATFORM_ENTRY(DeleteDC)
PLATFORM_ENTRY(DeleteObject)
PLATFORM_ENTRY(DestroyIcon)
PLATFORM_ENTRY(DrawIcon)
PLATFORM_ENTRY(EnumDisplayMonitors)
PLATFORM_ENTRY(GdiDiagnosticObjectCount)
PLATFORM_ENTRY(GetCursorInfo)
PLATFORM_ENTRY(GetDC)
PLATFORM_ENTRY(GetDesktopWindow)
PLATFORM_ENTRY(GetIconInfo)
PLATFORM_ENTRY(GetMonitorInfoA)
PLATFORM_ENTRY(GetObjectA)
PLATFORM_ENTRY(GetObjectW)
PLATFORM_ENTRY(MessageBoxExW)
PLATFORM_ENTRY(MonitorFromWindow)
PLATFORM_ENTRY(ReleaseDC)
PLATFORM_ENTRY(SelectObject)
PLATFORM_ENTRY(StretchBlt)

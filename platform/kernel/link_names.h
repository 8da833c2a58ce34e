// How the platform headers name their calls at link time. On Linux every
// call of the platform layer is linked by a name of our own, kestrin_<name>,
// and the library also exports the platform's name as an entry point for
// callers that look calls up at run time (the Python package, scripts).
// Code that includes the headers (our libraries, the tool, programs built on
// the toolkit) so never binds to another library's CreateThread or Sleep
// (a compatibility layer, another port), nor takes its calls: glibc would
// bind a versioned reference to such an unversioned definition. Where the
// headers name the system's own functions (Windows) the names stay as they are.
//
// Each library lists its names in one header (kernel_names.h, gdi_names.h,
// gdiplus_names.h); the build makes the library's version script and entry
// points from that list (cmake/library_abi.cmake).
#pragma once

#if defined(__GNUC__) && !defined(_WIN32)
#define PLATFORM_LINK_PRAGMA(text) _Pragma(#text)
// A call: linked as kestrin_<name>, exported under both names.
#define PLATFORM_ENTRY(name) PLATFORM_LINK_PRAGMA(redefine_extname name kestrin_##name)
// A constant: linked and exported as kestrin_<name> only (an alias of a
// variable would lose its size, which copy relocations need).
#define PLATFORM_DATA(name) PLATFORM_LINK_PRAGMA(redefine_extname name kestrin_##name)
#else
#define PLATFORM_ENTRY(name)
#define PLATFORM_DATA(name)
#endif

// Each deliverable's dynamic symbol table holds only names of its own list.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>

#include "test_support.h"
#include "toolkit_export_names.h"

namespace {

const std::set<std::string> kToolkitNames(std::begin(kestrin_test::kToolkitExportNames),
                                          std::end(kestrin_test::kToolkitExportNames));

const std::set<std::string> kCaptureNames = {
    "InitCapture", "InitPrimaryMonitorCapture", "InitMonitorCapture", "InitRegionCapture",
    "InitMonitorRegionCapture", "GetMonitorCount", "GetCaptureMonitorInfo", "GetRegionInfo", "GetCaptureMode",
    "SetCursorCapture", "SetBorderRequired", "SetPixelFormatInt", "GetCapturedFrame", "GetCapturedFramePtr",
    "ReleaseCapturedFrame", "GetBufferInfo", "GetCurrentSize", "GetLastFrameTiming", "PauseCapture",
    "ResumeCapture", "CleanupCapture"};

// The names a file defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& file) {
  std::set<std::string> names;
  // Single quotes keep a path with spaces as one shell word, and nm's own messages are thrown
  // away, so a failing nm looks like a file without symbols.
  std::string command = "nm -D --defined-only --format=posix '" + file + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // An empty set can thus mean a failure as well as an empty table; the toolkit tests below guard
  // against that by also demanding content.
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    // A posix-format line reads name, type, value, size, so "WebP_FreeUp T 1f40 2c" yields
    // "WebP_FreeUp".
    std::string name = text.substr(0, text.find(' '));
    // Version-definition entries name the file, not a symbol.
    if (!name.empty() && text.find(" A ") == std::string::npos) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(ExportTable, ToolkitExportsOnlyItsNames) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  std::set<std::string> names = DefinedDynamicSymbols(KESTRIN_TOOLKIT_PATH);
  for (const std::string& name : names) EXPECT_TRUE(kToolkitNames.count(name)) << "stray export: " << name;
  // The loop above passes on an empty set, so a few names must also be present.
  for (const char* required : {"LoadWebPImageBin", "WebP_FreeUp", "Web_DLL_Version2"})
    EXPECT_TRUE(names.count(required)) << "missing export: " << required;
}

TEST(ExportTable, DemoExportsWhatTheToolkitExports) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  std::set<std::string> demo = DefinedDynamicSymbols(KESTRIN_DEMO_PATH);
  std::set<std::string> toolkit = DefinedDynamicSymbols(KESTRIN_TOOLKIT_PATH);
  // Two empty sets would compare equal below and prove nothing.
  ASSERT_FALSE(toolkit.empty());
  // Sanitizer builds add their runtime's interceptors to an executable; only
  // our own names are compared.
  std::set<std::string> ours;
  // A toolkit name is kept whatever its spelling. Another name is dropped if it starts with "__"
  // or contains a sanitizer's name: "__asan_init" goes, while "helper" stays and makes the
  // comparison fail.
  for (const std::string& name : demo)
    if (kToolkitNames.count(name) || (name.rfind("__", 0) != 0 && name.find("asan") == std::string::npos &&
                                      name.find("ubsan") == std::string::npos && name.find("lsan") == std::string::npos))
      ours.insert(name);
  // Equality works both ways: a name the demo lacks fails as much as one it adds.
  EXPECT_EQ(ours, toolkit);
}

TEST(ExportTable, CaptureLibraryExportsOnlyItsNames) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  for (const std::string& name : DefinedDynamicSymbols(KESTRIN_CAPTURE_PATH))
    EXPECT_TRUE(kCaptureNames.count(name)) << "stray export: " << name;
  // The symbol table can be read from a library that does not load, so loading is tried
  // separately.
  kestrin_test::LoadedLibrary capture(KESTRIN_CAPTURE_PATH);
  EXPECT_TRUE(capture.loaded()) << capture.error();
}

TEST(ExportTable, DemoRunsStartupAndExitsCleanly) {
  EXPECT_TRUE(kestrin_test::Run(std::string("'") + KESTRIN_DEMO_PATH + "' >/dev/null"));
}

}  // namespace

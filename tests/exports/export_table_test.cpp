// Each library's dynamic symbol table holds exactly the names of its list, at
// its own version node; the demo exports what the toolkit exports.
#include <cxxabi.h>
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "abi_libraries.h"
#include "test_support.h"
#include "toolkit_export_names.h"

namespace {

const std::set<std::string> kToolkitNames(std::begin(kestrin_test::kToolkitExportNames),
                                          std::end(kestrin_test::kToolkitExportNames));

// The capture library's exports, as its callers bind them.
const std::set<std::string> kCaptureNames = {
    "InitCapture", "InitPrimaryMonitorCapture", "InitMonitorCapture", "InitRegionCapture",
    "InitMonitorRegionCapture", "GetMonitorCount", "GetCaptureMonitorInfo", "GetRegionInfo", "GetCaptureMode",
    "SetCursorCapture", "SetBorderRequired", "SetPixelFormatInt", "GetCapturedFrame", "GetCapturedFramePtr",
    "ReleaseCapturedFrame", "GetBufferInfo", "GetCurrentSize", "GetLastFrameTiming", "PauseCapture",
    "ResumeCapture", "CleanupCapture"};

// A defined dynamic symbol: its name (C++ names demangled) and the version it
// is defined at ("" for none, a trailing '!' for a non-default version).
struct DynamicSymbol {
  std::string name;
  std::string version;
};

std::string Demangled(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && text ? text : name;
  std::free(text);
  return result;
}

std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& file) {
  std::vector<DynamicSymbol> symbols;
  std::string command = "nm -D --defined-only --format=posix '" + file + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return symbols;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    std::string name = text.substr(0, text.find(' '));
    // Version-definition entries name the node itself, not a symbol.
    if (name.empty() || text.find(" A ") != std::string::npos) continue;
    DynamicSymbol symbol;
    if (const size_t at = name.find("@@"); at != std::string::npos) {
      symbol.version = name.substr(at + 2);
      name.resize(at);
    } else if (const size_t hidden = name.find('@'); hidden != std::string::npos) {
      symbol.version = name.substr(hidden + 1) + "!";
      name.resize(hidden);
    }
    symbol.name = Demangled(name);
    symbols.push_back(symbol);
  }
  pclose(pipe);
  return symbols;
}

std::set<std::string> Names(const std::vector<DynamicSymbol>& symbols) {
  std::set<std::string> names;
  for (const DynamicSymbol& symbol : symbols) names.insert(symbol.name);
  return names;
}

// A library's list: "NODE name" lines; a name with '*' is a pattern (C++
// helpers, by their demangled names).
std::vector<std::pair<std::string, std::string>> ReadList(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream in(path);
  std::string node, name;
  while (in >> node >> name) entries.emplace_back(node, name);
  return entries;
}

}  // namespace

namespace kestrin_test {
void PrintTo(const AbiLibrary& library, std::ostream* out) { *out << library.target; }
}  // namespace kestrin_test

namespace {

class LibraryAbi : public testing::TestWithParam<kestrin_test::AbiLibrary> {};

TEST_P(LibraryAbi, ExportsExactlyItsListAtItsVersionNode) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  const kestrin_test::AbiLibrary& library = GetParam();
  const std::vector<std::pair<std::string, std::string>> listed = ReadList(library.list);
  ASSERT_FALSE(listed.empty()) << library.list;
  const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(library.file);
  ASSERT_FALSE(symbols.empty()) << library.file;

  std::map<std::string, int> matches;
  for (const DynamicSymbol& symbol : symbols) {
    bool found = false;
    for (const auto& [node, name] : listed) {
      if (fnmatch(name.c_str(), symbol.name.c_str(), 0) != 0) continue;
      found = true;
      ++matches[name];
      EXPECT_EQ(symbol.version, node) << symbol.name << " is not at the library's version node";
    }
    EXPECT_TRUE(found) << "stray export of " << library.target << ": " << symbol.name << " ("
                       << (symbol.version.empty() ? "unversioned" : symbol.version) << ")";
  }
  for (const auto& [node, name] : listed) EXPECT_GT(matches[name], 0) << "missing export: " << name;
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryAbi, testing::ValuesIn(kestrin_test::kAbiLibraries),
                         [](const testing::TestParamInfo<kestrin_test::AbiLibrary>& info) {
                           return std::string(info.param.target);
                         });

// The lists themselves: the toolkit's and the capture library's names are the
// ones their callers look up.
TEST(ExportTable, ToolkitAndCaptureExportTheirCallersNames) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  EXPECT_EQ(Names(DefinedDynamicSymbols(KESTRIN_TOOLKIT_PATH)), kToolkitNames);
  EXPECT_EQ(Names(DefinedDynamicSymbols(KESTRIN_CAPTURE_PATH)), kCaptureNames);
  kestrin_test::LoadedLibrary capture(KESTRIN_CAPTURE_PATH);
  EXPECT_TRUE(capture.loaded()) << capture.error();
}

TEST(ExportTable, DemoExportsWhatTheToolkitExports) {
  KESTRIN_REQUIRE_PROGRAM("nm");
  std::set<std::string> demo = Names(DefinedDynamicSymbols(KESTRIN_DEMO_PATH));
  std::set<std::string> toolkit = Names(DefinedDynamicSymbols(KESTRIN_TOOLKIT_PATH));
  ASSERT_FALSE(toolkit.empty());
  // Sanitizer builds add their runtime's interceptors to an executable; only
  // our own names are compared.
  std::set<std::string> ours;
  for (const std::string& name : demo)
    if (kToolkitNames.count(name) || (name.rfind("__", 0) != 0 && name.find("asan") == std::string::npos &&
                                      name.find("ubsan") == std::string::npos && name.find("lsan") == std::string::npos))
      ours.insert(name);
  EXPECT_EQ(ours, toolkit);
}

TEST(ExportTable, DemoRunsStartupAndExitsCleanly) {
  EXPECT_TRUE(kestrin_test::Run(std::string("'") + KESTRIN_DEMO_PATH + "' >/dev/null"));
}

}  // namespace

/*
 * Opens the toolkit library once per process and gives tests its exports, temporary folders,
 * byte-wise file access and shell checks. A ToolkitSuite fills one table with the whole export
 * list before its first test, and Lookup answers from that table until the suite ends. The file
 * helpers report failure through empty results rather than exceptions, so callers check for
 * emptiness.
 */
#include "test_support.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "kernel/utf16.h"
#include "toolkit_export_names.h"

namespace kestrin_test {

LoadedLibrary::LoadedLibrary(const char* path) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a first call in the middle of a
  // test.
  handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  // dlerror describes the latest failure, so it is read before another dl call can replace it.
  if (!handle_) error_ = dlerror();
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_) dlclose(handle_);
}

void* LoadedLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

const LoadedLibrary& Toolkit() {
  static LoadedLibrary library(KESTRIN_TOOLKIT_PATH);
  return library;
}

namespace {
// The table of the suite that runs; empty between suites.
std::unordered_map<std::string, void*> suiteExports;
}  // namespace

void ToolkitSuite::SetUpTestSuite() {
  suiteExports.clear();
  // A symbol that is absent is stored as null, so only tests that use it fail, not the whole
  // suite.
  for (const char* name : kToolkitExportNames) suiteExports[name] = Toolkit().Symbol(name);
}

void ToolkitSuite::TearDownTestSuite() { suiteExports.clear(); }

void* ToolkitSuite::Lookup(const char* name) {
  if (suiteExports.empty()) {
    ADD_FAILURE() << name << ": exports are looked up by a suite whose fixture is a ToolkitSuite";
    return nullptr;
  }
  auto it = suiteExports.find(name);
  if (it == suiteExports.end()) {
    ADD_FAILURE() << name << " is not in the export list";
    return nullptr;
  }
  // A non-fatal check: the test is marked as failed but runs on, and the caller receives the null
  // pointer.
  EXPECT_NE(it->second, nullptr) << "export missing: " << name << " (" << Toolkit().error() << ")";
  return it->second;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
  // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer with its
  // own terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // An empty path_ means that no folder was made. The error_code overload keeps a failed removal
  // from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::u16string TempDir::WideFile(const std::string& name) const { return Wide(File(name)); }

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string SharedTestdata(const std::string& relative) {
  std::string path = std::string(KESTRIN_SHARED_TESTDATA) + "/" + relative;
  return PathExists(path) ? path : std::string();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveProgram(const std::string& program) {
  // An absolute path only has to exist; other names are left to the shell's own lookup.
  if (!program.empty() && program[0] == '/') return PathExists(program);
  return Run("command -v '" + program + "' >/dev/null 2>&1");
}

}  // namespace kestrin_test

// Shared helpers of the test executables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin_test {

// A library opened with dlopen, its exports looked up by name as scripts do.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* path);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  void* Symbol(const char* name) const;
  template <class F>
  F* Export(const char* name) const {
    return reinterpret_cast<F*>(Symbol(name));
  }
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The toolkit library, opened once per test process.
const LoadedLibrary& Toolkit();

// The fixture of every suite that calls the toolkit's exports: they are
// looked up by name, as scripts do, once for the whole suite, for every name
// of the export list.
class ToolkitSuite : public testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // The export `name` of the suite's table; fails the test when it is missing.
  template <class F>
  static F* Export(const char* name) {
    return reinterpret_cast<F*>(Lookup(name));
  }

 private:
  static void* Lookup(const char* name);
};

// An export of the toolkit by its declared name, in a ToolkitSuite's test.
#define KESTRIN_EXPORT(name) ::kestrin_test::ToolkitSuite::Export<decltype(::name)>(#name)

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::u16string WideFile(const std::string& name) const;

 private:
  std::string path_;
};

std::u16string Wide(const std::string& utf8);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
bool PathExists(const std::string& path);

// A file of the shared test corpus, or "" when the corpus is not beside the
// checkout (a user's clone): tests then skip.
std::string SharedTestdata(const std::string& relative);
#define KESTRIN_REQUIRE_SHARED(var, relative)                                    \
  const std::string var = ::kestrin_test::SharedTestdata(relative);             \
  if (var.empty()) GTEST_SKIP() << "shared test data not present: " << relative

// Runs a shell command; true when it exits 0.
bool Run(const std::string& command);
// True when a program is on PATH (or an absolute path exists).
bool HaveProgram(const std::string& program);
#define KESTRIN_REQUIRE_PROGRAM(program) \
  if (!::kestrin_test::HaveProgram(program)) GTEST_SKIP() << program << " not installed"

}  // namespace kestrin_test

// Shared helpers of the test executables: fresh per-process folders, temporary
// folders for a test, guards that put process-wide settings back, and the
// oracles of tools/oracles (Python programs that call libraries nobody here
// wrote). Every helper of the tests lives in namespace kvtest.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// A fresh folder, removed with its content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets environment variables for the lifetime of the object (a null value
// unsets one) and puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Puts a process-wide value back when the scope ends: a variable, or a value
// read and written through a getter and a setter. A test that changes such a
// value takes one first, so no later test depends on it.
class ScopedRestore {
public:
    template <class T>
    explicit ScopedRestore(T& variable) : restore_([&variable, saved = variable] { variable = saved; }) {}
    template <class Get, class Set>
    ScopedRestore(Get get, Set set) : restore_([set, saved = get()] { set(saved); }) {}
    ~ScopedRestore() { restore_(); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    std::function<void()> restore_;
};

// The repository's root folder.
std::string SourceDir();
// A file of the repository, by its path from the root.
std::string SourceFile(const std::string& relative);

struct ProcessResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs a program with arguments (no shell) and collects its output.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// Runs tools/oracles/<script> with the distribution's python3, or with node for a .js script.
ProcessResult RunOracle(const std::string& script, const std::vector<std::string>& args);
// True when the distribution's python3 can import the module.
bool PythonModuleAvailable(const std::string& module);
// True when the npm package is installed among the Node.js oracles (tools/oracles/node, by tools/setup.sh)
// and node is on PATH.
bool NodePackageAvailable(const std::string& package);
// True when the program is on PATH.
bool ProgramAvailable(const std::string& program);
// True when CI=true: a missing oracle then fails instead of skipping.
bool InCi();

}  // namespace kvtest

// Skips the test when the oracle's Python module is missing, or fails it on CI.
#define KV_REQUIRE_PYTHON_MODULE(module)                                                   \
    do {                                                                                   \
        if (!::kvtest::PythonModuleAvailable(module)) {                                    \
            if (::kvtest::InCi()) FAIL() << "oracle module missing on CI: " << (module);    \
            GTEST_SKIP() << "oracle module missing: " << (module);                         \
        }                                                                                  \
    } while (0)

#define KV_REQUIRE_NODE_PACKAGE(package)                                                    \
    do {                                                                                    \
        if (!::kvtest::NodePackageAvailable(package)) {                                     \
            if (::kvtest::InCi()) FAIL() << "oracle package missing on CI: " << (package);   \
            GTEST_SKIP() << "oracle package missing: " << (package);                        \
        }                                                                                   \
    } while (0)

#define KV_REQUIRE_PROGRAM(program)                                                        \
    do {                                                                                   \
        if (!::kvtest::ProgramAvailable(program)) {                                        \
            if (::kvtest::InCi()) FAIL() << "oracle program missing on CI: " << (program);  \
            GTEST_SKIP() << "oracle program missing: " << (program);                       \
        }                                                                                  \
    } while (0)

// Shared helpers of the test executables: fresh per-process folders, temporary
// folders for a test, guards that put process-wide settings back, and the
// oracles of tools/oracles (Python programs that call libraries nobody here
// wrote). Every helper of the tests lives in namespace kvtest.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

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
// The one rule for what a test needs from outside the project (an oracle: a program, a Python module or
// an npm package nobody here wrote; a tool the test drives): when it is missing, the test fails under
// CI=true, where tools/setup.sh has installed everything, and is skipped with the reason otherwise.
// KV_REQUIRE and the KV_REQUIRE_* macros apply it to a whole test; HaveOracle to one check among others.

// True when CI=true.
bool InCi();
// "<what> is missing ...", worded for CI or not.
std::string MissingOracleMessage(const std::string& what);
// For a check inside a test that does others: true when the oracle is there. When it is missing, the test
// fails under CI=true; otherwise the check is left out with a note on standard error.
bool HaveOracle(bool available, const std::string& what);

// Another process (util-linux's flock(1)) that holds the system's exclusive lock on a folder, as a stopped
// or slow writer of the same user would, from the constructor (which returns once it holds it) until
// Release or the object's end; it lets go by itself after `limitSeconds`, so that code that waits for the
// lock without a bound makes a test fail (Release then tells) instead of hanging it.
class FolderLockHolder {
public:
    explicit FolderLockHolder(const std::string& folder, int limitSeconds = 30);
    ~FolderLockHolder();
    FolderLockHolder(const FolderLockHolder&) = delete;
    FolderLockHolder& operator=(const FolderLockHolder&) = delete;
    // Whether the lock was taken.
    bool Holding() const { return holding_; }
    // Lets go; true when the holder still held the lock (its time limit had not run out).
    bool Release();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool holding_ = false;
};

// MakeTempDir's folder with the XDG folders and TMPDIR of a test process below it (the tests' main).
std::string MakeTempDirForEnvironment();

}  // namespace kvtest

// Fails the test under CI=true, or skips it with the reason, when `available` is false; `what` names what
// is missing ("valgrind", "the ru_RU locale's definitions"). In a helper function it returns from that
// function, as FAIL and GTEST_SKIP do.
#define KV_REQUIRE(available, what)                                          \
    do {                                                                     \
        if (!(available)) {                                                  \
            const std::string kv_missing_ = ::kvtest::MissingOracleMessage(what); \
            if (::kvtest::InCi()) FAIL() << kv_missing_;                     \
            GTEST_SKIP() << kv_missing_;                                     \
        }                                                                    \
    } while (0)

#define KV_REQUIRE_PYTHON_MODULE(module) \
    KV_REQUIRE(::kvtest::PythonModuleAvailable(module), std::string("the Python module ") + (module))
#define KV_REQUIRE_NODE_PACKAGE(package) \
    KV_REQUIRE(::kvtest::NodePackageAvailable(package), std::string("the npm package ") + (package))
#define KV_REQUIRE_PROGRAM(program) \
    KV_REQUIRE(::kvtest::ProgramAvailable(program), std::string("the program ") + (program))

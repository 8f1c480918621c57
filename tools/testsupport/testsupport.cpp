/*
 * Runs child processes and manages folders and environment variables for tests. Oracle scripts and
 * the probes for programs and Python modules go through RunProcess, and a failed start comes back
 * as an ordinary non-zero exit code, so a probe only compares with 0. HaveOracle turns a probe's
 * answer into a failure or a note. MakeTempDirForEnvironment points TMPDIR into its own root, so a
 * TempDir created later lies below that root. FolderLockHolder is the one helper whose child
 * outlives the call that started it; closing a pipe ends that child.
 */
#include "tools/testsupport/testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kvtest {

namespace {

std::string MakeTempDir(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy. With TMPDIR unset or empty, the prefix "kvtest-" gives the pattern
    // "/tmp/kvtest-XXXXXX".
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot create a temporary folder");
    return buffer.data();
}

}  // namespace

TempDir::TempDir() : path_(MakeTempDir("kvtest-")) {}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The environment variable wins over the path compiled in, and the current folder is the last
// resort. An empty variable counts as unset.
std::string SourceDir() {
    if (const char* dir = std::getenv("KV_SOURCE_DIR"); dir && *dir) return dir;
#ifdef KV_SOURCE_DIR
    return KV_SOURCE_DIR;
#else
    return ".";
#endif
}

std::string SourceFile(const std::string& relative) { return SourceDir() + "/" + relative; }

// `argv` must hold at least the program's name. Blocks until both output streams have ended and
// the child has exited; there is no time limit.
ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // Only the child's own 1 and 2 write to the pipes: a program the child leaves running (xsel serving the
    // clipboard) with its output elsewhere must not keep them open, or the reading below never ends.
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
    // A child that reads its input sees the end at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the write ends must go too, or the reads below would never see end of
    // file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // 127 is also what a shell returns for a command it cannot find.
        result.exitCode = 127;
        result.err = "cannot start " + argv[0];
        return result;
    }
    // Both pipes are watched together: draining one to its end first could deadlock with a child
    // blocked on the other, full one.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writers are gone may report POLLHUP without POLLIN; the read then
            // returns 0 and closes it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream keeps its slot while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

static std::string OraclePython() {
    if (const char* py = std::getenv("KV_ORACLE_PYTHON"); py && *py) return py;
    return "/usr/bin/python3";
}

ProcessResult RunOracle(const std::string& script, const std::vector<std::string>& args) {
    const bool node = script.size() > 3 && script.compare(script.size() - 3, 3, ".js") == 0;
    std::vector<std::string> argv{node ? std::string("node") : OraclePython(), SourceFile("tools/oracles/" + script)};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

FolderLockHolder::FolderLockHolder(const std::string& folder, int limitSeconds) {
    int in[2], out[2];
    // Without O_CLOEXEC the child would inherit in[1] and keep its own input open, so Release
    // could not end it. The copies that dup2 makes as 0 and 1 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Says "locked" once it holds the lock, then holds it until its input ends (Release) or the limit.
    std::vector<std::string> argv = {"flock", "--exclusive", folder, "sh", "-c",
                                     "echo locked; timeout " + std::to_string(limitSeconds) + " head -c 1 >/dev/null"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    // Reads byte by byte up to the newline, which blocks while another process has the lock. End
    // of file before it means the lock command failed, and holding_ stays false.
    std::string said;
    char c = 0;
    while (pid_ > 0 && said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) said += c;
    close(out[0]);
    holding_ = said == "locked\n";
}

// Closing the pipe ends head's input, so the command finishes with 0; waiting for the exit means
// the lock is gone on return. A second call finds pid_ at -1 and returns false, which lets the
// destructor call this unconditionally.
bool FolderLockHolder::Release() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ <= 0) return false;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // timeout(1) ends with 124 when the limit ran out first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FolderLockHolder::~FolderLockHolder() { Release(); }

bool PythonModuleAvailable(const std::string& module) {
    return RunProcess({OraclePython(), "-c", "import " + module}).exitCode == 0;
}

bool NodePackageAvailable(const std::string& package) {
    if (!ProgramAvailable("node")) return false;
    std::ifstream manifest(SourceFile("tools/oracles/node/node_modules/" + package + "/package.json"));
    return manifest.good();
}

bool ProgramAvailable(const std::string& program) {
    // The name travels as $0, not as part of the script, so spaces or quotes in it are not parsed
    // as shell code.
    return RunProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}).exitCode == 0;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    // Only the exact text "true" counts; "1" or "TRUE" does not.
    return ci && std::string(ci) == "true";
}

std::string MissingOracleMessage(const std::string& what) {
    return InCi() ? what + " is missing on CI (CI=true), where tools/setup.sh installs it"
                  : what + " is missing (tools/setup.sh installs it)";
}

bool HaveOracle(bool available, const std::string& what) {
    if (available) return true;
    if (InCi()) {
        // ADD_FAILURE does not leave the test, so its other checks still run.
        ADD_FAILURE() << MissingOracleMessage(what);
    } else {
        std::fprintf(stderr, "NOTE: %s; its check is left out\n", MissingOracleMessage(what).c_str());
        ::testing::Test::RecordProperty("missing", what);
    }
    return false;
}

}  // namespace kvtest

namespace kvtest {

std::string MakeTempDirForEnvironment() {
    std::string root = MakeTempDir("kvenv-");
    for (const char* sub : {"config", "data", "tmp"}) std::filesystem::create_directory(root + "/" + sub);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    return root;
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name);
        // The old value is copied because setenv may invalidate getenv's pointer; nullopt keeps
        // "unset" apart from "empty". If X is "o" and is set to "a" and then "b", this saves "o",
        // then "a", and the reverse restore ends at "o".
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    // Last set, first restored: a name given twice ends with its first value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

}  // namespace kvtest

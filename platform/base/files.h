// Files and paths. Saving goes through AtomicFileWriter: the new content is
// written to a temporary file in the target's folder and renamed over the
// target only when complete, so a failed save leaves the old file as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);
// Creates the folder with all its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// The same for folders that hold one user's files (settings, reports): the levels it makes are private to
// the user (0700, whatever the umask); levels that exist keep their mode.
bool ForcePrivateDirectories(const std::string& path);

// An exclusive lock on a folder, shared by every process and thread that locks the same folder so: the
// system's advisory lock on the folder itself, which a save's rename inside it does not touch. A reader
// of a file whose saves replace it whole needs no lock; a change that reads a file, changes it and saves
// it holds the lock from the read to the save, so that changes made at once all arrive. The wait is
// bounded: a lock held by a stopped or hung process, or by another user who can open the folder, makes
// the caller give up after `wait` instead of hanging. With WhileHolderWorks, `wait` bounds only the time
// in which the holder shows no progress (no processor time, no bytes read or written): a holder whose
// change of a large file takes longer than `wait` on a busy machine is waited for to its end, however
// many such holders come before (kHolderWorkLimit at most, against a holder that never ends its work).
// The holder is known from the system's list of locks; one that cannot be seen (another user's, one in
// another process namespace, a thread of the own process) is waited for `wait` only.
class FolderLock {
public:
    enum class State {
        Held,      // the lock is this object's until it goes
        Busy,      // another holder kept it for the whole wait
        NotLocked,  // the folder cannot be opened (missing, no folder, no access) or locked: nothing is locked
    };
    enum class Wait { Fixed, WhileHolderWorks };
    static constexpr std::chrono::minutes kHolderWorkLimit{10};
    FolderLock(const std::string& folder, std::chrono::milliseconds wait, Wait rule = Wait::Fixed);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    State Result() const { return state_; }
    // The descriptor of the locked folder (-1 unless held).
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    State state_ = State::NotLocked;
};
// Copies source to target through AtomicFileWriter, so that a failed copy leaves no target at all. False
// (nothing done) when the source is no regular file or something (a link included) is under the target's
// name; EInOutError with the system's reason when the copy fails (maxBytes as in ReadFileBytes).
bool CopyFileNoOverwrite(const std::string& source, const std::string& target, std::uint64_t maxBytes = 0);
bool DeleteFile(const std::string& path);
std::uint64_t FileSize(const std::string& path);  // EInOutError when it cannot be read

// Joins path parts with "/", without doubling separators.
std::string JoinPath(std::string_view folder, std::string_view name);
// Folder part with its trailing "/" ("" for a bare name), and the name part.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);

// A descriptor of the file open for reading, which the caller closes. Only a regular file is opened:
// a folder, FIFO, socket or device is refused at once (EInOutError naming it), without waiting for a
// FIFO's writer or touching a device.
int OpenFileForReading(const std::string& path);
// Whole file as bytes (a regular file, as OpenFileForReading); EInOutError when it cannot be read. With
// maxBytes above 0, also EInOutError (naming the file and the bound) for a file larger than maxBytes: its
// stated size is checked before reading, and the read stops once past the bound, for files whose stated
// size is not what they hold (/proc files, a file that grows).
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::uint64_t maxBytes = 0);
std::string ReadFileText(const std::string& path, std::uint64_t maxBytes = 0);  // bytes as they are
// Atomic whole-file writes.
void WriteFileBytes(const std::string& path, const void* data, std::size_t size);
void WriteFileText(const std::string& path, std::string_view bytes);

class AtomicFileWriter;

// The buffer a save fills: most pieces are a few bytes, copied into the buffer or made in place there
// inline; only when the buffer is full does the slow path (once per buffer) take over.
class BufferedOutput {
public:
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    // EInOutError on failure.
    void Write(const void* data, std::size_t size) {
        if (size <= bufferSize_ - buffered_) {
            if (size != 0) std::memcpy(buffer_.get() + buffered_, data, size);
            buffered_ += size;
            return;
        }
        WriteThrough(data, size);
    }
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // For a writer that makes its bytes in place: room for `size` bytes (at most 64 KiB) at the end of the
    // buffer, which is passed on first when it lacks them; the caller writes there and hands the end of
    // what it wrote to Advance. EInOutError when the output is closed.
    char* Room(std::size_t size) {
        if (size > bufferSize_ - buffered_) MakeRoom(size);
        return reinterpret_cast<char*>(buffer_.get()) + buffered_;
    }
    void Advance(const char* end) { buffered_ = static_cast<std::size_t>(end - reinterpret_cast<char*>(buffer_.get())); }

protected:
    BufferedOutput() = default;
    virtual ~BufferedOutput() = default;
    virtual void WriteThrough(const void* data, std::size_t size) = 0;  // passes the buffer on first
    virtual void MakeRoom(std::size_t size) = 0;

    // Of the buffer's full size while open; the first buffered_ bytes are held. Left uninitialised: a save
    // of a few kilobytes touches a few pages of it, not all of them.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::size_t buffered_ = 0;
};

// Saving a file: the content goes to a temporary file ".NAME.saving-XXXXXX"
// beside the target, in buffers of 256 KiB (one system call each), and Commit
// renames it over the target when complete, after syncing it.
// - Past its first buffer, a save hands its full buffers to a thread of its own
//   that writes them (a few at a time, in order) while the caller fills the
//   next. A failed write is raised by the next write that hands a buffer on,
//   or by Commit; the thread ends at Commit and when the writer is destroyed.
// - A target that is a symbolic link stays a link: the file it points to (at
//   the end of a chain of links) is the one replaced, atomically beside itself.
//   The path is taken one name at a time, and the folder of the file replaced
//   is held open from then on: a folder renamed or replaced by a link on the
//   way afterwards does not take the save elsewhere.
// - In a folder that everybody may write and that has the sticky bit (as
//   /tmp), a link (under the name saved or a folder on the way to it) is
//   followed, and a file or FIFO under the name saved is replaced, only when
//   it is the saver's own or the folder owner's, as the system itself allows
//   in such folders. Another user's is refused (EInOutError naming it), and it
//   and what it points to stay as they were. Elsewhere links are followed
//   whoever made them, as an ordinary open follows them.
// - A new file gets the permissions the process's umask gives any new file; a
//   replaced file keeps its own, and its owner and group where the saver may
//   set them (a privileged user saving another user's file).
// - A target that may not be written (no write permission, or none for anyone,
//   as a file made read-only is) is refused with the system's reason.
// - Temporary files of earlier saves of the same target that no save holds any
//   more (a save that was killed) are removed when the next save starts. A
//   save holds its own until it has been renamed, so saves of one file by
//   several processes at once each succeed, the last to rename winning whole.
class AtomicFileWriter final : public BufferedOutput {
public:
    // Opens a temporary file beside the target; EInOutError when that fails
    // (an empty path and a read-only target included).
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter() override;  // discards the temporary file unless committed

    // Flushes, syncs and renames the temporary file over the target. The last reference to a replaced
    // file of some size is dropped on a thread of its own after the rename: the system frees the old
    // file's blocks then, which nobody needs to wait for.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    class Drain;  // the thread that writes full buffers

    void WriteThrough(const void* data, std::size_t size) override;  // flushes the buffer first
    void MakeRoom(std::size_t size) override;
    void HandOn();     // the buffer to the thread, which is started if need be
    void WriteOut();   // the buffer and what the thread still holds, on the caller's thread

    std::string path_;    // as given, for messages
    int folder_ = -1;     // the folder of the file replaced (path_ with its symbolic links followed), held open
    std::string name_;    // the file replaced, in that folder
    std::string tempName_;
    int fd_ = -1;
    std::unique_ptr<Drain> drain_;  // the file's writes and writeback, from the second buffer on
    bool committed_ = false;
};

}  // namespace plat

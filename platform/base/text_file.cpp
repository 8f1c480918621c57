#include "platform/base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"

namespace plat {

namespace {

constexpr std::size_t kReadBufferBytes = std::size_t{64} << 10;

[[noreturn]] void RaiseRead(const char* what, const std::string& path, int err) {
    throw EInOutError(err == ENOENT ? 2 : (err == EACCES || err == EPERM) ? 5 : 100,
                      std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

TextFileReader::TextFileReader(const std::string& path, int codePage, TextFileBounds bounds)
    : path_(path), codePage_(codePage), bounds_(bounds) {
    if (path.empty()) throw EInOutError(2, "Cannot open a file without a name");
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) RaiseRead("Cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        RaiseRead("Cannot read", path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        RaiseRead("Cannot open", path, EISDIR);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (bounds_.maxFileBytes != 0 && size > bounds_.maxFileBytes) {
        ::close(fd_);
        fd_ = -1;
        throw EInOutError(100, "The file \"" + path + "\" is too large to read: " + std::to_string(size) +
                                   " bytes, at most " + std::to_string(bounds_.maxFileBytes) + " are read");
    }
}

TextFileReader TextFileReader::FromBytes(std::string bytes, int codePage, TextFileBounds bounds) {
    TextFileReader reader(codePage, bounds);
    reader.buffer_ = std::move(bytes);
    return reader;
}

TextFileReader::~TextFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

TextFileReader::TextFileReader(TextFileReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      fileBytesRead_(other.fileBytesRead_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      codePage_(other.codePage_),
      bounds_(other.bounds_),
      lineNumber_(other.lineNumber_) {
    other.fd_ = -1;
}

bool TextFileReader::Fill() {
    if (fd_ < 0) return false;
    buffer_.resize(kReadBufferBytes);
    pos_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseRead("Cannot read", path_, errno);
        }
        buffer_.resize(static_cast<std::size_t>(n));
        break;
    }
    fileBytesRead_ += buffer_.size();
    // A file that grows while it is read, or one that is no regular file, is held to the same bound.
    if (bounds_.maxFileBytes != 0 && fileBytesRead_ > bounds_.maxFileBytes)
        throw EInOutError(100, "The file \"" + path_ + "\" is too large to read: more than " +
                                   std::to_string(bounds_.maxFileBytes) + " bytes");
    if (buffer_.empty()) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool TextFileReader::Eof() { return pos_ >= buffer_.size() && !Fill(); }

std::string TextFileReader::ReadLine() {
    if (Eof()) return std::string();
    std::string raw;
    for (;;) {
        std::size_t end = pos_;
        while (end < buffer_.size() && buffer_[end] != '\r' && buffer_[end] != '\n') ++end;
        if (raw.size() + (end - pos_) > bounds_.maxLineBytes)
            throw EInOutError(100, "Line " + std::to_string(lineNumber_ + 1) + " of \"" +
                                       (path_.empty() ? std::string("the text") : path_) +
                                       "\" is longer than " + std::to_string(bounds_.maxLineBytes) +
                                       " bytes: this is not a file of the kind that is read here");
        raw.append(buffer_, pos_, end - pos_);
        pos_ = end;
        if (end < buffer_.size()) break;  // a line end
        if (!Fill()) break;               // the last line, without an end
    }
    if (pos_ < buffer_.size()) {
        const char first = buffer_[pos_++];
        // CR LF is one line end, also when a buffer ends between the two.
        if (first == '\r' && (pos_ < buffer_.size() || Fill()) && buffer_[pos_] == '\n') ++pos_;
    }
    ++lineNumber_;
    return CodePageToUtf8(raw, codePage_);
}

TextFileWriter::TextFileWriter(const std::string& path, int codePage)
    : file_(std::make_unique<AtomicFileWriter>(path)), out_(file_.get()), codePage_(codePage) {}

TextFileWriter::TextFileWriter(int codePage, std::unique_ptr<OutputBlock> block)
    : block_(std::move(block)), out_(block_.get()), codePage_(codePage) {}

TextFileWriter TextFileWriter::InMemory(int codePage) { return TextFileWriter(codePage, std::make_unique<OutputBlock>()); }

TextFileWriter TextFileWriter::BlockOf() const {
    return TextFileWriter(codePage_, file_ ? std::make_unique<OutputBlock>(*file_) : std::make_unique<OutputBlock>());
}

TextFileWriter::TextFileWriter(TextFileWriter&& other) noexcept
    : file_(std::move(other.file_)),
      block_(std::move(other.block_)),
      out_(std::exchange(other.out_, nullptr)),
      codePage_(other.codePage_) {}

TextFileWriter::~TextFileWriter() = default;

namespace {

// ASCII is the same bytes in every code page written here: most lines of a project go out as they are.
// Eight bytes a step, without branches (lines are short, and nearly all of them ASCII).
bool IsAscii(std::string_view text) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        bits |= word;
    }
    for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
    return (bits & 0x8080808080808080ull) == 0;
}

constexpr std::size_t kInPlaceLineBytes = std::size_t{4} << 10;

}  // namespace

void TextFileWriter::Write(std::string_view text) {
    if (IsAscii(text))
        out_->Write(text);
    else
        out_->Write(Utf8ToCodePage(text, codePage_));
}

void TextFileWriter::WriteLine(std::string_view text) {
    if (text.size() <= kInPlaceLineBytes && IsAscii(text)) {
        // The line and its end copied into the buffer in one step.
        char* out = LineRoom(text.size());
        std::memcpy(out, text.data(), text.size());
        EndLine(out + text.size());
        return;
    }
    Write(text);
    out_->Write("\r\n");
}

void TextFileWriter::Append(TextFileWriter&& block) {
    if (!file_ || !block.block_) throw std::logic_error("TextFileWriter::Append: a block in memory to a file");
    file_->Append(std::move(*block.block_));
}

void TextFileWriter::Commit() {
    if (!file_) throw std::logic_error("TextFileWriter::Commit: a writer in memory has no file");
    file_->Commit();
}

namespace {

// What the threads of WriteBlocksInOrder share with the caller, under the mutex.
struct BlockQueue {
    std::mutex mutex;
    std::condition_variable changed;  // a block taken, made or appended, a failure, the end asked for
    std::size_t ahead = 0;    // blocks that may be made past the next one to append
    std::size_t claimed = 0;  // blocks taken by a thread, from the first on
    std::size_t appended = 0;
    std::vector<std::unique_ptr<TextFileWriter>> made;  // by index, from when made until appended
    // A failed block's exception by index, and the first of them in order: the blocks before it are still
    // made and the caller raises its exception, as writing the blocks one after the other would.
    std::vector<std::exception_ptr> failed;
    std::size_t firstFailed = 0;  // count while none has failed
    bool stop = false;
};

// The threads that make blocks; asked to stop and joined when this ends, on every path.
class BlockThreads {
public:
    explicit BlockThreads(BlockQueue& queue) : queue_(queue) {}
    ~BlockThreads() {
        {
            std::lock_guard lock(queue_.mutex);
            queue_.stop = true;
        }
        queue_.changed.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BlockThreads(const BlockThreads&) = delete;
    BlockThreads& operator=(const BlockThreads&) = delete;

    // False when no thread could be started.
    bool Start(unsigned n, const std::function<void()>& run) {
        for (unsigned i = 0; i < n; ++i) {
            try {
                threads_.emplace_back(run);
            } catch (const std::system_error&) {
                break;  // a process at its limit: the threads there are do the work
            }
        }
        return !threads_.empty();
    }

private:
    BlockQueue& queue_;
    std::vector<std::thread> threads_;
};

using BlockFunction = std::function<void(TextFileWriter& block, std::size_t index)>;

// A block that may be taken now: there is one left, and not too many wait to be appended.
bool Claimable(const BlockQueue& queue) {
    return queue.claimed < queue.firstFailed && queue.claimed < queue.appended + queue.ahead;
}

// Makes a block claimed by this thread into queue.made, or records its failure. Called without the lock.
void MakeBlock(BlockQueue& queue, std::size_t index, const TextFileWriter& file, const BlockFunction& writeBlock) {
    try {
        auto block = std::make_unique<TextFileWriter>(file.BlockOf());
        writeBlock(*block, index);
        std::lock_guard lock(queue.mutex);
        queue.made[index] = std::move(block);
    } catch (...) {
        std::lock_guard lock(queue.mutex);
        queue.failed[index] = std::current_exception();
        queue.firstFailed = std::min(queue.firstFailed, index);
    }
    queue.changed.notify_all();
}

void MakeBlocks(BlockQueue& queue, const TextFileWriter& file, const BlockFunction& writeBlock) {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(queue.mutex);
            queue.changed.wait(lock, [&] {
                return queue.stop || queue.claimed >= queue.firstFailed || Claimable(queue);
            });
            if (queue.stop || queue.claimed >= queue.firstFailed) return;
            index = queue.claimed++;
        }
        MakeBlock(queue, index, file, writeBlock);
    }
}

}  // namespace

void WriteBlocksInOrder(TextFileWriter& file, std::size_t count,
                        const std::function<void(TextFileWriter& block, std::size_t index)>& writeBlock,
                        unsigned maxThreads) {
    // The threads and the caller make blocks on half the cores at most: the file's writing thread copies
    // every byte into the system's cache on its own, and slows down when every core is busy (measured on 8
    // cores: a 20 MB project saves in about 33 ms with 3 threads and the caller, 42 ms with 6).
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threads = std::min<std::size_t>({maxThreads, cores >= 4 ? cores / 2 - 1 : 0, count});
    BlockQueue queue;
    queue.ahead = 2 * (threads + 1);
    queue.made.resize(count);
    queue.failed.resize(count);
    queue.firstFailed = count;
    {
        BlockThreads workers(queue);
        if (threads == 0 ||
            !workers.Start(static_cast<unsigned>(threads), [&queue, &file, &writeBlock] { MakeBlocks(queue, file, writeBlock); })) {
            // No block, few cores or no thread to be had: the blocks go straight into the file.
            for (std::size_t i = 0; i < count; ++i) writeBlock(file, i);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::unique_ptr<TextFileWriter> block;
            {
                // While the next block is being made, the caller makes one too, rather than wait idle.
                std::unique_lock lock(queue.mutex);
                while (!queue.failed[i] && !queue.made[i]) {
                    if (Claimable(queue)) {
                        const std::size_t index = queue.claimed++;
                        lock.unlock();
                        MakeBlock(queue, index, file, writeBlock);
                        lock.lock();
                    } else {
                        queue.changed.wait(lock);
                    }
                }
                if (queue.failed[i]) break;
                block = std::move(queue.made[i]);
            }
            file.Append(std::move(*block));
            {
                std::lock_guard lock(queue.mutex);
                ++queue.appended;
            }
            queue.changed.notify_all();
        }
    }
    if (queue.firstFailed < count) std::rethrow_exception(queue.failed[queue.firstFailed]);
}

}  // namespace plat

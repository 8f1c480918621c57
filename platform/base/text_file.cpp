/*
 * Reads and writes text files line by line, converting between a code page in the file and UTF-8
 * in memory. The reader keeps one buffer: Eof and ReadLine take from it and call Fill once it is
 * used up, and Fill closes the file when a read returns nothing. Limits on file and line size stop
 * a wrong file with an EInOutError. The writer passes its output to an AtomicFileWriter and ends
 * lines with CR LF; Commit is passed on to it as well.
 */
#include "platform/base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"

namespace plat {

namespace {

constexpr std::size_t kReadBufferBytes = std::size_t{64} << 10;

[[noreturn]] void RaiseRead(const char* what, const std::string& path, int err) {
    // A missing file gets code 2, a refused one 5, and all else 100, the code the size limits
    // below use too.
    throw EInOutError(err == ENOENT ? 2 : (err == EACCES || err == EPERM) ? 5 : 100,
                      std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

TextFileReader::TextFileReader(const std::string& path, int codePage, TextFileBounds bounds)
    : path_(path), codePage_(codePage), bounds_(bounds) {
    fd_ = OpenFileForReading(path);
    struct stat st {};
    ::fstat(fd_, &st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A limit of zero means none. The destructor does not run for a constructor that throws, so
    // the file is closed here first.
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
    // Leaves the descriptor with one owner; otherwise both destructors would close it.
    other.fd_ = -1;
}

bool TextFileReader::Fill() {
    if (fd_ < 0) return false;
    buffer_.resize(kReadBufferBytes);
    pos_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            // A read interrupted by a signal has taken nothing and is simply repeated.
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
        // Later calls then return false at once, and the destructor does not close the file twice.
        fd_ = -1;
        return false;
    }
    return true;
}

bool TextFileReader::Eof() { return pos_ >= buffer_.size() && !Fill(); }

std::string TextFileReader::ReadLine() {
    if (Eof()) return std::string();
    // A line may span several buffers, so its pieces are gathered here before each Fill overwrites
    // the buffer.
    std::string raw;
    for (;;) {
        std::size_t end = pos_;
        while (end < buffer_.size() && buffer_[end] != '\r' && buffer_[end] != '\n') ++end;
        // Checked before appending, so an overlong line is refused before it fills memory;
        // lineNumber_ counts finished lines, hence the + 1.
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
        // A lone CR or a lone LF ends a line too.
        const char first = buffer_[pos_++];
        // CR LF is one line end, also when a buffer ends between the two.
        if (first == '\r' && (pos_ < buffer_.size() || Fill()) && buffer_[pos_] == '\n') ++pos_;
    }
    ++lineNumber_;
    return CodePageToUtf8(raw, codePage_);
}

TextFileWriter::TextFileWriter(const std::string& path, int codePage)
    : file_(std::make_unique<AtomicFileWriter>(path)), codePage_(codePage) {}

// The source is left without a file_ and must not be written to.
TextFileWriter::TextFileWriter(TextFileWriter&& other) noexcept = default;

TextFileWriter::~TextFileWriter() = default;

namespace {

// ASCII is the same bytes in every code page written here: most lines of a project go out as they are.
// Eight bytes a step, without branches (lines are short, and nearly all of them ASCII).
bool IsAscii(std::string_view text) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy because the text may start at any address. A byte above 0x7F sets its top bit in
        // bits, which the mask finds at the end.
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
        file_->Write(text);
    else
        file_->Write(Utf8ToCodePage(text, codePage_));
}

void TextFileWriter::WriteLine(std::string_view text) {
    // Up to 4096 bytes of ASCII go the direct way; LineRoom must come first and EndLine last, with
    // the pointer just past the text.
    if (text.size() <= kInPlaceLineBytes && IsAscii(text)) {
        // The line and its end copied into the buffer in one step.
        char* out = LineRoom(text.size());
        std::memcpy(out, text.data(), text.size());
        EndLine(out + text.size());
        return;
    }
    Write(text);
    file_->Write("\r\n");
}

void TextFileWriter::Commit() { file_->Commit(); }

}  // namespace plat

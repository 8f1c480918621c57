// One-value-per-line text files in an 8-bit code page (the ANSI code page by
// default), lines ended by CR LF when written. Lines are UTF-8 in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/files.h"

namespace plat {

// What a reader takes of a file. The defaults suit a reader that reads a file to
// its end (a project, a catalogue exchange): at most 256 MiB, lines of at most
// 64 KiB. A reader that stops after a known number of lines needs no bound on
// the size (maxFileBytes 0) and gives the longest line it can use.
struct TextFileBounds {
    std::uint64_t maxFileBytes = std::uint64_t{256} << 20;  // 0: any size
    std::size_t maxLineBytes = std::size_t{64} << 10;
};

class TextFileReader {
public:
    // Opens the file and reads it as a stream, one buffer at a time, as lines
    // are asked for. EInOutError when it cannot be opened or read, when it is
    // no regular file (a FIFO, a device: refused at once), when it is
    // larger than the bounds allow (checked on opening) and when a line is
    // longer than they allow (checked as it is read; the message names both).
    explicit TextFileReader(const std::string& path, int codePage = 0 /* ANSI */, TextFileBounds bounds = {});
    // From bytes already in memory (the bound on lines holds as for a file).
    static TextFileReader FromBytes(std::string bytes, int codePage = 0, TextFileBounds bounds = {});
    ~TextFileReader();
    TextFileReader(TextFileReader&& other) noexcept;
    TextFileReader& operator=(TextFileReader&&) = delete;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // The next line without its end (CR LF, LF or a lone CR). At the end of the
    // file every further call returns "" and reading goes on returning "".
    std::string ReadLine();
    // True when no byte is left (reads the next buffer to find out).
    bool Eof();
    // Number of lines read so far, for messages that name the failing line.
    int LineNumber() const { return lineNumber_; }

private:
    TextFileReader(int codePage, TextFileBounds bounds) : codePage_(codePage), bounds_(bounds) {}
    bool Fill();  // the next buffer of the file; false at its end
    std::string path_;
    int fd_ = -1;
    std::uint64_t fileBytesRead_ = 0;
    std::string buffer_;
    std::size_t pos_ = 0;
    int codePage_ = 0;
    TextFileBounds bounds_;
    int lineNumber_ = 0;
};

class TextFileWriter {
public:
    // Creates the file atomically: nothing replaces `path` until Commit.
    explicit TextFileWriter(const std::string& path, int codePage = 0 /* ANSI */);
    TextFileWriter(TextFileWriter&& other) noexcept;
    TextFileWriter& operator=(TextFileWriter&&) = delete;
    ~TextFileWriter();

    void Write(std::string_view text);      // converted to the code page
    void WriteLine(std::string_view text);  // text and CR LF
    // A line of at most `size` (up to 64 KiB) ASCII bytes, the same in every code page written here, made in
    // place: LineRoom gives where to write it, EndLine puts CR LF after the last byte written.
    char* LineRoom(std::size_t size) { return file_->Room(size + 2); }
    void EndLine(char* end) {
        end[0] = '\r';
        end[1] = '\n';
        file_->Advance(end + 2);
    }
    void Commit();

private:
    std::unique_ptr<AtomicFileWriter> file_;
    int codePage_;
};

}  // namespace plat

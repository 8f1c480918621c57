// One-value-per-line text files in an 8-bit code page (the ANSI code page by
// default), lines ended by CR LF when written. Lines are UTF-8 in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/files.h"

namespace plat {

class TextFileReader {
public:
    // Reads the whole file; EInOutError when it cannot be opened or read.
    explicit TextFileReader(const std::string& path, int codePage = 0 /* ANSI */);
    // From bytes already in memory.
    static TextFileReader FromBytes(std::string bytes, int codePage = 0);

    // The next line without its end (CR LF, LF or a lone CR). At the end of the
    // file every further call returns "" and reading goes on returning "".
    std::string ReadLine();
    bool Eof() const { return pos_ >= bytes_.size(); }
    // Number of lines read so far, for messages that name the failing line.
    int LineNumber() const { return lineNumber_; }

private:
    TextFileReader() = default;
    std::string bytes_;
    std::size_t pos_ = 0;
    int codePage_ = 0;
    int lineNumber_ = 0;
};

class TextFileWriter {
public:
    // Creates the file atomically: nothing replaces `path` until Commit.
    explicit TextFileWriter(const std::string& path, int codePage = 0 /* ANSI */);

    void Write(std::string_view text);      // converted to the code page
    void WriteLine(std::string_view text);  // text and CR LF
    void Commit();

private:
    AtomicFileWriter file_;
    int codePage_;
};

}  // namespace plat

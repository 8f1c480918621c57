#include "platform/base/text_file.h"

#include "platform/base/codepage.h"

namespace plat {

TextFileReader::TextFileReader(const std::string& path, int codePage) : codePage_(codePage) {
    bytes_ = ReadFileText(path);
}

TextFileReader TextFileReader::FromBytes(std::string bytes, int codePage) {
    TextFileReader reader;
    reader.bytes_ = std::move(bytes);
    reader.codePage_ = codePage;
    return reader;
}

std::string TextFileReader::ReadLine() {
    if (pos_ >= bytes_.size()) return std::string();
    std::size_t end = pos_;
    while (end < bytes_.size() && bytes_[end] != '\r' && bytes_[end] != '\n') ++end;
    std::string line = CodePageToUtf8(std::string_view(bytes_).substr(pos_, end - pos_), codePage_);
    if (end < bytes_.size() && bytes_[end] == '\r') ++end;
    if (end < bytes_.size() && bytes_[end] == '\n') ++end;
    pos_ = end;
    ++lineNumber_;
    return line;
}

TextFileWriter::TextFileWriter(const std::string& path, int codePage) : file_(path), codePage_(codePage) {}

void TextFileWriter::Write(std::string_view text) { file_.Write(Utf8ToCodePage(text, codePage_)); }

void TextFileWriter::WriteLine(std::string_view text) {
    Write(text);
    file_.Write("\r\n");
}

void TextFileWriter::Commit() { file_.Commit(); }

}  // namespace plat

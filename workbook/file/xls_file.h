// The one object a program holds to work with a workbook file: it owns the
// workbook, opens a BIFF8 file into it and saves it, and carries the
// library-wide settings the reader, the writer and the formula compiler use
// (code page, argument separator, read options, progress callback).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/file/xls_reader.h"

namespace xls {

class TWorkbook;

class TXLSFile {
public:
    // A workbook with one sheet, "Sheet1"; the code page of the platform and
    // "," as the argument separator become the library's.
    TXLSFile();
    ~TXLSFile();
    TXLSFile(const TXLSFile&) = delete;
    TXLSFile& operator=(const TXLSFile&) = delete;

    TWorkbook& Workbook() { return *workbook_; }
    // The workbook was loaded from a file (its cell formats are then written
    // back as they stand).
    bool Opened() const { return opened_; }

    // Shared by every TXLSFile of the process.
    std::uint32_t CodePage() const { return codePage_; }
    void SetCodePage(std::uint32_t codePage);
    char ArgumentSeparator() const { return argumentSeparator_; }
    void SetArgumentSeparator(char separator);

    // The previous content is gone whether or not loading succeeds; a failed
    // load leaves an empty workbook that is not marked opened.
    void OpenFile(const std::string& fileName) { OpenFileWithPassword(fileName, u""); }
    void OpenFileWithPassword(const std::string& fileName, std::u16string_view password);
    // An empty password encrypts only a protected workbook, with the format's
    // default password. The target is replaced only by a complete file.
    void SaveAs(const std::string& fileName) { SaveAsWithPassword(fileName, u""); }
    void SaveAsWithPassword(const std::string& fileName, std::u16string_view password);
    // No sheets, not opened.
    void Clear();
    // What the last open skipped as damaged or beyond the model, one text per
    // part; the rest of the file was read.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    std::function<void(double)> OnProgress;  // fraction done, 0 to 1
    TXLSReadOptions Options;

private:
    std::unique_ptr<TWorkbook> workbook_;
    bool opened_ = false;
    std::vector<std::string> warnings_;
    std::uint32_t codePage_ = 0;
    char argumentSeparator_ = ',';
};

}  // namespace xls

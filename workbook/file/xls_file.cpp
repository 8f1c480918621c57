/*
 * Each load runs through a temporary TXLSReader and each save through a temporary TXLSWriter, both
 * on the one workbook made in the constructor; opened_ carries over from a load to later saves.
 */
#include "workbook/file/xls_file.h"

#include "platform/base/codepage.h"
#include "workbook/file/xls_writer.h"
#include "workbook/common/strings.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/workbook.h"

namespace xls {

TXLSFile::TXLSFile() : workbook_(std::make_unique<TWorkbook>(1)) {
    SetCodePage(static_cast<std::uint32_t>(plat::AnsiCodePage()));
    // Linux has no system list separator: the comma is the format's own.
    SetArgumentSeparator(',');
}

// Defined here because unique_ptr needs the complete TWorkbook, which the header only declares.
TXLSFile::~TXLSFile() = default;

void TXLSFile::SetCodePage(std::uint32_t codePage) {
    SetLibraryCodePage(codePage);
    // This copy goes stale when another TXLSFile sets the library's code page.
    codePage_ = codePage;
}

void TXLSFile::SetArgumentSeparator(char separator) {
    xls::SetArgumentSeparator(separator);
    argumentSeparator_ = separator;
}

void TXLSFile::OpenFileWithPassword(const std::string& fileName, std::u16string_view password) {
    opened_ = false;
    warnings_.clear();
    TXLSReader reader(*workbook_, Options, OnProgress);
    reader.ReadFile(fileName, password);
    // Reached only when ReadFile does not throw: after a failed load the list stays empty.
    warnings_ = reader.Warnings();
    opened_ = true;
}

void TXLSFile::SaveAsWithPassword(const std::string& fileName, std::u16string_view password) {
    TXLSWriter writer(*workbook_, opened_, OnProgress);
    if (password.empty()) {
        writer.SaveFile(fileName);
    } else {
        writer.SaveFileWithPassword(fileName, password);
    }
}

// Code page, separator, Options and OnProgress stay as set.
void TXLSFile::Clear() {
    workbook_->Clear();
    opened_ = false;
    warnings_.clear();
}

}  // namespace xls

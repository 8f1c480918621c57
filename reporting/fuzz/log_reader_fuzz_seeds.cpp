// Writes the seed corpus of log_reader_fuzz: logs of one and of three reports
// built from the test fixture, and one with lone line feeds.
//   log_reader_fuzz_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "reporting/log/log_file.h"
#include "reporting/tests/report/report_fixture.h"

namespace {

void WriteSeed(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto options = reporting::fixture::Options();
    reporting::TLogFile log;
    reporting::TReportInput input = reporting::fixture::Input();
    log.AddReport(reporting::BuildBugReport(*options, input).ReportText, 10);
    WriteSeed(folder + "/one", log.SavedText());
    input.BugId = "B-2";
    input.System.ExceptionMessage = "two: lines\r\n\r\nof text";
    log.AddReport(reporting::BuildBugReport(*options, input).ReportText, 10);
    options->SetLogFlags(0);
    log.AddReport(reporting::BuildBugReport(*options, input).ReportText, 10);
    WriteSeed(folder + "/three", log.SavedText());
    std::string lf;
    for (char c : log.SavedText())
        if (c != '\r') lf += c;
    WriteSeed(folder + "/lf", lf);
    return 0;
}

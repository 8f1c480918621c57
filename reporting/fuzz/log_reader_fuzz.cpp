// Fuzzes the report log reader: loading a damaged log, reading, finding and
// changing fields, writing it back and turning it into XML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reporting/log/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reporting::TLogFile log;
    log.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::int32_t count = log.ReportCount();
    for (std::int32_t i = 0; i < count; ++i) {
        for (const char* id : {"1.3", "2.6", "2.7", "2.8", "3.3", "3.5"}) (void)log.GetFieldValue(id, i);
        (void)log.ReportVersion(i);
        (void)log.ReportXml(i);
    }
    (void)log.FindReport({"2.7"}, {log.GetFieldValue("2.7", 0)});
    if (count > 0) {
        log.SetFieldValue("2.8", "2", 0, "Count");
        log.SetFieldValue("2.10", "a: b\r\n\r\nc", count - 1, "Note");
        log.AddReport(log.Reports[0], 3);
    }
    // What is written back loads again.
    reporting::TLogFile again;
    again.LoadFromText(log.SavedText());
    (void)again.XmlDocument();
    return 0;
}

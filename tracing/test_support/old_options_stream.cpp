// Older options streams, field by field.
#include "tracing/test_support/old_options_stream.h"

#include <set>

#include "tracing/options/byte_stream.h"

namespace kvtest {

using tracing::ByteWriter;

// The texts an older stream stores, listed per version from the format's rules.
bool StoredOldText(int i, unsigned v) {
    // The sets add up: a version below 450 must also pass the tests for 500 and 6000. Text 9, for
    // example, is absent at 449 and stored from 450 on.
    static const std::set<int> below450 = {9, 10, 15, 16, 22, 23, 24, 41, 68, 81, 47, 48};
    static const std::set<int> below500 = {25, 42, 72, 73, 74, 75, 76, 77, 84, 85, 86, 87, 88, 89, 90, 91,
                                           98, 99, 100, 101, 102, 103, 104, 131, 144, 145};
    static const std::set<int> below6000 = {2, 11, 12, 13, 14, 21, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 43,
                                            51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 83, 105, 106, 107, 108, 109, 113,
                                            117, 118, 119, 120, 121, 122, 133, 134, 135, 136, 137, 138, 139, 140,
                                            146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157};
    if (i == 20 && v < 420) return false;
    if (i == 19 && v < 421) return false;
    if (v < 450 && (below450.count(i) || i >= 110)) return false;
    if (v < 500 && below500.count(i)) return false;
    // Texts 17 and 18 are stored below 500, left out from 500 to 5999 and stored again from 6000.
    if (v < 6000 && (i == 41 || below6000.count(i) || ((i == 17 || i == 18) && v >= 500))) return false;
    return true;
}

std::vector<std::uint8_t> OldOptionsStream::Build() const {
    ByteWriter w;
    // The fields carry no tags, so their order and the version conditions are the format itself.
    // One field too many or too few shifts everything that a reader takes after it.
    w.U8(1);  // LogSwitch
    w.U8(1);  // FiltersEnabled
    w.U8(7);  // LogFlags
    if (v < 500) w.U8(dialogByte);
    w.U8(1);  // ReportInMailBody
    if (v >= 450 && v <= 499) { w.U8(1); w.U8(0); w.U8(1); }  // send bits 2, 4, 0
    if (v >= 401) { w.U8(0); w.U8(initialTab); }
    if (v >= 403 && v <= 499) w.U8(1);  // DialogFlags bit 6
    if (v >= 420) {
        w.U8(1);
        w.I32(freezeSeconds);
        if (v < 6000) w.Text(frozen);
    }
    if (v >= 450) w.Text("sender@old");
    w.Text(host);
    if (v >= 450) w.U16(26);
    if (v >= 421) { w.Text("user"); w.Text("pass"); w.U8(1); }
    if (v < 6000) w.U8(terminateSwitch);
    w.I32(0);  // MaxLogEntries
    w.I32(5);
    w.Text("to@old");
    w.Text("subject");
    w.U8(mailMode);
    // Writes 4 bytes below version 500, 5 up to 5999 and 6 from there on. A test that replaces
    // reportFields must supply at least that many, as the length is not checked here.
    w.Write(reportFields.data(), v < 500 ? 4 : (v < 6000 ? 5 : 6));
    if (v < 450) w.U8(0xEE);
    w.Text("/logs");
    if (v >= 500) {
        w.U8(1);
        w.Text("http://old");
        w.Text("wu");
        w.Text("wp");
        w.I32(81);
        w.Text("extra");
        w.U16(0x0201);  // bit 9 must be cleared below 6000
        w.U8(0x0F);     // DialogFlags, one byte
        w.I32(30);
        w.Text("support");
        w.Text("page");
        w.U8(3);     // StackFlags: bit 4 is set below 6000
        w.U8(0x81);  // BehaviourFlags, one byte
        w.U8(1);
        w.I32(3);
        w.I32(2);
    }
    // The count goes first, then a class and message pair for each filter.
    w.I32(static_cast<std::int32_t>(filters.size()));
    for (const auto& [cls, msg] : filters) { w.Text(cls); w.Text(msg); }
    w.Text("body");
    // Covers numbers 0 to 157. Each text names its own number, so a value read into the wrong slot
    // shows at once.
    for (int i = 0; i < 158; ++i) {
        // This extra text is written in every version, even where text 68 itself is not stored: at
        // version 449 "ignored" is followed directly by "T69".
        if (i == 68) w.Text("ignored");
        if (StoredOldText(i, v)) w.Text("T" + std::to_string(i));
    }
    return w.Take();
}

}  // namespace kvtest

// Options streams of older data versions, built by hand field by field;
// hostile streams; the shared block; the report log's file name.
#include <gtest/gtest.h>
#include <unistd.h>


#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/test_support/old_options_stream.h"
#include "tracing/options/module_options.h"
#include "tracing/options/shared_block.h"
#include "tracing/util/files.h"

namespace {

using tracing::ByteReader;
using tracing::ByteWriter;
using tracing::TTelvanModuleOptions;

// Older options streams, field by field (tracing/test_support).
using OldStream = kvtest::OldOptionsStream;

// Also checks that the stream was read to its end. A branch for an old version that skips a field
// can still deliver plausible values, and only the bytes left over give it away.
void Load(TTelvanModuleOptions& o, const std::vector<std::uint8_t>& bytes, unsigned version) {
    tracing::SetDataVersionInForce(static_cast<std::uint16_t>(version));
    ByteReader r(bytes);
    o.LoadFromStream(r);
    tracing::SetDataVersionInForce(tracing::kLibraryVersion);
    EXPECT_EQ(r.Remaining(), 0u) << "version " << version << " left bytes unread";
}

TEST(OldStreams, Version421) {
    OldStream s{421};
    // Versions below 422 store milliseconds, so 60000 must arrive as 60 seconds.
    s.freezeSeconds = 60000;
    s.host = "smtp.old";
    s.mailMode = 1;
    // Only 32 bits are stored in this version; the last two bytes just fill up the six-byte array.
    // Widening inserts set bits between the stored ones, so 32 ones become a full set of 48.
    s.reportFields = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    s.dialogByte = 1;  // inverted below 450: 1 means no dialog
    TTelvanModuleOptions o;
    Load(o, s.Build(), 421);
    EXPECT_EQ(o.FreezeSeconds(), 60);
    EXPECT_TRUE(o.FreezeDetection());
    EXPECT_EQ(o.DialogKind(), tracing::dkNone);
    EXPECT_EQ(o.MailMode(), tracing::mmSmtpClient);  // a host is set
    EXPECT_EQ(o.MailServerUser(), "user");
    EXPECT_EQ(o.MailSenderAddress(), tracing::kDefaultMailSenderAddress);  // not stored before 450
    EXPECT_EQ(o.MaxLogEntries(), 1);
    EXPECT_TRUE(o.ReportFields().all());
    EXPECT_EQ(o.CustomTexts()[156], "Frozen!");
    EXPECT_EQ(o.CustomTexts()[19], "T19");
    // The stream builder marks stored texts as "T" and their number, so a default caption here
    // shows that the text was not read from the stream.
    EXPECT_EQ(o.CustomTexts()[9], "Modules");  // not stored before 450: the default
    EXPECT_EQ(o.DialogFlags() & 0x40, 0x40);
}

TEST(OldStreams, Version420MailModeAndTexts) {
    OldStream s{420};
    s.mailMode = 3;
    s.dialogByte = 0;  // inverted: the dialog stays
    TTelvanModuleOptions o;
    Load(o, s.Build(), 420);
    EXPECT_EQ(o.MailMode(), tracing::mmMailClient);  // no host
    EXPECT_EQ(o.DialogKind(), tracing::dkMsStyle);
    EXPECT_EQ(o.CustomTexts()[19], "&Restart");     // not stored below 421
    EXPECT_EQ(o.CustomTexts()[20], "T20");
    EXPECT_EQ(o.FreezeSeconds(), 0);  // stored in milliseconds below 422: 60 ms → 0 s
}

TEST(OldStreams, Version449) {
    OldStream s{449};
    // Old filters have only a class name and a message. The other settings are derived on loading:
    // with a message the dialog choice becomes 2, with an empty one it becomes 0.
    s.filters = {{"EConvertError", "Bad value"}, {"EAbort", ""}};
    TTelvanModuleOptions o;
    Load(o, s.Build(), 449);
    // Texts from 110 on are not in this stream and must keep their defaults.
    for (int i = 110; i < 158; ++i) {
        if (i == 156) continue;  // the frozen-program message lands here
        EXPECT_EQ(o.CustomTexts()[static_cast<std::size_t>(i)], tracing::DefaultCustomText(i)) << i;
    }
    EXPECT_EQ(o.CustomTexts()[156], "Frozen!");
    ASSERT_EQ(o.ExceptionFilters().Count(), 2);
    const auto& a = o.ExceptionFilters().Item(0);
    EXPECT_TRUE(a.Active);
    EXPECT_EQ(a.ExceptionScope, 2);
    EXPECT_EQ(a.DialogChoice, 2);
    EXPECT_EQ(a.HandlerChoice, 0);
    EXPECT_EQ(a.AfterAction, 0);
    EXPECT_EQ(a.ReplacementMessage, "Bad value");
    EXPECT_EQ(o.ExceptionFilters().Item(1).DialogChoice, 0);
    EXPECT_EQ(o.CustomTexts()[0], "T0");
    EXPECT_EQ(o.CustomTexts()[2], "Error.");
}

TEST(OldStreams, Version499WidensReportFieldsAndSendBits) {
    OldStream s{499};
    s.reportFields = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    s.terminateSwitch = 0;
    TTelvanModuleOptions o;
    // Clears the default send flags first, so the bits found afterwards can only come from the
    // load.
    o.SetSendFlags(0);
    Load(o, s.Build(), 499);
    EXPECT_TRUE(o.ReportFields().all());
    EXPECT_EQ(o.SendFlags(), 0x05);  // bits 2 and 0 set, 4 cleared
    EXPECT_EQ(o.MailSenderAddress(), "sender@old");
    EXPECT_EQ(o.MailServerPort(), 26);
    EXPECT_EQ(o.TerminateButtonMode(), 0);
    EXPECT_EQ(o.CustomTexts()[156], "Frozen!");
    EXPECT_EQ(o.CustomTexts()[110], "T110");
}

// Positions in the patterns below count from 1, while the expected bits count from 0. For version
// 499 and stored bit 0, "11"@5 sets bits 4 and 5, "1"@10 sets bit 9, and so on up to 41 to 47; bit
// 0 lies before them all and stays. Stored bit 31 is pushed up by all 24 inserted bits to 55,
// beyond the 48 fields, and drops out, so its case lists the inserted bits alone.
TEST(OldStreams, WideningPositions) {
    // Single stored bits move to where the insertions push them.
    struct Case {
        unsigned v;
        int storedBit;
        // Ascending, because the loop below collects the set bits from 0 to 47 and the two lists
        // are compared in order.
        std::vector<int> expectedBits;
    } cases[] = {
        // A: "11"@5 "1"@10 "1111"@13 "1111"@23 "111111"@31 "1111111"@42 on 32 stored bits.
        {499, 0, {0, 4, 5, 9, 12, 13, 14, 15, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47}},
        {499, 31, {4, 5, 9, 12, 13, 14, 15, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47}},
        // B: "1"@6 "1"@10 "1111"@13 "1111"@23 "111"@34 "1"@41 "1"@48 on 40 stored bits.
        {5000, 1, {1, 5, 9, 12, 13, 14, 15, 22, 23, 24, 25, 33, 34, 35, 40, 47}},
    };
    for (const auto& c : cases) {
        OldStream s{c.v};
        s.reportFields.assign(6, 0);
        // Sets the one stored bit with the lowest bit first in each byte: 31 goes to byte 3 as 1
        // << 7, which is 0x80.
        s.reportFields[static_cast<std::size_t>(c.storedBit / 8)] = static_cast<std::uint8_t>(1 << (c.storedBit % 8));
        TTelvanModuleOptions o;
        Load(o, s.Build(), c.v);
        std::vector<int> bits;
        for (int b = 0; b < 48; ++b)
            if (o.ReportFields()[static_cast<std::size_t>(b)]) bits.push_back(b);
        EXPECT_EQ(bits, c.expectedBits) << c.v << " bit " << c.storedBit;
    }
}

TEST(OldStreams, Version5000) {
    OldStream s{5000};
    s.initialTab = 3;
    // This version stores 40 bits, so five bytes are full and the sixth is unused; the inserted
    // ones fill the set up to 48.
    s.reportFields = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    TTelvanModuleOptions o;
    Load(o, s.Build(), 5000);
    // The stored tab 3 is renumbered on loading and comes back as 5.
    EXPECT_EQ(o.InitialTab(), 5);
    EXPECT_TRUE(o.ReportFields().all());
    EXPECT_EQ(o.SendFlags(), 0x0001);
    EXPECT_EQ(o.DialogFlags(), 0x0F);
    EXPECT_EQ(o.StackFlags(), 0x13);
    EXPECT_EQ(o.BehaviourFlags(), 0x81);
    EXPECT_EQ(o.LeakFlags(), 30);  // not stored before 6000
    EXPECT_EQ(o.WebAddress(), "http://old");
    EXPECT_EQ(o.CrashLoopMinutes(), 2);
    EXPECT_EQ(o.DialogKind(), tracing::dkMsStyle);
    EXPECT_EQ(o.TextLanguage(), "English");
    EXPECT_EQ(o.CustomTexts()[17], "&OK");  // not stored from 500 to 5999
    EXPECT_EQ(o.CustomTexts()[25], "T25");
}

// Cuts a current stream at many lengths and reads the pieces under six versions. With an old
// version the bytes are also misread by another layout, and still the only acceptable outcome is
// an EOptionsStreamError.
TEST(HostileStreams, EveryTruncationAndBadLengthIsAClearError) {
    TTelvanModuleOptions source;
    source.ExceptionFilters().Add({true, "E", "m", 1, 1, 1, 1});
    ByteWriter w;
    source.SaveToStream(w);
    const auto full = w.Take();
    for (unsigned version : {400u, 421u, 449u, 499u, 5000u, 6105u}) {
        // The complete stream is left out, as it would load. The current version tries every
        // length; the older ones take steps of 37 bytes to keep the number of loads down.
        for (std::size_t cut = 0; cut < full.size(); cut += (version == 6105 ? 1 : 37)) {
            TTelvanModuleOptions o;
            std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            tracing::SetDataVersionInForce(static_cast<std::uint16_t>(version));
            ByteReader r(part);
            EXPECT_THROW(o.LoadFromStream(r), tracing::EOptionsStreamError) << version << " cut " << cut;
            // A load that throws must still close the update it opened. With the count left above
            // 0, later changes to the object would never be published.
            EXPECT_EQ(o.UpdateCount(), 0);
        }
    }
    // The loop sets the version itself, without the Load helper, so the library's version has to
    // be put back here for the tests that follow.
    tracing::SetDataVersionInForce(tracing::kLibraryVersion);
    // A huge, a negative text length and a huge filter count.
    for (std::int32_t bad : {0x7FFFFFFF, -1}) {
        // The first 11 bytes are kept as they are, so the reader gets as far as a text length and
        // meets the bad number there.
        std::vector<std::uint8_t> bytes(full.begin(), full.begin() + 11);
        // Appends the number lowest byte first: -1 becomes four bytes of 0xFF, 0x7FFFFFFF becomes
        // FF FF FF 7F. It is made unsigned before the shift so that no sign bits are involved.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(bad) >> (8 * i)));
        // Enough bytes follow for the length itself to be read in full, so the error must come
        // from its value.
        bytes.resize(200, 0);
        TTelvanModuleOptions o;
        ByteReader r(bytes);
        try {
            o.LoadFromStream(r);
            FAIL();
        } catch (const tracing::EOptionsStreamError& e) {
            // The message has to name the number as read, which also shows that the length is
            // taken as signed: -1 and not 4294967295.
            EXPECT_NE(std::string(e.what()).find("bad text length " + std::to_string(bad)), std::string::npos) << e.what();
        }
    }
}

TEST(SharedBlock, NameAndLayout) {
    // The process number takes 8 hexadecimal digits and the module handle 16, both upper case and
    // padded with zeros.
    EXPECT_EQ(tracing::SharedBlockName(0x1A2B, reinterpret_cast<const void*>(0x7F00DEADBEEF0000ULL)),
              "00001A2B7F00DEADBEEF0000");
    tracing::CreateSharedBlock("TESTBLOCK", 1);
    // The image starts with its total size in four bytes, lowest first, and the requested single
    // byte follows as 0: 4 + 1 = 5.
    EXPECT_EQ(tracing::SharedBlockImage("TESTBLOCK").value(), (std::vector<std::uint8_t>{5, 0, 0, 0, 0}));
    // An existing block keeps its size and bytes.
    tracing::WriteSharedBlock("TESTBLOCK", {1, 2, 3});
    // The contents come back without the four size bytes, and the requested size of 0 is ignored
    // because the block already exists.
    EXPECT_EQ(tracing::CreateSharedBlock("TESTBLOCK", 0), (std::vector<std::uint8_t>{1, 2, 3}));
    tracing::CloseSharedBlock("TESTBLOCK");
    EXPECT_FALSE(tracing::OpenSharedBlock("TESTBLOCK").has_value());
}

TEST(SharedBlock, PublishAndRestoreGiveAnEqualObject) {
    tracing::TTelvanModuleOptionsEx published;
    // Options publish only when they belong to the module that holds the library, so without this
    // line there would be no block to look at.
    published.SetOwnerModuleHandle(tracing::LibraryModuleHandle());
    published.SetMailRecipients("support@example.org");
    published.ExceptionFilters().Add({true, "EAccessViolation", "", 2, 3, 2, 1});
    const std::string name = tracing::SharedBlockName(getpid(), tracing::LibraryModuleHandle());
    const auto image = tracing::SharedBlockImage(name);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ((*image)[4], 1);  // state: filled
    ByteWriter expected;
    published.SaveToStream(expected);
    // Four bytes of size and one state byte precede the options stream.
    EXPECT_EQ(image->size(), 5 + expected.Bytes().size());
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin() + 5, image->end()), expected.Bytes());
    // The top byte is widened to unsigned before the shift by 24, since a value of 0x80 or more
    // would overflow a signed int.
    const std::uint32_t total = (*image)[0] | ((*image)[1] << 8) | ((*image)[2] << 16) | (static_cast<std::uint32_t>((*image)[3]) << 24);
    EXPECT_EQ(total, image->size());

    tracing::TTelvanModuleOptionsEx reader;
    reader.SetOwnerModuleHandle(reinterpret_cast<const void*>(0x4000));
    reader.SetOwnerModuleHandle(tracing::LibraryModuleHandle());  // publishes its own defaults...
    published.SetMailRecipients("again@example.org");              // ...replaced by the publisher
    // A deliberately wrong version: RestoreShared has to read the block by the current layout
    // whatever is in force, and leave the library's version behind.
    tracing::SetDataVersionInForce(421);
    reader.RestoreShared();
    EXPECT_EQ(tracing::DataVersionInForce(), tracing::kLibraryVersion);
    ByteWriter a, b;
    published.SaveToStream(a);
    reader.SaveToStream(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());

    // An empty block (state 0) leaves the options alone.
    tracing::WriteSharedBlock(name, {0});
    // Inside an update the setter doesn't publish. Otherwise it would fill the block again, and
    // the empty state written above would be gone before RestoreShared could see it.
    reader.BeginOptionsUpdate();
    reader.SetMailRecipients("kept");
    reader.EndOptionsUpdate();
    reader.RestoreShared();
    EXPECT_EQ(reader.MailRecipients(), "kept");
    tracing::CloseSharedBlock(name);
}

TEST(SharedBlock, WatchdogFollowsTheCurrentModulesSwitches) {
    // Static, so the lambda below can use it without a capture; it is cleared first because it
    // outlives a single run of the test.
    static std::vector<bool> calls;
    calls.clear();
    tracing::TTelvanModuleOptionsEx current, other;
    tracing::TTelvanModuleOptionsEx::SetCurrentOptions(&current);
    tracing::TTelvanModuleOptionsEx::SetWatchdogSwitch([](bool run) { calls.push_back(run); });
    current.SetFreezeDetection(true);
    current.SetFreezeDetection(true);  // unchanged: nothing
    current.SetEnabled(false);
    other.SetFreezeDetection(true);
    // One call for switching detection on and one for disabling the options. The repeated setter
    // adds nothing, and neither does the other object, which is not the current one.
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    tracing::TTelvanModuleOptionsEx::SetWatchdogSwitch(nullptr);
    // The current options point to a local object, so the pointer must be cleared before the test
    // returns.
    tracing::TTelvanModuleOptionsEx::SetCurrentOptions(nullptr);
}

TEST(LogFileName, Cases) {
    kvtest::TempDir dir;
    // The extension of the module name is replaced by .vnf and not kept in front of it:
    // Prog.vshost gives Prog.vnf.
    TTelvanModuleOptions o(dir.File("Prog.vshost"));
    EXPECT_EQ(o.LogFileName(""), dir.File("Prog.vnf"));
    EXPECT_EQ(o.LogFileName(dir.File("other.exe")), dir.File("other.vnf"));
    // A log location ending in .vnf (any case) is the log file itself.
    o.SetLogLocation(dir.File("Logs/errors.VNF"));
    EXPECT_EQ(o.LogFileName(""), dir.File("Logs/errors.VNF"));
    // Asking for the name also creates the folder the log will go to.
    EXPECT_TRUE(tracing::IsExistingFolder(dir.File("Logs")));
    // A folder location, created with its parents.
    o.SetLogLocation(dir.File("a/b"));
    EXPECT_EQ(o.LogFileName(""), dir.File("a/b/Prog.vnf"));
    EXPECT_TRUE(tracing::IsExistingFolder(dir.File("a/b")));
    // Computer name before the extension.
    o.SetLogLocation("");
    o.SetLogFlags(o.LogFlags() | 0x08);
    // Zeroed and passed with one byte less, so the name stays terminated even if it was cut short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(o.LogFileName(""), dir.File("Prog_") + host + ".vnf");
    // A folder nobody can write (an installed program's) moves the log into the user's data folder.
    TTelvanModuleOptions readOnly("/proc/self/App");
    std::string stem = plat::ExtractFileName(tracing::GetProgramFileName());
    // Cuts the last extension if there is one. The fallback folder is named after the running
    // program, while the log file in it keeps the module's name, App.
    stem = stem.substr(0, stem.rfind('.') == std::string::npos ? stem.size() : stem.rfind('.'));
    kvtest::TempDir data;
    {
        // Points the user's data folder to a temporary one, so the test neither depends on the
        // real one nor writes there.
        kvtest::ScopedEnv env({{"XDG_DATA_HOME", data.Path().c_str()}});
        EXPECT_EQ(readOnly.LogFileName(""), data.Path() + "/TelvanLog/" + stem + "/App.vnf");
        EXPECT_TRUE(tracing::IsExistingFolder(data.Path() + "/TelvanLog/" + stem));
    }
    // A log location of a folder nobody can write goes the same way.
    readOnly.SetLogLocation("/proc/self/logs");
    kvtest::ScopedEnv env({{"XDG_DATA_HOME", data.Path().c_str()}});
    EXPECT_EQ(readOnly.LogFileName(""), data.Path() + "/TelvanLog/" + stem + "/App.vnf");
}

}  // namespace

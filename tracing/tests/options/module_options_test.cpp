// Module options: defaults against a stream written independently in Python,
// round trips, setters and the Changed nesting, filters, Assign.
#include <gtest/gtest.h>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"

namespace {

using tracing::ByteReader;
using tracing::ByteWriter;
using tracing::TTelvanExceptionFilter;
using tracing::TTelvanModuleOptions;

// Returns the stream as plain bytes, so tests can compare two objects through everything they
// store without a getter for each field.
std::vector<std::uint8_t> Save(const TTelvanModuleOptions& o) {
    ByteWriter w;
    o.SaveToStream(w);
    return w.Take();
}

// LoadFromStream takes no version argument. It reads the version in force, which is shared by the
// whole process, so that is set just before the load and put back to the library's own afterwards.
// Otherwise later loads would read current streams by an old layout.
void Load(TTelvanModuleOptions& o, const std::vector<std::uint8_t>& bytes, std::uint16_t version) {
    tracing::SetDataVersionInForce(version);
    ByteReader r(bytes);
    o.LoadFromStream(r);
    tracing::SetDataVersionInForce(tracing::kLibraryVersion);
}

// Counts publications: the options belong to the module that holds the library.
class CountingOptions : public TTelvanModuleOptions {
public:
    // Setting the owner handle can itself publish, so the counter is zeroed after it and a test
    // starts from 0.
    CountingOptions() { SetOwnerModuleHandle(tracing::LibraryModuleHandle()); published = 0; }
    void PublishShared() override { ++published; }
    // Counts the call and passes it on, so the option still changes. OptionsAssign uses the count
    // to see that Assign goes through the virtual setter and doesn't write the field directly.
    void SetFreezeDetection(bool value) override {
        ++freezeSetterCalls;
        TTelvanModuleOptions::SetFreezeDetection(value);
    }
    int published = 0;
    int freezeSetterCalls = 0;
};

TEST(OptionsStream, DefaultsEqualTheIndependentGoldenStream) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    kvtest::TempDir dir;
    const auto result = kvtest::RunOracle("tracing_options_golden.py",
                                          {kvtest::SourceFile("tracing/tests/options/default_texts.json"),
                                           dir.File("golden.bin"), tracing::kDefaultMailSenderAddress});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto golden = plat::ReadFileBytes(dir.File("golden.bin"));
    TTelvanModuleOptions options;
    const auto ours = Save(options);
    // The sizes must agree before the loop, because it indexes the golden bytes with the length of
    // ours.
    ASSERT_EQ(ours.size(), golden.size());
    // Stops at the first difference: once one field has another length, the bytes behind it are
    // shifted and further reports would say nothing.
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], golden[i]) << "first difference at byte " << i;
}

// A text is stored as a four-byte length, lowest byte first, followed by its characters, each
// XORed with 0x3D. The length itself is not XORed, and it counts what is left after a closing CR
// LF has been dropped: "ab\r\n" gives 2, 0, 0, 0 and two characters.
TEST(OptionsStream, TextEncoding) {
    ByteWriter w;
    w.Text("");
    w.Text("ab\r\n");      // a closing CR LF that is the only pair goes
    w.Text("a\r\nb\r\n");  // the first pair is not at the end: kept
    w.Text("\r\n");        // longer than one character and ends with its first pair: empty
    // A lone LF is no CR LF pair, so it stays and is stored with length 1.
    w.Text("\n");
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0,
                                                2, 0, 0, 0, 'a' ^ 0x3D, 'b' ^ 0x3D,
                                                6, 0, 0, 0, 'a' ^ 0x3D, '\r' ^ 0x3D, '\n' ^ 0x3D, 'b' ^ 0x3D, '\r' ^ 0x3D, '\n' ^ 0x3D,
                                                0, 0, 0, 0,
                                                1, 0, 0, 0, '\n' ^ 0x3D};
    EXPECT_EQ(w.Bytes(), expected);
}

// Comparing the two saved streams covers the streamed fields at once, but a field missing from
// both would go unnoticed there. Some getters are therefore checked directly as well, together
// with the fields that must not travel.
TEST(OptionsStream, RoundTripOfEveryStreamedField) {
    TTelvanModuleOptions a;
    a.SetLogSwitch(true);
    a.SetFiltersEnabled(false);
    a.SetLogFlags(0x2B);
    a.SetReportInMailBody(true);
    a.SetKeepLogFile(false);
    a.SetInitialTab(4);
    a.SetFreezeDetection(true);
    a.SetFreezeSeconds(-7);
    a.SetMailSenderAddress("from@x");
    a.SetMailServerHost("smtp.x");
    a.SetMailServerPort(2525);
    a.SetMailServerUser("u");
    a.SetMailServerUserPassword("p");
    a.SetTerminateButtonMode(1);
    a.SetMaxLogEntries(7);
    a.SetTerminateButtonAfter(9);
    a.SetMailRecipients("a@x;b@x");
    a.SetMailSubjectText("subject\r\n");
    a.SetMailMode(tracing::mmSmtpServer);
    tracing::TReportFields fields;
    // The first, a middle and the last of the 48 fields: they fall into bytes 0, 2 and 5 of the
    // six-byte set, since 17 / 8 is 2 and 47 / 8 is 5.
    fields[0] = fields[17] = fields[47] = true;
    a.SetReportFields(fields);
    a.SetLogLocation("/var/log/x.vnf");
    a.SetWebMode(tracing::wmMantis);
    a.SetWebAddress("http://w");
    a.SetWebUser("wu");
    a.SetWebUserPassword("wp");
    a.SetWebPortNumber(8081);
    a.SetExtraAttachments("%TMP%/a.txt");
    // Ten bits set, so storing the flags in a single byte would lose bits 8 and 9.
    a.SetSendFlags(0x3FF);
    a.SetDialogFlags(0x2AA);
    a.SetDialogAutoCloseSeconds(12);
    a.SetSupportLink("http://support");
    a.SetWebPageTemplate("<%HTML_TAG%>");
    a.SetStackFlags(0x1F);
    a.SetBehaviourFlags(0x1FF);
    a.SetCrashLoopAction(1);
    a.SetCrashLoopCount(4);
    a.SetCrashLoopMinutes(5);
    a.SetBuildOptions(3);
    a.SetDialogKind(tracing::dkDetailed);
    a.SetProxyHost("proxy");
    a.SetProxyUser("pu");
    a.SetProxyUserPassword("pp");
    a.SetProxyPortNumber(3128);
    a.SetTrackerUser("tu");
    a.SetTrackerUserPassword("tp");
    a.SetTrackerAssignee("ta");
    a.SetTrackerProjectName("tproj");
    a.SetTrackerCategoryName("tcat");
    a.SetTrackerTrialCode("trial");
    a.SetArchivePassword("zip");
    a.ExceptionFilters().Add({true, "EConvertError", "Bad number", 1, 4, 2, 2});
    a.ExceptionFilters().Add({false, "EAbort", "", 0, 0, 0, 0});
    a.SetMailBodyText("body");
    // Two bytes above 0x7F show that texts travel as raw bytes and not only as ASCII.
    a.SetCustomText(0, "Info \xD0\xAF");
    // 157 is the highest valid index; SetCustomText refuses 158 with ERangeError.
    a.SetCustomText(157, "last");
    a.SetTextLanguage("Deutsch");
    // Fields that are not streamed.
    a.SetEnabled(false);
    a.SetReproduceText("steps");
    a.SetBuildStartCommand("make");

    TTelvanModuleOptions b("");
    // A value of the reader's own, to tell a field left alone by the load from one that was
    // emptied.
    b.SetReproduceText("reader's");
    Load(b, Save(a), 6105);
    // Equal although the subject lost its CR LF on the way: the writer had already dropped the
    // pair when it saved a, so b writes the same bytes.
    EXPECT_EQ(Save(b), Save(a));
    EXPECT_EQ(b.MailSubjectText(), "subject");  // its only CR LF ended it
    EXPECT_EQ(b.TerminateButtonMode(), 1);
    EXPECT_EQ(b.ReportFields(), fields);
    ASSERT_EQ(b.ExceptionFilters().Count(), 2);
    EXPECT_EQ(b.ExceptionFilters().Item(0), a.ExceptionFilters().Item(0));
    EXPECT_EQ(b.CustomTexts()[0], "Info \xD0\xAF");
    EXPECT_EQ(b.TextLanguage(), "Deutsch");
    // a was disabled before saving, yet b stays enabled, because Enabled is not part of the
    // stream.
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.ReproduceText(), "reader's");
    EXPECT_EQ(b.BuildStartCommand(), "");
}

TEST(OptionsDefaults, BitTablesOfTheDefaults) {
    namespace f = tracing;
    TTelvanModuleOptions o;
    using namespace tracing::dialog_flags;
    EXPECT_EQ(o.DialogFlags(), kSendChecked | kScreenshotChecked | kCopyChecked | kDetailsButton | kOfferSend | kOfferScreenshot);
    EXPECT_EQ(o.LogFlags(), f::log_flags::kModulesAndProcesses | f::log_flags::kAssemblerAndCpu);
    EXPECT_EQ(o.SendFlags(), f::send_flags::kSendDialog | f::send_flags::kScreenshot | f::send_flags::kLastHtmlPage);
    EXPECT_EQ(o.StackFlags(), f::stack_flags::kKnownProcedures | f::stack_flags::kKnownUnits | f::stack_flags::kRuntimeThreads |
                                  f::stack_flags::kSystemThreads);
    EXPECT_EQ(o.BehaviourFlags(), f::behaviour_flags::kMainModuleOptions | f::behaviour_flags::kClipboardOnSendFailure |
                                      f::behaviour_flags::kSafecall);
    // The same set that SetDefaultsKeepsOwnerAndPending expects as the number 30.
    EXPECT_EQ(o.LeakFlags(), f::leak_flags::kFoldOwned | f::leak_flags::kDropKnownFalse | f::leak_flags::kFreeAtEnd |
                                 f::leak_flags::kReportMisuse);
}

TEST(OptionsSetters, SpecialRules) {
    TTelvanModuleOptions o;
    o.SetMaxLogEntries(0);
    // At least one log entry is kept, so 0 is raised to 1.
    EXPECT_EQ(o.MaxLogEntries(), 1);
    o.SetTerminateButtonMode(1);
    EXPECT_EQ(o.PendingTermination(), 0);  // nothing pending: only the button mode
    // A request sets both the pending termination and the button mode. While one is pending,
    // SetTerminateButtonMode changes both too: here 2 and 2 become 1 and 1.
    o.SetTerminationRequest(2);
    EXPECT_EQ(o.PendingTermination(), 2);
    EXPECT_EQ(o.TerminateButtonMode(), 2);
    o.SetTerminateButtonMode(1);
    EXPECT_EQ(o.PendingTermination(), 1);
    EXPECT_EQ(o.TerminateButtonMode(), 1);
    EXPECT_THROW(o.SetCustomText(158, "x"), plat::ERangeError);
}

TEST(OptionsChanged, PublishesOnlyOutsideUpdatesAndOncePerBulkOperation) {
    CountingOptions o;
    o.SetFreezeSeconds(5);
    EXPECT_EQ(o.published, 1);
    o.BeginOptionsUpdate();
    o.BeginOptionsUpdate();
    o.SetMailServerHost("h");
    o.EndOptionsUpdate();
    o.SetMailServerPort(1);
    o.EndOptionsUpdate();
    // Still 1: neither setter published inside the nesting, and the closing EndOptionsUpdate
    // doesn't catch up on it. Whoever groups changes this way must call Changed afterwards to
    // publish them.
    EXPECT_EQ(o.published, 1);
    o.Changed();
    EXPECT_EQ(o.published, 2);

    o.published = 0;
    o.SetDefaults();
    // SetDefaults changes many fields but publishes once for all of them; loading a stream and
    // Assign below do the same.
    EXPECT_EQ(o.published, 1);
    o.published = 0;
    const auto bytes = Save(o);
    Load(o, bytes, 6105);
    EXPECT_EQ(o.published, 1);
    TTelvanModuleOptions other;
    o.published = 0;
    o.Assign(&other);
    EXPECT_EQ(o.published, 1);

    // Options of another module never publish.
    CountingOptions foreign;
    // Any handle other than the library's own will do. The counter is reset afterwards, so only
    // the setter that follows is measured.
    foreign.SetOwnerModuleHandle(reinterpret_cast<const void*>(0x1000));
    foreign.published = 0;
    foreign.SetFreezeSeconds(1);
    EXPECT_EQ(foreign.published, 0);
}

TEST(OptionsFilters, ListOperationsCallChanged) {
    CountingOptions o;
    auto& filters = o.ExceptionFilters();
    EXPECT_EQ(filters.Add({true, "A", "", 0, 0, 0, 0}), 0);
    EXPECT_EQ(filters.Add({true, "B", "", 0, 0, 0, 0}), 1);
    EXPECT_EQ(filters.Add({true, "C", "", 0, 0, 0, 0}), 2);
    EXPECT_EQ(o.published, 3);
    filters.Delete(1);
    // Deleting B closes the gap: A, C remain and C moves from index 2 to 1.
    EXPECT_EQ(filters.Item(1).ExceptionClassName, "C");
    EXPECT_EQ(o.published, 4);
    EXPECT_THROW(filters.Delete(5), plat::EListError);
    filters.Clear();  // once per record and once at the end
    // 4 so far, plus 2 for the remaining records and 1 at the end. The Delete that threw above
    // therefore published nothing.
    EXPECT_EQ(o.published, 7);
    EXPECT_EQ(filters.Count(), 0);
}

TEST(OptionsAssign, CopiesAllButEnabledAndOwner) {
    TTelvanModuleOptions source("");
    source.SetMailServerHost("smtp");
    source.SetCustomText(5, "Allgemein");
    source.SetFreezeDetection(true);
    source.SetTerminationRequest(1);
    source.SetReproduceText("r");
    source.ExceptionFilters().Add({true, "E", "m", 2, 2, 2, 1});
    source.SetEnabled(false);
    source.SetOwnerModuleName("/opt/App/source.so");
    source.SetOwnerModuleHandle(reinterpret_cast<const void*>(0x5000));

    CountingOptions target;
    target.SetOwnerModuleName("target");
    const void* targetHandle = target.OwnerModuleHandle();
    target.Assign(&source);
    // Covers the streamed fields; those outside the stream, such as the reproduce text, are
    // checked one by one below.
    EXPECT_EQ(Save(target), Save(source));
    EXPECT_EQ(target.freezeSetterCalls, 1);  // through its setter
    EXPECT_EQ(target.PendingTermination(), 1);
    EXPECT_EQ(target.ReproduceText(), "r");
    EXPECT_TRUE(target.Enabled());
    EXPECT_EQ(target.OwnerModuleName(), "target");
    EXPECT_EQ(target.OwnerModuleHandle(), targetHandle);
    // A deep copy: changing the source's filter leaves the target's.
    source.ExceptionFilters().Item(0).ExceptionClassName = "Other";
    EXPECT_EQ(target.ExceptionFilters().Item(0).ExceptionClassName, "E");

    try {
        target.Assign(nullptr);
        // Reached only if Assign accepted the null pointer.
        FAIL();
    } catch (const plat::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Impossible to assign nil as TTelvanModuleOptions.");
    }
    // The host copied from the source must survive an assignment of the object to itself.
    target.Assign(&target);  // nothing happens
    EXPECT_EQ(target.MailServerHost(), "smtp");
}

TEST(OptionsDefaults, SetDefaultsKeepsOwnerAndPending) {
    TTelvanModuleOptions o;
    o.SetTerminationRequest(2);
    o.SetOwnerModuleName("m");
    o.SetEnabled(false);
    o.SetReproduceText("x");
    // An empty record is enough to make the count 1, so the 0 below proves that the list was
    // cleared.
    o.ExceptionFilters().Add({});
    o.SetCustomText(3, "changed");
    o.SetDefaults();
    EXPECT_EQ(o.PendingTermination(), 2);
    EXPECT_EQ(o.OwnerModuleName(), "m");
    // SetDefaults switches Enabled back on, whereas a load and Assign leave the receiver's own
    // value alone.
    EXPECT_TRUE(o.Enabled());
    EXPECT_EQ(o.ReproduceText(), "");
    EXPECT_EQ(o.ExceptionFilters().Count(), 0);
    EXPECT_EQ(o.CustomTexts()[3], "Error occurred");
    EXPECT_EQ(o.TerminateButtonMode(), 2);
    EXPECT_EQ(o.DialogKind(), tracing::dkMsStyle);
    EXPECT_EQ(o.LeakFlags(), 30);
}

TEST(OptionsFiles, SaveAndLoadFile) {
    kvtest::TempDir dir;
    TTelvanModuleOptions a;
    a.SetSupportLink("link");
    a.SaveToFile(dir.File("o.bin"));
    TTelvanModuleOptions b;
    b.LoadFromFile(dir.File("o.bin"));
    EXPECT_EQ(b.SupportLink(), "link");
    // A missing file is reported as an exception and not taken as empty options.
    EXPECT_THROW(b.LoadFromFile(dir.File("missing.bin")), plat::EInOutError);
}

}  // namespace

// The raise entries and the handled decision, through the probe program: each
// scenario runs in a child process whose own final catch prints "caught", so
// the program itself is the oracle of "handled". An exception is reported (the
// console report on stdout) exactly when the program does not catch it;
// faults end the process by their signal when nothing catches them.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Scenario {
    const char* name;
    bool caught;
    int exitCode;     // 128 + signal for a death by signal
    bool fault;       // needs the fault handlers (not under the sanitizers)
};

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

kvtest::ProcessResult RunProbe(const std::string& scenario) {
    return kvtest::RunProcess({TRACING_RAISE_PROBE, scenario});
}

TEST(RaiseEntries, ReportedExactlyWhenTheProgramDoesNotCatch) {
    const Scenario scenarios[] = {
        {"typed_same", true, 0, false},
        {"typed_base", true, 0, false},
        {"catch_all", true, 0, false},
        {"int_typed", true, 0, false},
        {"two_frames_up", true, 0, false},
        {"mismatch_nested_in_catch_all", true, 0, false},
        {"library_internal_throw", true, 0, false},
        {"rethrow_caught", true, 0, false},
        {"rethrow_exception_caught", true, 0, false},
        // Nothing catches: reported at the raise, then std::terminate ends the
        // program as it does without the library (the run time's handler aborts).
        {"uncaught", false, 128 + SIGABRT, false},
        {"mismatch_only", false, 128 + SIGABRT, false},
        {"rethrow_uncaught", false, 128 + SIGABRT, false},
        {"rethrow_exception_uncaught", false, 128 + SIGABRT, false},
        // The catch (...) around a noexcept function never runs: terminate.
        {"noexcept_boundary", false, 128 + SIGABRT, false},
        {"std_thread_escape", false, 128 + SIGABRT, false},
        // The same site and stack depth through a catching and a mismatching caller.
        {"same_site_two_callers", false, 128 + SIGABRT, false},
        // The same: the raises share more frames than the cache's key holds.
        {"deep_same_chain", false, 128 + SIGABRT, false},
        // Faults turned into exceptions.
        {"null_write_caught", true, 0, true},
        {"null_write_twice_caught", true, 0, true},
        {"divide_by_zero_caught", true, 0, true},
        {"null_write_uncaught", false, 128 + SIGSEGV, true},
        {"null_write_mismatch", false, 128 + SIGSEGV, true},
        {"fault_not_catchable", false, 128 + SIGSEGV, true},
        {"abort", false, 128 + SIGABRT, true},
        // Nothing can run on an exhausted stack: reported on the signal stack, then SIGSEGV.
        {"stack_overflow", false, 128 + SIGSEGV, true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Under the sanitizers UBSan stops the null store before it faults, and ASan
        // owns SIGSEGV/SIGBUS/SIGFPE: the fault scenarios cannot run there.
        if (s.fault && Sanitized()) continue;
        const auto result = RunProbe(s.name);
        EXPECT_EQ(result.exitCode, s.exitCode) << result.err;
        EXPECT_EQ(CountOf(result.out, "caught\n") > 0, s.caught) << result.out;
        // The same raise is seen by the __cxa_throw and the _Unwind_RaiseException
        // hooks; it is reported once.
        EXPECT_EQ(CountOf(result.out, "Handled: no"), s.caught ? 0 : 1) << result.out << result.err;
        EXPECT_EQ(CountOf(result.out, "Handled: yes"), 0) << result.out;
    }
}

TEST(RaiseEntries, FaultNamesItsClassAndTheAccess) {
    if (Sanitized()) GTEST_SKIP() << "UBSan stops the null store before it faults, and ASan owns SIGSEGV";
    // The faulting store lies in the probe's own code: its module is the probe's file; the null address
    // is a number like any other.
    const std::string program = TRACING_RAISE_PROBE;
    const std::string module = program.substr(program.rfind('/') + 1);
    const std::regex message("Access violation at address [0-9A-F]{16} in module '" + module +
                             "'\\. Write of address 0000000000000000\n");
    const auto caught = RunProbe("null_write_caught");
    EXPECT_TRUE(std::regex_search(caught.out, message)) << caught.out;
    const auto uncaught = RunProbe("null_write_uncaught");
    EXPECT_NE(uncaught.out.find("Exception: EAccessViolation\r\n"), std::string::npos) << uncaught.out;
    // The report's message is the same text, with the exception address as the fault's.
    std::smatch reported;
    ASSERT_TRUE(std::regex_search(uncaught.out, reported,
                                  std::regex("Message: Access violation at address ([0-9A-F]{16}) in module '" +
                                             module + "'\\. Write of address 0000000000000000\r\n")))
        << uncaught.out;
    EXPECT_NE(uncaught.out.find("Address: " + reported[1].str() + "\r\n"), std::string::npos) << uncaught.out;
    const auto overflow = RunProbe("stack_overflow");
    EXPECT_NE(overflow.out.find("Message: Stack overflow\r\n"), std::string::npos) << overflow.out;
}

TEST(RaiseEntries, ThreadWrapperKeepsTheStackAndReportsThroughTheExceptionManager) {
    const auto result = RunProbe("thread_wrapper");
    EXPECT_EQ(result.exitCode, 0);
    // The decision at the raise saw only the wrapper's handler (mode 2): no
    // report there; the wrapper's ExceptionManager call reports it once.
    EXPECT_NE(result.out.find("wrapper mode 2\n"), std::string::npos) << result.out;
    EXPECT_EQ(CountOf(result.out, "Exception: runtime_error\r\n"), 1) << result.out;
}

TEST(RaiseEntries, EndOfCatchReportsACaughtExceptionOnce) {
    for (const char* name : {"report_handled", "report_handled_rethrow"}) {
        SCOPED_TRACE(name);
        const auto result = RunProbe(name);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(CountOf(result.out, "caught\n"), 1);
        EXPECT_EQ(CountOf(result.out, "Handled: yes"), 1) << result.out;
        EXPECT_EQ(CountOf(result.out, "Handled: no"), 0) << result.out;
    }
    // Without behaviour bit 8 a caught exception is not reported.
    EXPECT_EQ(RunProbe("typed_same").out, "caught\n");
}

TEST(RaiseEntries, VerdictCacheAnswersTheSameRaiseAgain) {
    const auto result = RunProbe("cache_hit");
    EXPECT_EQ(result.out, "cache 0 1 0\n");
}

TEST(RaiseEntries, RaiseStackCopyAskedInTheCatchHoldsTheOuterFrames) {
    // A handled raise keeps only the frames near its catch; asked for inside
    // the catch, the copy reaches the caller twelve frames out, after a
    // search and after a cache hit alike.
    const auto result = RunProbe("raise_copy_in_catch");
    EXPECT_EQ(result.out, "copy 1 1 1\n") << result.err;
}

TEST(RaiseEntries, ApplicationHooksReportOnceInsideHandleException) {
    const auto result = RunProbe("application_hooks");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(CountOf(result.out, "Exception: runtime_error\r\n"), 1) << result.out;
}

}  // namespace

// A shared library that carries its own copy of the library, beside the
// program's copy (the forwarding probe and its module, run as a child
// process): the module's copy hands the threads its module creates to the
// program's registry, and its exceptions to the program's copy, and answers
// the password of its debug data through its exports.
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

std::string ProbeLine(const std::string& out, const std::string& start) {
    const std::string prefix = "probe: " + start;
    const std::size_t at = out.find(prefix);
    if (at == std::string::npos) return "(no line \"" + prefix + "\")";
    return out.substr(at, out.find('\n', at) - at);
}

TEST(ModuleCopies, TheModulesThreadsReachTheProgramsRegistry) {
    const auto got = kvtest::RunProcess({TRACING_FORWARDING_PROBE});
    ASSERT_EQ(got.exitCode, 0) << got.err << got.out;
    EXPECT_EQ(ProbeLine(got.out, "program copy active"), "probe: program copy active yes");
    EXPECT_EQ(ProbeLine(got.out, "module copy active"), "probe: module copy active yes, forwarding yes");
    // The program's copy has the one hang watchdog of the process: the forwarding copy starts none.
    EXPECT_EQ(ProbeLine(got.out, "module copy watchdog"), "probe: module copy watchdog with hang detection no");
    // While the thread runs, the program's registry holds it with its handle, its creator, the top of its
    // stack and its creator's stack; once it has ended (by returning or by pthread_exit), no more.
    for (const char* ending : {"return", "exit"}) {
        EXPECT_EQ(ProbeLine(got.out, std::string("thread ") + ending),
                  std::string("probe: thread ") + ending +
                      ": run 0, listed yes, handle yes, caller yes, stack top yes, creator stack yes, "
                      "listed after its end no");
    }
    // The module hands its own exception to its copy's entry: the program's copy processes it.
    EXPECT_EQ(ProbeLine(got.out, "module's entry"),
              "probe: module's entry: result 0, program handlers notified 1, message raised in the module");
    EXPECT_EQ(ProbeLine(got.out, "after the module's stop"), "probe: after the module's stop: forwarding no");
}

TEST(ModuleCopies, WithoutTheProgramsBlockTheModulesCopyWorksAlone) {
    const auto got = kvtest::RunProcess({TRACING_FORWARDING_PROBE_PLAIN});
    ASSERT_EQ(got.exitCode, 0) << got.err << got.out;
    EXPECT_EQ(ProbeLine(got.out, "program copy active"), "probe: program copy active no");
    EXPECT_EQ(ProbeLine(got.out, "module copy active"), "probe: module copy active yes, forwarding no");
    EXPECT_EQ(ProbeLine(got.out, "module copy watchdog"), "probe: module copy watchdog with hang detection yes");
    EXPECT_EQ(ProbeLine(got.out, "thread return"),
              "probe: thread return: run 0, listed no, handle no, caller no, stack top no, creator stack no, "
              "listed after its end no");
}

// The program reads the module's data block: its own handlers are asked only when the module's copy (through
// its export, first) gives no password that unlocks the debug data.
TEST(ModuleCopies, TheModulesCopyAnswersThePasswordOfItsDebugData) {
    const auto got = kvtest::RunProcess({TRACING_FORWARDING_PROBE});
    ASSERT_EQ(got.exitCode, 0) << got.err << got.out;
    const struct {
        const char* Case;
        const char* Want;
    } cases[] = {
        {"password 1 -", "unlocked yes, password copy-pw, program handlers asked 0"},
        {"password 0 copy-pw", "unlocked yes, password copy-pw, program handlers asked 1"},
        {"password 0 wrong", "unlocked no, password wrong, program handlers asked 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeLine(got.out, c.Case), std::string("probe: ") + c.Case + ": " + c.Want);
    // An exception of the module processed by the program: the module's copy is asked in the raising thread,
    // with the exception's record.
    EXPECT_EQ(ProbeLine(got.out, "processing"),
              "probe: processing: asked in the raising thread yes, with the exception yes, unlocked yes");
    // The exports directly: the password as a length byte and its characters, cut at the given length;
    // what came in reaches the module's handler (which appends "*").
    EXPECT_EQ(ProbeLine(got.out, "exports"), "probe: exports [7:copy-pw] [4:copy] [4:abc*] [3:abc]");
}

}  // namespace

// Test-only switches of the program, read from the environment at start-up, so that the tests of the
// real program can force the faults the bug-report library must catch and can point its delivery at a
// loopback mail peer. They are built only into Tarvel's test build (build/bin/tarvel-test, the program's
// main compiled with TARVEL_TEST_SWITCHES) and the report probe: the shipped tarvel has none of them.
// Nothing here acts unless the variables are set.
//   TARVEL_TEST_FAULT   "null-write": the calculation writes through a null pointer;
//                       "null-call": it calls through a null function pointer; "data-call": it calls
//                       the address of data (a page that holds no code);
//                       "thread-exception": the calculation starts a thread that ends by an exception
//                       nobody catches; "hang": the calculation blocks the GUI thread for
//                       TARVEL_TEST_HANG_SECONDS (default 8) seconds, or until the file
//                       TARVEL_TEST_HANG_UNTIL names exists, when that comes first (a test ends the
//                       hang once it has seen the hang's report, whatever the machine's load).
//   TARVEL_TEST_SMTP    "host:port" of a mail relay: reports are mailed there (to
//                       "bugs@tarvel.test"), the dialog offers the restart from the first report and
//                       hangs are reported after TARVEL_TEST_FREEZE_SECONDS (default 2) seconds.
//   TARVEL_TEST_WEB     "http://host:port/path" of a web peer: reports are uploaded there over HTTP (beside
//                       the mail, when TARVEL_TEST_SMTP is set too), with the dialog and hang settings above.
//   TARVEL_TEST_WEB_MODE  with TARVEL_TEST_WEB: "bugzilla" or "mantis" files the report in that bug tracker
//                       at the address instead.
//   TARVEL_TEST_SMTP_SILENCE_MS  with TARVEL_TEST_SMTP: the silence after which the mail client takes a
//                       reply of the relay as complete (the product waits a second after each reply).
//   TARVEL_TEST_SMTP_TIMEOUT_MS  with TARVEL_TEST_SMTP: how long the mail client waits for a relay that
//                       does not answer (the product waits 30 seconds).
//   TARVEL_TEST_RESULT_BOX  with TARVEL_TEST_SMTP or TARVEL_TEST_WEB: the delivery ends with its result box.
#pragma once

#include <memory>

#include "reporting/application/program_reports.h"

namespace ui {
class TAction;
class TObject;
}

namespace span {

// Applies TARVEL_TEST_SMTP and TARVEL_TEST_WEB to the library's options (after the library's start-up).
void ApplyTestOptions();
// Runs the fault TARVEL_TEST_FAULT names, if any.
void RunForcedFault();
// Makes the action run RunForcedFault before its own handler (the calculation's action). The action
// calls the returned object: keep it while the action can run.
[[nodiscard]] std::unique_ptr<ui::TObject> ForceFaultsBefore(ui::TAction& action);
// Tarvel's report values with the mail client's waits of the switches above (when TARVEL_TEST_SMTP is
// set; otherwise the product's).
reporting::TProgramReportValues TestReportValues();

}  // namespace span

// What a report is built from when it reports an exception of the running
// process: the exception record's address, call stack and saved registers,
// the module list, a fresh process list, the system's and the GUI layer's
// field values, the module of the exception and the compilation date
// (the assembler listing comes from reporting/assembler, above this folder:
// AddLiveAssemblerListing). The program adds what only it knows (times, the
// bug identifier, the focused control, the user's address).
#pragma once

#include "reporting/report/report_data.h"

namespace tracing {
struct TReportContext;
}

namespace reporting {

void FillLiveReportInput(const tracing::TReportContext& context, int utcOffsetMinutes, TReportInput& input);

}  // namespace reporting

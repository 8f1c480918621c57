// A fixed report input shared by the report, log and XML tests: two live
// threads and a calling-thread block, two modules, one process, no thread
// context and no readable memory.
#pragma once

#include "reporting/report/report_builder.h"
#include "tracing/options/module_options.h"

#include <memory>
#include <string>

namespace reporting::fixture {

// Each call builds a new options object that the caller owns, so a test may change its own without
// affecting another test.
inline std::unique_ptr<tracing::TTelvanModuleOptions> Options() {
    auto options = std::make_unique<tracing::TTelvanModuleOptions>();
    tracing::TReportFields fields;
    for (int bit : {2, 7, 10, 11, 12, 13, 14, 18, 19, 25}) fields.set(static_cast<std::size_t>(bit));
    options->SetReportFields(fields);
    options->SetLogFlags(tracing::log_flags::kModulesAndProcesses | tracing::log_flags::kAssemblerAndCpu);
    options->SetStackFlags(tracing::stack_flags::kKnownProcedures | tracing::stack_flags::kKnownUnits);
    return options;
}

// The address in this text is also ExceptionAddress, the first stack entry and the line in the
// assembler listing. Change them together, or the report contradicts itself.
inline const char* kMessage = "Access violation at address 000055555555A0C4. Read of address 0000000000000010.";
inline const char* kPrivileges =
    "cap_net_raw                     - ON\r\ncap_sys_nice                    - OFF\r\n";

inline TReportInput Input() {
    TReportInput in;
    in.LibraryVersion = "7.0";
    in.ProgramVersion = "2.1.0.7";
    // Dates count days from 30 December 1899 with the time as a fraction: 45322.5 is noon on 31
    // January 2024, and 45322.75 is 18:00 on the same day.
    in.StartTime = 45322.5;
    in.ExceptionTime = 45322.75;
    in.UtcOffsetMinutes = 180;
    in.ExceptionAddress = 0x000055555555A0C4ull;
    in.BugId = "3F1A0000-B2C4D5E6";
    in.UserEmail = "eng@example.invalid";
    in.System.ExceptionType = "EAccessViolation";
    in.System.ExceptionMessage = kMessage;
    in.System.Privileges = kPrivileges;
    in.System.ComputerName = "PC1";

    TReportStackEntry e;
    e.Level = 4;
    e.Address = 0x000055555555A0C4ull;
    e.ModuleFileName = "/opt/tarvel/bin/tarvel";
    e.UnitName = "span_calc.cpp";
    e.ClassName = "TSpanCalc";
    e.ProcName = "Compute";
    e.Line = 120;
    e.LineOffset = 3;
    e.ThreadId = 100;
    e.IsExceptionEntry = true;
    e.ThreadPriority = "0";
    e.IsMainThread = true;
    in.Stack.push_back(e);

    // push_back stored a copy, so e is reused for the next frame. Level, module, thread and
    // priority carry over; the class name and the exception mark must be reset, or main would show
    // them too.
    e.Address = 0x0000555555559F10ull;
    e.UnitName = "span_main.cpp";
    e.ClassName = "";
    e.ProcName = "main";
    e.Line = 42;
    e.LineOffset = 1;
    e.IsExceptionEntry = false;
    in.Stack.push_back(e);

    TReportStackEntry w;
    w.Level = 2;
    w.Address = 0x00007FFFF7A1B2C3ull;
    w.ModuleFileName = "/lib/x86_64-linux-gnu/libc.so.6";
    w.ProcName = "clone";
    w.ThreadId = 200;
    w.ThreadPriority = "5";
    w.ThreadName = "worker";
    in.Stack.push_back(w);

    TReportStackEntry hidden = w;  // address only: never listed
    // The other fields, even the procedure name, stay as in the worker's entry, so the level alone
    // marks this one as hidden.
    hidden.Level = 0;
    in.Stack.push_back(hidden);

    TReportStackEntry c;
    c.Level = 4;
    c.Address = 0x000055555555B000ull;
    c.ModuleFileName = "/opt/tarvel/bin/tarvel";
    c.UnitName = "span_threads.cpp";
    c.ClassName = "TWorker";
    c.ProcName = "Start";
    c.Line = 77;
    c.LineOffset = 0;
    c.ThreadId = 200;
    // This entry shares thread id 200 with the worker's live stack, so the id alone cannot tell
    // the two blocks apart; this flag does.
    c.LiveStack = false;
    c.ThreadPriority = "??";
    in.Stack.push_back(c);

    TReportModule m;
    m.Handle = 0x0000555555554000ull;
    m.FileName = "/opt/tarvel/bin/tarvel";
    m.Description = "Tarvel";
    m.Version = "2.1.0.7";
    m.Size = 1234567;
    // The fraction is the last second of the day, so a conversion that rounds up would show 1
    // February.
    m.Modified = 45322.0 + 86399.0 / 86400.0;  // 2024-01-31 23:59:59
    in.Modules.push_back(m);
    m.Handle = 0x00007FFFF7800000ull;
    m.FileName = "/lib/x86_64-linux-gnu/libc.so.6";
    m.Description = "GNU C Library | core";
    m.Version = "2.36";
    m.Size = 1922136;
    m.Modified = 45200.5;  // 2023-10-01 12:00:00
    in.Modules.push_back(m);

    TReportProcess p;
    p.Id = 4242;
    p.FileName = "/opt/tarvel/bin/tarvel";
    p.Description = "Tarvel";
    p.Version = "2.1.0.7";
    p.Memory = 52428800;
    p.Priority = tracing::kPriorityNormal;
    p.Threads = 0;
    in.Processes.push_back(p);

    // Every read fails, whatever the address, so the output does not depend on the memory of the
    // test process.
    in.ReadMemory = [](std::uint64_t, void*, std::size_t) { return false; };
    in.BuildAssembler = [](std::string& caption, std::string& listing) {
        listing = "000055555555A0C4  mov     eax, [rdi+$10]  ; <-- EXCEPTION\r\n";
        caption = "Assembler Information:\r\n" + std::string(57, '-');
    };
    return in;
}

}  // namespace reporting::fixture

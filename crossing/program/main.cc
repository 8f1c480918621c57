// Kelvarin's main routine: the Qt host, then the program's own start-up sequence.
#include <cstdio>

#include "crossing/app/program.h"
#include "platform/qt/program_start.h"

int main(int argc, char** argv) {
    kvqt::ProgramStart start(argc, argv);
    if (!start.Problem().empty()) {
        std::fprintf(stderr, "kelvarin: %s\n", start.Problem().c_str());
        return 1;
    }
    return crossing::RunKelvarin([&start] { start.InitializeApplication(); });
}

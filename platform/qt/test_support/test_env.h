// The start-up of Qt test executables (see test_env.cpp); test_main.cpp's main calls it, executables with
// their own main (the Xvfb suite) call it after preparing their environment.
#pragma once

namespace kvqt {

// Parses the GoogleTest flags, prepares the process, creates the QApplication and runs every test.
int RunQtTests(int argc, char** argv);

}  // namespace kvqt

// The start-up of test executables that run against a private Xvfb (the platform's Xvfb suite, the report
// library's screen capture): each has a one-line main calling RunQtTestsOnXvfb.
#pragma once

#include <initializer_list>

namespace kvqt {

// Starts a private Xvfb (1024 x 768 x 24) on a free display, runs the tests on Qt's xcb platform against it
// (RunQtTests) and stops it. The keyboard gets a Latin and a Cyrillic group (us,ru) when setxkbmap is there.
// When Xvfb or one of the tools is not on the PATH it answers 77 (skipped) with a message, unless CI=true,
// where that is a failure (1).
int RunQtTestsOnXvfb(int argc, char** argv, std::initializer_list<const char*> tools);

}  // namespace kvqt

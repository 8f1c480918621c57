// The main of Kelvarin's Xvfb run: a private Xvfb (platform/qt/test_support/xvfb_env.cpp) and xdotool for
// the real X input.
#include "platform/qt/test_support/xvfb_env.h"

int main(int argc, char** argv) { return kvqt::RunQtTestsOnXvfb(argc, argv, {"Xvfb", "xdotool"}); }

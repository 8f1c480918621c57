// The main of Tarvel's Xvfb tests: a private Xvfb (platform/qt/test_support/xvfb_env.cpp); the tests drive
// the real program in it with xdotool.
#include "platform/qt/test_support/xvfb_env.h"

int main(int argc, char** argv) { return kvqt::RunQtTestsOnXvfb(argc, argv, {"Xvfb", "xdotool", "xwininfo"}); }

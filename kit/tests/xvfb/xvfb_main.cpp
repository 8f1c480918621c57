// The main of the kit's Xvfb suite: a private Xvfb, and xdotool for real X input.
#include "platform/qt/test_support/xvfb_env.h"

int main(int argc, char** argv) { return kvqt::RunQtTestsOnXvfb(argc, argv, {"Xvfb", "xdotool"}); }

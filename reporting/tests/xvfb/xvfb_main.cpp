// The main of the report library's Xvfb tests: a private Xvfb (platform/qt/test_support/xvfb_env.cpp); they
// use no X tool of their own.
#include "platform/qt/test_support/xvfb_env.h"

int main(int argc, char** argv) { return kvqt::RunQtTestsOnXvfb(argc, argv, {"Xvfb"}); }

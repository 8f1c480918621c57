// The main of every test executable that needs Qt (kept in its own file, so an executable with its own
// main can still link the start-up of test_env.cpp).
#include "platform/qt/test_support/test_env.h"

int main(int argc, char** argv) { return kvqt::RunQtTests(argc, argv); }

// The start-up of a program on the Qt host: the QApplication (high-DPI rounding Round), the Qt font
// engine and image codec, the production user services, and the class library's application on the Qt
// host. A program's main makes one before it creates its windows and keeps it until the end; programs
// include no Qt header themselves.
#pragma once

#include <memory>

namespace qthost {

class TProgramStart {
public:
    TProgramStart(int& argc, char** argv);
    ~TProgramStart();
    TProgramStart(const TProgramStart&) = delete;
    TProgramStart& operator=(const TProgramStart&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qthost

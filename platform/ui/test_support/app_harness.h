// The harness with the class library's application on top: the window system on NullHost (or another
// host) with a FakeClock, and Application initialized on it, so every message of Drain, Advance and the
// layer's loops goes through Application's processing (key pipeline, HandleException). The application
// and its forms are freed before the window system shuts down.
#pragma once

#include <memory>

#include "platform/win/test_support/harness.h"

namespace ui::test {

class AppHarness : public Harness {
public:
    AppHarness();
    explicit AppHarness(std::unique_ptr<Host> host);
    ~AppHarness();
};

}  // namespace ui::test

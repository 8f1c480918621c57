// The exception classes the library raises itself: a hung main thread, a leak
// report, and the leak tracker's overrun and double-release findings.
#pragma once

#include "platform/base/exceptions.h"

namespace tracing {

class EFrozenApplication : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// All leaks of the run, reported together at its very end.
class EMemoryLeak : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// A tracked block whose footer was overwritten, found when it is released.
class EMemoryOverrun : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// A tracked block released a second time.
class EMultiFree : public plat::Exception {
public:
    using plat::Exception::Exception;
};

}  // namespace tracing

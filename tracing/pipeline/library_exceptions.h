// The exception classes the library raises itself: a hung main thread, a leak
// report, and the leak tracker's overrun and double-release findings.
#pragma once

#include "platform/base/exceptions.h"

namespace tracing {

class EFrozenApplication : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class EMemoryLeak : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class EMemoryOverrun : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class EMultiFree : public plat::Exception {
public:
    using plat::Exception::Exception;
};

}  // namespace tracing

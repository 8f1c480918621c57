// A null write in code built without -fnon-call-exceptions: the compiler sees
// nothing that could throw in the try block, so no handler covers the faulting
// instruction and the fault cannot be caught.
#include <cstdio>

bool PlainNullWriteInTry(volatile int* p) {
    try {
        *p = 1;
    } catch (...) {
        std::fputs("caught by the plain catch\n", stdout);
        return true;
    }
    return false;
}

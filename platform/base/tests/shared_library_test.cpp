// Binding a library's listed functions: each listed name becomes a member of the function's own type,
// bound by the one Bind; a library that lacks a listed function is refused, its member left null.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "platform/base/shared_library.h"

// Declared here and defined nowhere: no library has it.
extern "C" int kv_function_no_library_has(int);

namespace {

#define KV_TEST_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32) X(adler32)
struct ZlibFunctions {
    KV_LIBRARY_FUNCTIONS(KV_TEST_ZLIB_FUNCTIONS)
};

#define KV_TEST_MISSING_FUNCTIONS(X) X(crc32) X(kv_function_no_library_has) X(adler32)
struct WithMissingFunction {
    KV_LIBRARY_FUNCTIONS(KV_TEST_MISSING_FUNCTIONS)
};

TEST(SharedLibrary, EveryListedFunctionIsBoundAndCallable) {
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ZlibFunctions f;
    ASSERT_TRUE(f.Bind(library));
    EXPECT_EQ(f.zlibVersion()[0], ZLIB_VERSION[0]);
    // CRC-32 and Adler-32 of "abc", as RFC 1950's and the ISO-HDLC CRC's published values give them.
    const auto* abc = reinterpret_cast<const Bytef*>("abc");
    EXPECT_EQ(f.crc32(0, abc, 3), 0x352441C2u);
    EXPECT_EQ(f.adler32(1, abc, 3), 0x024D0127u);
    dlclose(library);
}

TEST(SharedLibrary, ALibraryLackingAListedFunctionIsRefused) {
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    WithMissingFunction f;
    EXPECT_FALSE(f.Bind(library));
    EXPECT_EQ(f.kv_function_no_library_has, nullptr);
    // The ones it has are bound all the same (after the missing one too).
    EXPECT_NE(f.crc32, nullptr);
    EXPECT_NE(f.adler32, nullptr);
    dlclose(library);
}

}  // namespace

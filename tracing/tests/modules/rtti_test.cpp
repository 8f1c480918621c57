// Object and class validity, class names and ancestry from the C++ type
// information, on live objects, on objects of a dlopen-ed library (same-named
// copies of the classes), on unmapped memory and on pointers that are no
// objects; the recent-verdict cache; the processing's code range (against nm).
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/modules/processing_code.h"
#include "tracing/modules/rtti.h"
#include "tracing/modules/verdict_cache.h"
#include "tracing/util/guarded.h"

namespace probe {

// The same names as the classes of the test module.
class ProbeError : public std::runtime_error {
public:
    explicit ProbeError(const char* text) : std::runtime_error(text) {}
};
// The virtual destructor gives the class a vtable, and with it the type information that the
// checks read from an object.
class Mixin {
public:
    virtual ~Mixin() = default;
    int tag = 7;
};
// With two bases the ProbeError part does not start at the object's own address, since Mixin comes
// first. Tests use this to look at one object through different subobjects and to walk type
// information with several bases.
class DerivedProbeError : public Mixin, public ProbeError {
public:
    DerivedProbeError() : ProbeError("here") {}
};
// Has no base and is no base of the others, so it serves as the negative case in ancestry checks
// and as a source of base-less type information.
class Unrelated {
public:
    virtual ~Unrelated() = default;
};

}  // namespace probe

namespace {

// Owns an anonymous, zero-filled mapping of whole pages. A test that unmaps part of it must lower
// size to match, because the destructor unmaps size bytes from base; size 0 means nothing is left
// to unmap.
struct Pages {
    explicit Pages(std::size_t count) : size(count * static_cast<std::size_t>(getpagesize())) {
        base = static_cast<std::uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Pages() {
        if (base != MAP_FAILED && size) munmap(base, size);
    }
    std::uint8_t* base;
    std::size_t size;
};

// In the C++ ABI used here an object with virtual functions begins with the address of its vtable.
// Type information objects are such objects too, so this also works on the result of typeid.
// Copying the bytes avoids reading the object through a wrong type.
std::uintptr_t VtableWord(const void* object) {
    std::uintptr_t word;
    std::memcpy(&word, object, sizeof word);
    return word;
}

// The test module, loaded for the whole test program.
class TestModule {
public:
    // The library is opened on the first call and not closed again, so type information and
    // functions taken from it stay valid for later tests.
    static TestModule& Get() {
        static TestModule module;
        return module;
    }
    // Local binding keeps the library's symbols out of the lookup for other modules, so that its
    // classes remain separate copies. The handle is null when loading fails, and users must check
    // it first.
    void* handle = dlopen(TRACING_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F Symbol(const char* name) {
        // A missing name gives a null pointer, so F has to be a pointer type and the caller has to
        // test the result.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

TEST(Validity, LiveObjectsOfThisProgram) {
    probe::DerivedProbeError derived;
    const plat::EConvertError convert("x");
    tracing::EAbort abort;
    // A dynamic_cast to void yields the address of the complete object, whichever base the pointer
    // came through.
    const void* mostDerived = dynamic_cast<const void*>(static_cast<probe::Mixin*>(&derived));
    EXPECT_TRUE(tracing::IsValidObject(mostDerived));
    EXPECT_TRUE(tracing::IsValidObject(&convert));
    EXPECT_EQ(tracing::ObjectClassOf(&convert), &typeid(plat::EConvertError));
    // A base subobject's vtable still names the dynamic class.
    EXPECT_EQ(tracing::ObjectClassOf(static_cast<probe::ProbeError*>(&derived)), &typeid(probe::DerivedProbeError));
    EXPECT_EQ(tracing::SafeClassName(&convert), "EConvertError");
    EXPECT_EQ(tracing::SafeClassName(mostDerived), "DerivedProbeError");
    EXPECT_EQ(tracing::SafeClassName(nullptr), "");
    EXPECT_TRUE(tracing::IsValidClass(&typeid(probe::Unrelated)));
    EXPECT_FALSE(tracing::IsValidClass(&typeid(int)));  // no class
    EXPECT_FALSE(tracing::IsValidClass(&typeid(int*)));
    EXPECT_FALSE(tracing::IsValidClass(nullptr));
    EXPECT_TRUE(tracing::IsReportableObject(&convert));
    // An abort is a perfectly valid object, yet it must not be reported; validity and
    // reportability are separate answers.
    EXPECT_FALSE(tracing::IsReportableObject(&abort));
    EXPECT_FALSE(tracing::IsReportableObject(nullptr));
}

// Validity has to depend on what can be read at the moment of the call. The same vtable word is
// put into three places, then the pages beneath two of them are protected or removed, and the
// answers must change without a fault.
TEST(Validity, UnmappedAndProtectedMemory) {
    const std::size_t page = static_cast<std::size_t>(getpagesize());
    Pages pages(3);
    ASSERT_NE(pages.base, MAP_FAILED);
    // A copy of a live object's first word: valid while its page can be read.
    const plat::EConvertError convert("x");
    const std::uintptr_t vptr = VtableWord(&convert);
    // All writes come before mprotect and munmap; afterwards the test itself could no longer touch
    // those pages.
    std::memcpy(pages.base, &vptr, sizeof vptr);
    std::memcpy(pages.base + page - 4, &vptr, 4);  // only half the word before the next page
    std::memcpy(pages.base + 2 * page, &vptr, sizeof vptr);
    EXPECT_TRUE(tracing::IsValidObject(pages.base));
    // This address is valid here and invalid after the munmap below, so an earlier positive answer
    // must not be reused.
    EXPECT_TRUE(tracing::IsValidObject(pages.base + 2 * page));
    ASSERT_EQ(mprotect(pages.base + page, page, PROT_NONE), 0);
    EXPECT_FALSE(tracing::IsValidObject(pages.base + page - 4));  // straddles into the protected page
    EXPECT_FALSE(tracing::IsValidObject(pages.base + page));
    ASSERT_EQ(munmap(pages.base + 2 * page, page), 0);
    EXPECT_FALSE(tracing::IsValidObject(pages.base + 2 * page));
    EXPECT_FALSE(tracing::InheritsFromClassName(pages.base + 2 * page, "Exception"));
    EXPECT_EQ(tracing::SafeClassName(pages.base + 2 * page), "");
    EXPECT_FALSE(tracing::IsValidObject(nullptr));
    // A tiny address that is not null has to be refused by the memory check, not by the null test.
    EXPECT_FALSE(tracing::IsValidObject(reinterpret_cast<const void*>(8)));
    // Only the first two pages are still mapped. Unmapping the third again could hit a mapping
    // that has since taken its address.
    pages.size = 2 * page;
}

// Supplies the address of machine code: readable memory that holds no object.
int PlainFunction(int x) { return x + 1; }

// Each candidate can be read, so readability alone must not be enough. The check has to look at
// what the first word leads to and reject constants, text, heap bytes and code.
TEST(Validity, PointersThatAreNoObjects) {
    static const int numbers[4] = {1, 2, 3, 4};
    const char* text = "hello, world: no object here";
    auto heapText = std::make_unique<char[]>(64);
    std::strcpy(heapText.get(), "abcdefghijklmnopqrstuvwxyz");
    // A word that points at readable memory which is no vtable.
    const void* pointsAtText = text;
    const void* candidates[] = {numbers, text, heapText.get(), reinterpret_cast<const void*>(&PlainFunction),
                                &pointsAtText};
    for (const void* p : candidates) {
        EXPECT_FALSE(tracing::IsValidObject(p)) << p;
        EXPECT_EQ(tracing::SafeClassName(p), "");
        EXPECT_FALSE(tracing::IsReportableObject(p));
    }
}

// Hand-made type information: the word layout of the C++ ABI.
struct FakeTypeInfo {
    std::uintptr_t vptr;
    const char* name;
    std::uintptr_t extra[4];  // base pointer / flags, count, bases
};

// Builds type information by hand from genuine vtable words, so that each case damages exactly one
// part: the name, or the vtable that tells which kind of type it is.
TEST(Validity, HandMadeTypeInformation) {
    // These three words tell the kinds apart: a class without bases, a class with one public base,
    // and a built-in type. Only the first two kinds describe classes.
    const std::uintptr_t plain = VtableWord(&typeid(probe::Unrelated));         // no base
    const std::uintptr_t single = VtableWord(&typeid(probe::ProbeError));       // one base
    const std::uintptr_t fundamental = VtableWord(&typeid(int));
    Pages unmapped(1);
    // The address is kept after the page is unmapped, as a pointer sure to fault when read
    // directly. Setting size to 0 stops the destructor from unmapping it a second time.
    const auto* gone = reinterpret_cast<const char*>(unmapped.base);
    munmap(unmapped.base, unmapped.size);
    unmapped.size = 0;
    std::string longName(2000, 'A');
    struct Case {
        FakeTypeInfo info;
        bool valid;
    } cases[] = {
        {{plain, "4Fake", {}}, true},
        {{plain, "N2ns4FakeE", {}}, true},
        {{plain, nullptr, {}}, false},
        {{plain, "", {}}, false},
        {{plain, "4F\x01ke", {}}, false},              // a character below 32
        {{plain, gone, {}}, false},                    // name unmapped
        {{plain, longName.c_str(), {}}, false},        // no end within 1024 characters
        {{0x1234, "4Fake", {}}, false},                // not a class type-information vtable
        {{fundamental, "4Fake", {}}, false},           // type information of no class
    };
    for (const Case& c : cases) {
        // The failure text prints a name only if it is neither null nor the unmapped one, because
        // streaming those would crash the test instead of reporting it.
        EXPECT_EQ(tracing::IsValidClass(reinterpret_cast<const std::type_info*>(&c.info)), c.valid)
            << (c.info.name && c.info.name != gone ? c.info.name : "(none)");
    }
    // "N2ns4FakeE" is the encoded form of ns::Fake, and the namespace is dropped from the result.
    EXPECT_EQ(tracing::SafeClassNameOfType(reinterpret_cast<const std::type_info*>(&cases[1].info)), "Fake");

    // A single-base class that is its own base: the walk ends.
    FakeTypeInfo loop{single, "4Loop", {}};
    // In the single-base layout the word after the name points to the base's type information;
    // here it points back to the same record.
    loop.extra[0] = reinterpret_cast<std::uintptr_t>(&loop);
    const auto* loopType = reinterpret_cast<const std::type_info*>(&loop);
    EXPECT_TRUE(tracing::TypeInheritsFromClassName(loopType, "Loop"));
    // A name that does not match forces the walk past the first step, where an unbounded one would
    // circle forever.
    EXPECT_FALSE(tracing::TypeInheritsFromClassName(loopType, "Other"));
    // A base pointer into unmapped memory is no ancestor, and no fault.
    FakeTypeInfo broken{single, "6Broken", {}};
    broken.extra[0] = reinterpret_cast<std::uintptr_t>(gone);
    EXPECT_FALSE(tracing::TypeInheritsFromClassName(reinterpret_cast<const std::type_info*>(&broken), "Exception"));
}

// A name matches a class itself, its direct bases and their bases. Blanks around it, letter case
// and any qualifier are ignored, but the rest must match in full: "Probe" does not find
// ProbeError, and an empty name finds nothing.
TEST(Ancestry, NamesAndClassesAcrossSingleAndMultipleBases) {
    probe::DerivedProbeError derived;
    const void* object = dynamic_cast<const void*>(static_cast<probe::Mixin*>(&derived));
    struct Case {
        const char* name;
        bool inherits;
    } cases[] = {
        {"DerivedProbeError", true}, {"ProbeError", true}, {"Mixin", true},       // the class and both bases
        {"runtime_error", true},     {"EXCEPTION", true},  {"  probeerror  ", true},  // std::exception; case; blanks
        {"probe::ProbeError", true}, {"other::ProbeError", true},                 // only the last part counts
        {"Unrelated", false},        {"Probe", false},     {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tracing::InheritsFromClassName(object, c.name), c.inherits) << c.name;
    EXPECT_TRUE(tracing::InheritsFromClass(object, typeid(std::exception)));
    EXPECT_FALSE(tracing::InheritsFromClass(object, typeid(probe::Unrelated)));
    // One match in the list is enough; the unrelated class before it must not end the search.
    EXPECT_TRUE(tracing::InheritsFromAnyClass(object, {&typeid(probe::Unrelated), &typeid(probe::Mixin)}));
    EXPECT_FALSE(tracing::InheritsFromAnyClass(object, {&typeid(probe::Unrelated), &typeid(int)}));
    EXPECT_TRUE(tracing::TypeInheritsFromClass(&typeid(plat::EConvertError), typeid(plat::Exception)));
    // A built-in type has no ancestry, so even its own name does not match.
    EXPECT_FALSE(tracing::TypeInheritsFromClassName(&typeid(int), "int"));
}

// Type information here exists twice, once in the test program and once in the library. Ancestry
// must still be recognised between the two, so it cannot rest on comparing addresses.
TEST(Ancestry, ObjectsOfALoadedLibraryMatchSameNamedClasses) {
    TestModule& module = TestModule::Get();
    ASSERT_NE(module.handle, nullptr) << dlerror();
    // Objects come from the library's own functions and go back to the matching release function,
    // which knows the real class behind the untyped pointer.
    auto make = module.Symbol<void* (*)()>("tm_make_derived_error");
    auto release = module.Symbol<void (*)(void*)>("tm_free_derived_error");
    auto makeAbort = module.Symbol<void* (*)()>("tm_make_abort");
    auto releaseAbort = module.Symbol<void (*)(void*)>("tm_free_abort");
    ASSERT_TRUE(make && release && makeAbort && releaseAbort);
    void* object = make();
    // The library's class is a copy: its own type information.
    const std::type_info* type = tracing::ObjectClassOf(object);
    ASSERT_NE(type, nullptr);
    // Compares addresses on purpose, to prove that the two copies really are distinct before the
    // ancestry checks rely on it.
    EXPECT_NE(type, &typeid(probe::DerivedProbeError));
    Dl_info where{};
    // dladdr names the module that contains an address, which confirms that the type information
    // lies in the library.
    ASSERT_NE(dladdr(type, &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find("tracing_test_module"), std::string::npos);

    EXPECT_TRUE(tracing::IsValidObject(object));
    EXPECT_EQ(tracing::SafeClassName(object), "DerivedProbeError");
    // The class passed in is this program's copy while the object carries the library's, so the
    // match has to come from the name.
    EXPECT_TRUE(tracing::InheritsFromClass(object, typeid(probe::ProbeError)));
    EXPECT_TRUE(tracing::InheritsFromClass(object, typeid(probe::Mixin)));
    EXPECT_TRUE(tracing::InheritsFromClassName(object, "runtime_error"));
    EXPECT_FALSE(tracing::InheritsFromClass(object, typeid(probe::Unrelated)));
    EXPECT_TRUE(tracing::IsReportableObject(object));
    // An abort class of another module is still the silent abort.
    void* abort = makeAbort();
    EXPECT_TRUE(tracing::IsValidObject(abort));
    EXPECT_FALSE(tracing::IsReportableObject(abort));
    // Data of the library is no object.
    EXPECT_FALSE(tracing::IsValidObject(module.Symbol<const void*>("tm_data")));
    release(object);
    releaseAbort(abort);
}

// The cut is made after the last "::" that stands outside angle brackets and parentheses. In
// "ns::f(a::b)::Local<c::d>" the separators within (a::b) and <c::d> are skipped, which leaves
// "Local<c::d>".
TEST(Names, UnqualifiedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Plain", "Plain"},
        {"ns::Inner", "Inner"},
        {"a::b::C", "C"},
        {"std::vector<int, std::allocator<int> >", "vector<int, std::allocator<int> >"},
        {"ns::Outer<a::b>::Inner", "Inner"},
        {"f(int)::Local", "Local"},
        {"ns::f(a::b)::Local<c::d>", "Local<c::d>"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tracing::UnqualifiedName(in), out) << in;
}

TEST(VerdictCache, EleventhVerdictDropsTheOldest) {
    // The cache is shared by the whole process, so verdicts of earlier tests have to go before
    // anything is counted.
    tracing::ClearVerdicts();
    const probe::ProbeError error("x");
    // Made-up addresses 16 bytes apart, such as 0x4050 for 5. They serve only as part of the key,
    // and nothing here reads through them.
    auto at = [](int i) { return reinterpret_cast<const void*>(0x4000 + 16 * i); };
    // Each index gives a different verdict, so a mixed-up entry shows: 5 gives false, 5, false, 1.
    auto verdictOf = [](int i) { return tracing::TVerdict{i % 2 == 0, i, i % 3 == 0, static_cast<std::uint8_t>(i % 4)}; };
    // Eleven verdicts with distinct keys go in and ten remain, so the one for index 0 must be the
    // one dropped.
    for (int i = 0; i < 11; ++i) tracing::RememberVerdict(&error, at(i), 99, verdictOf(i));
    EXPECT_EQ(tracing::VerdictCount(), 10);
    tracing::TVerdict found;
    EXPECT_FALSE(tracing::LookupVerdict(&error, at(0), 99, found));
    for (int i = 1; i < 11; ++i) {
        ASSERT_TRUE(tracing::LookupVerdict(&error, at(i), 99, found)) << i;
        EXPECT_EQ(found, verdictOf(i)) << i;
    }
    // Every part of the key counts.
    EXPECT_FALSE(tracing::LookupVerdict(&error, at(5), 98, found));
    const plat::EConvertError other("y");
    EXPECT_FALSE(tracing::LookupVerdict(&other, at(5), 99, found));
    // Another object of the same class shares the verdict.
    const probe::ProbeError twin("z");
    EXPECT_TRUE(tracing::LookupVerdict(&twin, at(5), 99, found));
    tracing::ClearVerdicts();
}

// Separates two situations that both lack a class: no object at all, which is a legitimate key,
// and an object whose memory cannot be read, which must neither store nor find anything.
TEST(VerdictCache, NoObjectAndUnreadableObjects) {
    tracing::ClearVerdicts();
    const tracing::TVerdict handled{true, 2, false, 1};
    tracing::TVerdict found;
    // No object: the class part of the key is none.
    tracing::RememberVerdict(nullptr, reinterpret_cast<const void*>(0x10), 5, handled);
    ASSERT_TRUE(tracing::LookupVerdict(nullptr, reinterpret_cast<const void*>(0x10), 5, found));
    EXPECT_EQ(found, handled);
    // A null type and a null object lead to the same key, so either lookup finds the entry.
    EXPECT_TRUE(tracing::LookupVerdictOfType(nullptr, reinterpret_cast<const void*>(0x10), 5, found));
    // An object whose class cannot be read: not found, nothing stored.
    Pages pages(1);
    const void* gone = pages.base;
    munmap(pages.base, pages.size);
    pages.size = 0;
    tracing::RememberVerdict(gone, reinterpret_cast<const void*>(0x20), 5, handled);
    EXPECT_EQ(tracing::VerdictCount(), 1);
    // Uses the address and number already stored for "no object". An unreadable object treated as
    // no object would wrongly find that entry.
    EXPECT_FALSE(tracing::LookupVerdict(gone, reinterpret_cast<const void*>(0x10), 5, found));
    // A thrown value's type keys like an object of that class.
    tracing::RememberVerdictOfType(&typeid(int), reinterpret_cast<const void*>(0x30), 5, handled);
    EXPECT_TRUE(tracing::LookupVerdictOfType(&typeid(int), reinterpret_cast<const void*>(0x30), 5, found));
    EXPECT_FALSE(tracing::LookupVerdictOfType(&typeid(long), reinterpret_cast<const void*>(0x30), 5, found));
    tracing::ClearVerdicts();
    EXPECT_EQ(tracing::VerdictCount(), 0);
}

// dl_iterate_phdr visits the main program first, and the non-zero result stops it there. The value
// stored is the distance between linked and loaded addresses.
int MainBias(dl_phdr_info* info, std::size_t, void* data) {
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
    return 1;
}

// Lives in this test's ordinary code, outside the processing section, as the counterexample for
// the range check.
void NotProcessing() {}

TEST(ProcessingCode, RangeIsTheSectionNmNames) {
    KV_REQUIRE_PROGRAM("nm");
    char self[4096];
    // readlink does not terminate the text, so one byte of the buffer is held back for the zero
    // written below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    const auto symbols = kvtest::RunProcess({"nm", self});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
    // Finds the line that ends in exactly this name and reads the 16 hex digits at its start. On
    // the first line rfind returns npos, and adding 1 gives 0, the start of the text. An unknown
    // name yields 0, which the assertion below catches.
    auto addressOf = [&](const std::string& name) -> std::uintptr_t {
        const std::size_t at = symbols.out.find(" " + name + "\n");
        if (at == std::string::npos) return 0;
        const std::size_t lineStart = symbols.out.rfind('\n', at) + 1;
        return std::stoull(symbols.out.substr(lineStart, 16), nullptr, 16);
    };
    // The linker defines such __start_ and __stop_ symbols for a section whose name is a valid C
    // identifier.
    const std::uintptr_t start = addressOf("__start_tracing_processing");
    const std::uintptr_t stop = addressOf("__stop_tracing_processing");
    ASSERT_NE(start, 0u);
    ASSERT_LT(start, stop);
    std::uintptr_t bias = 0;
    dl_iterate_phdr(&MainBias, &bias);
    const tracing::CodeRange range = tracing::ProcessingCodeRange();
    // nm shows addresses as linked, while the range holds addresses in memory, so the load bias
    // has to be added.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(range.start), bias + start);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(range.end), bias + stop);
    EXPECT_TRUE(tracing::IsProcessingCode(reinterpret_cast<const void*>(&tracing::IsValidObject)));
    EXPECT_TRUE(tracing::IsProcessingCode(reinterpret_cast<const void*>(&tracing::RememberVerdict)));
    EXPECT_FALSE(tracing::IsProcessingCode(reinterpret_cast<const void*>(&NotProcessing)));
    // The end is exclusive: it is the first address after the section.
    EXPECT_FALSE(tracing::IsProcessingCode(range.end));
    EXPECT_FALSE(tracing::IsProcessingCode(nullptr));
}

}  // namespace

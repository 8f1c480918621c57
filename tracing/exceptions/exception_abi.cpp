// Readers of the Itanium C++ ABI's exception header and of the DWARF
// exception-handling data (see exception_abi.h). The header layout is the one
// libstdc++ uses on x86-64 (its fields are fixed by the ABI, the unwinder's
// header last); the encoded pointers follow the DW_EH_PE rules.
#include "tracing/exceptions/exception_abi.h"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace tracing {

namespace {

// libstdc++'s __cxa_exception and __cxa_dependent_exception (the same size;
// the dependent one holds the primary object in place of the type).
struct CxaException {
    void* typeOrPrimary;
    void (*destructor)(void*);
    void (*unexpectedHandler)();
    void (*terminateHandler)();
    CxaException* nextException;
    int handlerCount;
    int handlerSwitchValue;
    const unsigned char* actionRecord;
    const unsigned char* languageSpecificData;
    _Unwind_Ptr catchTemp;
    void* adjustedPtr;
    // Has to stay the last field: HeaderOf subtracts its offset to find the header, and
    // ThrownObjectOf takes the byte after it as the start of a primary exception's object.
    _Unwind_Exception unwindHeader;
};

// The runtime's record for the calling thread. caughtExceptions heads a chain linked through
// nextException, innermost catch first.
struct EhGlobals {
    CxaException* caughtExceptions;
    unsigned int uncaughtExceptions;
};

extern "C" EhGlobals* __cxa_get_globals() noexcept;

struct DwarfEhBases {
    void* tbase;
    void* dbase;
    void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, DwarfEhBases* bases);

// Valid only once IsCxxException has accepted the exception, since a foreign one has no such
// header in front of it.
const CxaException* HeaderOf(const _Unwind_Exception* exception) {
    return reinterpret_cast<const CxaException*>(reinterpret_cast<const char*>(exception) -
                                                 offsetof(CxaException, unwindHeader));
}

// "GNUCC++\0" (primary) and "GNUCC++\x01" (dependent), as a big-endian number.
constexpr std::uint64_t kGnuCxx = 0x474e5543432b2b00ull;

bool IsDependent(const _Unwind_Exception* exception) { return (exception->exception_class & 0xFF) == 1; }

// Joins seven bits per byte, lowest group first, until a byte without the top bit, and leaves p
// after it. Bytes 0x90 0x03 give 0x10 + (3 << 7) = 400.
std::uintptr_t ReadUleb(const std::uint8_t*& p) {
    std::uintptr_t result = 0;
    unsigned shift = 0;
    std::uint8_t byte;
    do {
        byte = *p++;
        // Groups past bit 63 are dropped, because so wide a shift is undefined, but their bytes
        // are still consumed so that p stays in step.
        if (shift < 64) result |= static_cast<std::uintptr_t>(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    return result;
}

std::intptr_t ReadSleb(const std::uint8_t*& p) {
    std::intptr_t result = 0;
    unsigned shift = 0;
    std::uint8_t byte;
    do {
        byte = *p++;
        if (shift < 64) result |= static_cast<std::intptr_t>(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    // Bit 0x40 of the last byte is the sign. The single byte 0x78 reads as 120 with shift at 7,
    // and subtracting 128 gives -8.
    if (shift < 64 && (byte & 0x40)) result |= -(static_cast<std::intptr_t>(1) << shift);
    return result;
}

// Copies the bytes because fields in unwind data need not be aligned for their type.
template <typename T>
T Load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

constexpr std::uint8_t kOmit = 0xFF;

// The size of a fixed-size encoding; 0 for the LEB128 forms.
std::size_t EncodedSize(std::uint8_t encoding) {
    switch (encoding & 0x0F) {
        case 0x00: return sizeof(void*);
        case 0x02: case 0x0A: return 2;
        case 0x03: case 0x0B: return 4;
        case 0x04: case 0x0C: return 8;
        default: return 0;
    }
}

// Reads an encoded pointer; false for a base this reader does not know.
bool ReadEncoded(const std::uint8_t*& p, std::uint8_t encoding, const DwarfEhBases* bases, std::uintptr_t& value) {
    // Relative encodings count from the field's own first byte, so its address is kept before p
    // advances. With encoding 0x1B, a field at 0x1000 holding -0x20 yields 0xFE0.
    const std::uint8_t* field = p;
    std::uintptr_t v = 0;
    switch (encoding & 0x0F) {
        case 0x00: v = Load<std::uintptr_t>(p); p += sizeof(void*); break;
        case 0x01: v = ReadUleb(p); break;
        case 0x02: v = Load<std::uint16_t>(p); p += 2; break;
        case 0x03: v = Load<std::uint32_t>(p); p += 4; break;
        case 0x04: v = Load<std::uint64_t>(p); p += 8; break;
        case 0x09: v = static_cast<std::uintptr_t>(ReadSleb(p)); break;
        case 0x0A: v = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(Load<std::int16_t>(p))); p += 2; break;
        case 0x0B: v = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(Load<std::int32_t>(p))); p += 4; break;
        case 0x0C: v = static_cast<std::uintptr_t>(Load<std::int64_t>(p)); p += 8; break;
        default: return false;
    }
    // A stored zero means no pointer and must stay zero. Adding a base would turn the null entry
    // of catch (...) into a bogus address.
    if (v != 0) {
        switch (encoding & 0x70) {
            case 0x00: break;
            case 0x10: v += reinterpret_cast<std::uintptr_t>(field); break;
            case 0x20:
                if (bases == nullptr) return false;
                v += reinterpret_cast<std::uintptr_t>(bases->tbase);
                break;
            case 0x30:
                if (bases == nullptr) return false;
                v += reinterpret_cast<std::uintptr_t>(bases->dbase);
                break;
            case 0x40:
                if (bases == nullptr) return false;
                v += reinterpret_cast<std::uintptr_t>(bases->func);
                break;
            default: return false;
        }
        // The sum is then the address of a slot that holds the real pointer.
        if (encoding & 0x80) v = *reinterpret_cast<const std::uintptr_t*>(v);
    }
    value = v;
    return true;
}

}  // namespace

PersonalityFn PersonalityOfAddress(void* pc) {
    DwarfEhBases bases{};
    const auto* fde = static_cast<const std::uint8_t*>(_Unwind_Find_FDE(pc, &bases));
    if (fde == nullptr) return nullptr;
    if (Load<std::uint32_t>(fde) == 0xFFFFFFFFu) return nullptr;  // 64-bit DWARF: not produced for .eh_frame
    // The word after the length is the distance back from that word to the CIE: at 0x2004 holding
    // 0x44, it leads to 0x1FC0.
    const std::uint8_t* cie = fde + 4 - Load<std::int32_t>(fde + 4);
    // Steps over the CIE's length and id, four bytes each, to its version byte.
    const std::uint8_t* p = cie + 8;
    const std::uint8_t version = *p++;
    const char* augmentation = reinterpret_cast<const char*>(p);
    p += std::strlen(augmentation) + 1;
    if (augmentation[0] != 'z') return nullptr;
    // This value and the next ones are unused, but their length varies, so they must be read to
    // reach the augmentation data.
    ReadUleb(p);  // code alignment
    ReadSleb(p);  // data alignment
    if (version == 1)
        ++p;  // return address register
    else
        ReadUleb(p);
    ReadUleb(p);  // augmentation data length
    // The data follows in the order of the letters, so each one before P must move p by exactly
    // its own size. L and R have one encoding byte, S and B nothing; after an unknown letter the
    // position would be uncertain, so the search stops.
    for (const char* a = augmentation + 1; *a != '\0'; ++a) {
        switch (*a) {
            case 'P': {
                const std::uint8_t encoding = *p++;
                std::uintptr_t personality = 0;
                if (!ReadEncoded(p, encoding & 0x7F, &bases, personality)) return nullptr;
                // The indirection is applied here: the pointer lies in the module's data.
                if ((encoding & 0x80) && personality != 0)
                    personality = *reinterpret_cast<const std::uintptr_t*>(personality);
                return reinterpret_cast<PersonalityFn>(personality);
            }
            case 'L': case 'R': ++p; break;
            case 'S': case 'B': break;
            default: return nullptr;
        }
    }
    return nullptr;
}

const std::type_info* CatchTypeOfFilter(const std::uint8_t* lsda, int filter) {
    if (lsda == nullptr || filter <= 0) return nullptr;
    const std::uint8_t* p = lsda;
    const std::uint8_t lpEncoding = *p++;
    std::uintptr_t ignored = 0;
    // The landing pad base is decoded only to move p past it. No bases are passed, so a text, data
    // or function relative encoding ends the lookup with nullptr.
    if (lpEncoding != kOmit && !ReadEncoded(p, lpEncoding, nullptr, ignored)) return nullptr;
    const std::uint8_t typeEncoding = *p++;
    if (typeEncoding == kOmit) return nullptr;
    // The offset counts from the byte after itself, so p has to be advanced before it serves as
    // the origin.
    const std::uintptr_t offset = ReadUleb(p);
    const std::uint8_t* typeBase = p + offset;
    const std::size_t size = EncodedSize(typeEncoding);
    if (size == 0) return nullptr;
    // Filters start at 1 and the table grows downwards from its base: with 4-byte entries, filter
    // 2 lies at typeBase - 8. This needs a fixed entry size, which is why LEB128 forms were
    // refused above.
    const std::uint8_t* entry = typeBase - static_cast<std::size_t>(filter) * size;
    std::uintptr_t type = 0;
    if (!ReadEncoded(entry, typeEncoding, nullptr, type)) return nullptr;
    return reinterpret_cast<const std::type_info*>(type);
}

bool IsCxxException(const _Unwind_Exception* exception) {
    return exception != nullptr && (exception->exception_class & ~static_cast<std::uint64_t>(0xFF)) == kGnuCxx &&
           (exception->exception_class & 0xFF) <= 1;
}

const void* ThrownObjectOf(const _Unwind_Exception* exception) {
    if (IsDependent(exception)) return HeaderOf(exception)->typeOrPrimary;
    return exception + 1;
}

// Goes through the object instead of the exception's own header, because a dependent header has
// the object pointer where the type would be. The primary header in front of the object holds the
// type in both cases.
const std::type_info* ThrownTypeOf(const _Unwind_Exception* exception) {
    const void* object = ThrownObjectOf(exception);
    const auto* primary = reinterpret_cast<const CxaException*>(object) - 1;
    return static_cast<const std::type_info*>(primary->typeOrPrimary);
}

int HandlerSwitchValueOf(const _Unwind_Exception* exception) { return HeaderOf(exception)->handlerSwitchValue; }

bool IsRaisedAgain(const _Unwind_Exception* exception) {
    if (!IsCxxException(exception)) return false;
    return IsDependent(exception) || HeaderOf(exception)->handlerCount < 0;
}

// Returns the empty result when no catch is active or the innermost one holds a foreign exception.
// The adjusted pointer and handler count come from the innermost header itself, even when it is
// dependent.
TCaughtException CurrentCaughtException() {
    TCaughtException result;
    const EhGlobals* globals = __cxa_get_globals();
    if (globals == nullptr || globals->caughtExceptions == nullptr) return result;
    const CxaException* header = globals->caughtExceptions;
    if (!IsCxxException(&header->unwindHeader)) return result;
    result.object = ThrownObjectOf(&header->unwindHeader);
    result.type = ThrownTypeOf(&header->unwindHeader);
    result.adjusted = header->adjustedPtr;
    result.handlerCount = header->handlerCount;
    return result;
}

// Compares objects, not headers, since each dependent exception has its own header for the shared
// object.
int CatchesOfObject(const void* object) {
    const EhGlobals* globals = __cxa_get_globals();
    int count = 0;
    for (const CxaException* header = globals != nullptr ? globals->caughtExceptions : nullptr; header != nullptr;
         header = header->nextException) {
        if (!IsCxxException(&header->unwindHeader)) break;  // a foreign exception ends the chain
        if (ThrownObjectOf(&header->unwindHeader) == object) ++count;
    }
    return count;
}

// The default action is set before the signal is unblocked, so that a pending one cannot enter the
// old handler. If it stayed blocked, raise would only leave it pending.
void EndByFaultSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process; signal 11 then gives exit status 139. No
    // exit handlers run.
    _exit(128 + signal);
}

}  // namespace tracing

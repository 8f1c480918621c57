// The library data block of a module: options, a table of code addresses
// named by number and the module's enciphered, compressed debug data. On Linux
// the block is either the ELF section ".VnDATA" (added after linking; it is
// not loaded into memory, so it is read from the module's file) or appended
// to the file after its last byte (after strip: strip rewrites the file).
//
// Section form: magic, 2-byte version (600..602 stand for 6000..6002), the
// build time, two leak option bytes (from 6000); from version 500 the symbol
// table, the zlib options stream, the password check and the zlib debug block;
// 450..499 one zlib stream; below 450 everything uncompressed.
// Appended form: version, build time, options, debug block, then the block's
// length and the magic as the file's last 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracing/debuginfo/block_error.h"
#include "tracing/options/byte_stream.h"
#include "tracing/util/process_helpers.h"

namespace tracing {

struct TTelvanModuleInfo;

inline constexpr const char* kDataSectionName = ".VnDATA";
// Appended to unit names without an extension.
inline constexpr std::string_view kUnitSourceExtension = ".cpp";
// Code offsets in the block count from the module's base + 0x1000.
inline constexpr std::uintptr_t kModuleCodeDistance = 0x1000;

inline const void* ModuleCodeAddress(const void* base, std::uint32_t offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + kModuleCodeDistance + offset);
}
// 600, 601 and 602 stand for 6000, 6001 and 6002; other values are kept.
std::uint16_t NormalizeDataVersion(std::uint16_t stored);

// The ".VnDATA" section of a module file (the counterpart of the resource);
// nullopt when the file cannot be read, is no ELF file, has damaged headers or
// has no such section.
std::optional<std::vector<std::uint8_t>> LoadModuleResource(const std::string& fileName);
// At most the first `most` bytes of that section, read without the rest: the
// header tests and lookups need a few bytes of a section of megabytes.
std::optional<std::vector<std::uint8_t>> LoadModuleResourceStart(const std::string& fileName, std::size_t most);

bool HasLibraryDataResource(const std::string& fileName);
bool HasAppendedLibraryData(const std::string& fileName);
bool HasLibraryData(const std::string& fileName);
// The raw stored version (no remapping); 0 without a block.
std::uint16_t GetLibraryDataVersion(const std::string& fileName);
bool HasUsableLibraryData(const std::string& fileName);
// The same for a loaded module, by its base address.
bool HasLibraryData(const void* module);
std::uint16_t GetLibraryDataVersion(const void* module);
bool HasUsableLibraryData(const void* module);

// The code address of the first symbol table entry with the identifier, in
// the section bytes of a module loaded at base; nullptr when the magic, the
// table or the identifier is missing.
const void* LookupDataSymbolIn(const std::vector<std::uint8_t>& section, const void* base, std::uint8_t symbolId);
// The same in the block of the module that holds the library.
const void* LookupDataSymbol(std::uint8_t symbolId);
const void* LookupDataSymbolOfModule(const void* module, std::uint8_t symbolId);

// Loads the block of info.FileName into info (section form first, then the
// appended form); false, with info unchanged in its data fields, on any failure.
bool LoadLibraryData(TTelvanModuleInfo& info);
// The two forms from bytes, for the loader and for tests; they raise
// EOptionsStreamError (or EDataBlockError) on damaged data. The appended form
// is given the block without its trailing length and magic.
void LoadSectionBlock(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info);
void LoadAppendedBlock(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info);

// Inflates a zlib stream of at most limit bytes; EDataBlockError otherwise.
std::vector<std::uint8_t> InflateMemoryBlock(const std::uint8_t* data, std::size_t size,
                                             std::size_t limit = kMaxInflatedSize);

// Reads one debug name at the data version: joined parts, deciphered or
// locked ("?" + Base64, "?p" + Base64 for units), cut at 255 characters.
std::string ReadDebugName(ByteReader& in, std::uint16_t version, const TTelvanModuleInfo& info, bool unitName);

// Process-wide state of the loading. While reduced module information is
// raised (tracing/modules: SetReducedModuleInfo), blocks are read without
// debug data and without password tries (the hang watchdog's start).
// The module whose password is being asked (nullptr outside a load).
const TTelvanModuleInfo* PasswordRequestModule();
// The process's password-request handlers (second try, for modules other than
// the library's own). The library's start-up installs the firing of its
// password-request event (the registered components' handlers, then the
// global one); tests may install their own. The answer is cut at 255 characters.
using PasswordRequestHandler = std::function<std::string(const TTelvanModuleInfo&)>;
void SetPasswordRequestHandler(PasswordRequestHandler handler);
// How a module's own password functions are asked (first try): the library's
// start-up has the question run in the raising thread, given the current
// exception record (nullptr outside a processing). Without a runner the
// question runs at once, with no record.
using PasswordQuestion = std::function<void(const void* exceptionRecord)>;
using PasswordQuestionRunner = std::function<void(const PasswordQuestion& ask)>;
void SetPasswordQuestionRunner(PasswordQuestionRunner runner);
// Sets the process-wide cipher key from the password.
void UseCipherPassword(const std::string& password);

// The exported functions a module may offer for its own password (first try;
// the one without the record when the module has no other). The buffer holds
// a length byte followed by the characters (at most 255); the module writes
// its answer there, at most maxLength characters. Every copy of the library
// exports both (tracing/pipeline/exports.h).
extern "C" {
using TelvanLogPasswordRequestEventEx = void (*)(const void* exceptionRecord, std::uint8_t* password,
                                                 std::int32_t maxLength);
using TelvanLogPasswordRequestEvent = void (*)(std::uint8_t* password, std::int32_t maxLength);
}
inline constexpr std::int32_t kPasswordMaxLength = 255;
// The text of such a buffer (its length byte bounded by maxLength and 255).
std::string PasswordBufferText(const std::uint8_t* buffer, std::int32_t maxLength);
// Writes the text into such a buffer, cut at maxLength (and 255) characters.
void SetPasswordBufferText(std::uint8_t* buffer, std::int32_t maxLength, const std::string& text);

}  // namespace tracing

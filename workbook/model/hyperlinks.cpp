/*
 * Builds and parses the data of HLINK records. After the cell range, which only the parser
 * handles, come a class id, a version number and a flags word, and the flags decide which strings
 * and monikers follow. Lengths are counted differently for each kind of target, so the builder's
 * and the parser's branches have to be changed together.
 */
#include "workbook/model/hyperlinks.h"

#include "workbook/common/errors.h"
#include "workbook/common/strings.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// {79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}, {79EAC9E0-...}, {00000303-0000-0000-C000-000000000046}
const std::string_view kStdLink("\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
// The length is given because the ids contain zero bytes, at which a plain literal would end. The
// first three groups of an id are stored little-endian, so 79EAC9E0 starts with E0.
const std::string_view kURLMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
const std::string_view kFileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

std::u16string CutAtNul(std::u16string s) {
    auto nul = s.find(u'\0');
    if (nul != std::u16string::npos) s.resize(nul);
    return s;
}

// u32 character count and that many UTF-16 characters.
std::u16string ReadCountedWide(ByteReader& r) {
    // The count is doubled in 64 bits: 0x80000000 characters would wrap to 0 bytes in 32 bits and
    // pass the check.
    std::uint32_t n = r.U32();
    r.Need(2ull * n);
    return CutAtNul(RawBytesToWide(r.Bytes(2ull * n)));
}

}  // namespace

std::uint8_t HyperlinkKindOfTarget(std::u16string_view target) {
    // The order of the tests matters: a '!' makes even a network path a location. C:\a.xls and
    // b\a.xls fall through to a file, while a.xls, with neither colon nor backslash, is a URL.
    std::u16string t = WideLowerCaseBytes(target);
    if (t.find(u'!') != std::u16string::npos) return hkLocation;
    if (t.rfind(u"\\\\", 0) == 0) return hkUNC;
    if (t.rfind(u"http", 0) == 0 || t.find(u'@') != std::u16string::npos ||
        (t.find(u':') == std::u16string::npos && t.find(u'\\') == std::u16string::npos))
        return hkURL;
    return hkFile;
}

std::string BuildHyperlinkData(std::u16string_view target, std::uint8_t kind) {
    if (kind == hkAuto) kind = HyperlinkKindOfTarget(target);
    std::uint32_t flags;
    switch (kind) {
        case hkURL: flags = 0x03; break;
        // A colon marks the path as absolute: C:\a.xls gets flags 0x03, b\a.xls gets 0x01.
        case hkFile: flags = 0x01 | (target.find(u':') != std::u16string_view::npos ? 0x02 : 0); break;
        case hkUNC: flags = 0x103; break;
        case hkLocation: flags = 0x08; break;
        default: flags = 0x02; break;
    }
    const std::string utf16 = WideToRawBytes(target);
    std::string out(kStdLink);
    PutU32(out, 2);
    PutU32(out, flags);
    switch (kind) {
        case hkURL:
            out += kURLMoniker;
            // Counted in bytes with the two-byte terminator: 8 characters give 18.
            PutU32(out, static_cast<std::uint32_t>(utf16.size() + 2));
            out += utf16;
            PutU16(out, 0);
            break;
        case hkFile:
            out += kFileMoniker;
            PutU16(out, 0);
            // The 8-bit path is only its terminator; the real path follows in UTF-16.
            PutU32(out, 1);
            PutU8(out, 0);
            out += std::string_view("\xFF\xFF\xAD\xDE", 4);
            out += std::string(20, '\0');
            // The outer length also covers the 4-byte inner length and the 2-byte value after it:
            // 8 characters give 22, then 16. No terminator is written.
            PutU32(out, static_cast<std::uint32_t>(utf16.size() + 6));
            PutU32(out, static_cast<std::uint32_t>(utf16.size()));
            PutU16(out, 3);
            out += utf16;
            break;
        case hkUNC:
        case hkLocation:
            // Counted in characters here, the terminator included, unlike the URL branch.
            PutU32(out, static_cast<std::uint32_t>(target.size() + 1));
            out += utf16;
            PutU16(out, 0);
            break;
        default:
            break;
    }
    return out;
}

THyperlinkRecord ParseHyperlinkRecord(std::string_view body) {
    // 8 bytes of range, 16 of class id, 4 of version and 4 of flags make 32.
    if (body.size() < 32) throw EXLSError(xeHyperlink);
    ByteReader r(body, xeHyperlink);
    THyperlinkRecord h;
    h.FirstRow = r.U16();
    h.LastRow = r.U16();
    h.FirstCol = r.U16();
    h.LastCol = r.U16();
    r.Skip(20);
    std::uint32_t flags = r.U32();
    // The UNC bit is tested first because UNC links, written with 0x103, have bit 0x01 set too.
    // URL is provisional until the moniker id is read.
    h.Kind = (flags & 0x100) ? hkUNC : (flags & 0x01) ? hkURL : hkLocation;
    // Both optional strings must be read to bring the reader to the target.
    if ((flags & 0x14) == 0x14) ReadCountedWide(r);  // description, not used
    if (flags & 0x80) ReadCountedWide(r);            // target frame, not used
    if (h.Kind == hkURL) {
        std::string id = r.Bytes(16);
        if (id == kFileMoniker) {
            h.Kind = hkFile;
        } else if (id != kURLMoniker) {
            throw EXLSError(xeHyperlink);
        }
    }
    if (h.Kind == hkURL) {
        std::uint32_t bytes = r.U32();
        r.Need(bytes);
        h.Target = CutAtNul(RawBytesToWide(r.Bytes(bytes)));
    } else if (h.Kind == hkFile) {
        r.Skip(2);
        std::uint32_t n = r.U32();
        r.Need(n);
        std::string path8 = r.Bytes(n);
        auto nul = path8.find('\0');
        if (nul != std::string::npos) path8.resize(nul);
        std::u16string ansiPath = AnsiToWideCP(path8);
        r.Skip(24);
        std::uint32_t ext = r.U32();
        h.Target = ansiPath;
        if (ext != 0) {
            std::uint32_t bytes = r.U32();
            r.Skip(2);
            r.Need(bytes);
            std::u16string widePath = RawBytesToWide(r.Bytes(bytes));
            // The UTF-16 path wins unless it is shorter than the 8-bit one; for data from
            // BuildHyperlinkData the latter is empty.
            if (widePath.size() >= ansiPath.size()) h.Target = widePath;
        }
    } else if (h.Kind == hkUNC || (flags & 0x08)) {
        h.Target = ReadCountedWide(r);
    }
    return h;
}

}  // namespace xls

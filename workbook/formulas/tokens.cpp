/*
 * Walks parsed-expression tokens byte by byte and patches the positions inside them. PtgLength is
 * the base of both rewriters: each loop asks it for the size of the current token, edits fixed
 * offsets within that token and steps on by that size. Every edit keeps a token's length, so a
 * size measured before the edit still holds after it. PtgExtraLength measures the separate data
 * that follows the tokens and shares no state with the rest.
 */
#include "workbook/formulas/tokens.h"

#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// Stores the low 16 bits of v, low byte first; higher bits are dropped and the caller must make
// sure that both bytes exist.
void SetU16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

// Sets length only on success. Because the whole token is then known to fit, callers may read its
// fixed offsets without further checks. Each accepted size is at least 1, so a loop stepping by it
// always advances.
bool PtgLength(std::string_view rgce, std::size_t at, std::size_t& length) {
    if (at >= rgce.size()) return false;
    const std::uint8_t id = static_cast<std::uint8_t>(rgce[at]);
    const std::size_t left = rgce.size() - at;
    std::size_t n = 0;
    switch (PtgBase(id)) {
        case 0x01: case 0x02: n = 5; break;                      // tExp, tTbl
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
        case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12:
        case 0x13: case 0x14: case 0x15: case 0x16: n = 1; break;  // operators, tParen, tMissArg
        case 0x17: {                                              // tStr: count, option, characters
            // The count and option bytes must be present before they can be read; the check at the
            // end covers the characters. Five characters take 8 bytes, or 13 when option bit 0
            // marks them as two bytes each.
            if (left < 3) return false;
            const std::size_t chars = static_cast<std::uint8_t>(rgce[at + 1]);
            n = 3 + ((static_cast<std::uint8_t>(rgce[at + 2]) & 1) ? 2 * chars : chars);
            break;
        }
        case 0x19: {                                              // tAttr
            if (left < 4) return false;
            n = 4;
            if (static_cast<std::uint8_t>(rgce[at + 1]) & 0x04)  // tAttrChoose: its jump table
                n += 2 * (static_cast<std::size_t>(GetU16(rgce, at + 2)) + 1);
            break;
        }
        case 0x1C: case 0x1D: n = 2; break;                       // tErr, tBool
        case 0x1E: n = 3; break;                                  // tInt
        case 0x1F: n = 9; break;                                  // tNum
        case 0x20: n = 8; break;                                  // tArray (its values follow the tokens)
        case 0x21: n = 3; break;                                  // tFunc
        case 0x22: n = 4; break;                                  // tFuncVar
        case 0x23: n = 5; break;                                  // tName
        case 0x24: case 0x2A: case 0x2C: n = 5; break;            // tRef, tRefErr, tRefN
        case 0x25: case 0x2B: case 0x2D: n = 9; break;            // tArea, tAreaErr, tAreaN
        case 0x26: case 0x27: case 0x28: n = 7; break;            // tMemArea, tMemErr, tMemNoMem
        case 0x29: case 0x2E: case 0x2F: n = 3; break;            // tMemFunc, tMemAreaN, tMemNoMemN
        case 0x39: case 0x3A: case 0x3C: n = 7; break;            // tNameX, tRef3d, tRefErr3d
        case 0x3B: case 0x3D: n = 11; break;                      // tArea3d, tAreaErr3d
        // Ids from 0x80 up also end here, since PtgBase does not fold them.
        default: return false;
    }
    if (n > left) return false;
    length = n;
    return true;
}

// Any base other than 0x26 is measured as an array. A read past the end surfaces as EXLSError,
// which becomes false and leaves length unset.
bool PtgExtraLength(std::uint8_t base, std::string_view extra, std::size_t at, std::size_t& length) {
    ByteReader r(extra, xeFormulaNotRecognized);
    try {
        r.Skip(at);
        if (base == 0x26) {
            const std::uint16_t count = r.U16();
            r.Skip(8u * count);
        } else {
            // Both dimensions are stored less one, so stored values 1 and 2 mean 2 columns by 3
            // rows, six elements.
            const unsigned cols = r.U8() + 1u;
            const unsigned rows = r.U16() + 1u;
            for (unsigned i = 0; i < cols * rows; ++i) {
                const std::uint8_t kind = r.U8();
                if (kind == 0x02) {
                    const std::uint16_t chars = r.U16();
                    r.Skip((r.U8() & 1) ? 2u * chars : chars);
                } else {
                    // Every kind but a string has 8 bytes after its kind byte, whether or not all
                    // of them carry a value.
                    r.Skip(8);
                }
            }
        }
    } catch (const EXLSError&) {
        return false;
    }
    length = r.Pos() - at;
    return true;
}

bool RemapPtgIndexes(std::string& rgce, const TPtgRemap& remap) {
    // Edits go to a copy, so a failure halfway through leaves the caller's tokens as they were.
    std::string out = rgce;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t n = 0;
        if (!PtgLength(out, at, n)) return false;
        const std::uint8_t id = static_cast<std::uint8_t>(out[at]);
        const std::uint8_t base = PtgBase(id);
        // An empty callback leaves its kind of index unchanged.
        if (base == 0x23 && remap.Name) {
            const int to = remap.Name(GetU16(out, at + 1));
            if (to < 0) return false;
            SetU16(out, at + 1, static_cast<unsigned>(to));
        }
        // This must run before the EXTERNSHEET index is replaced below, because OwnNames expects
        // the old index at offset 1. The name position sits at offset 3.
        if (base == 0x39 && remap.Name && remap.OwnNames && remap.OwnNames(GetU16(out, at + 1))) {
            const int to = remap.Name(GetU16(out, at + 3));
            if (to < 0) return false;
            SetU16(out, at + 3, static_cast<unsigned>(to));
        }
        if ((base == 0x39 || base == 0x3A || base == 0x3B || base == 0x3C || base == 0x3D) && remap.ExternSheet) {
            const int to = remap.ExternSheet(GetU16(out, at + 1));
            if (to < 0) {
                if (base == 0x39) return false;
                // The sheet is gone: the reference reads #REF! on its old entry.
                if (base == 0x3A || base == 0x3B) out[at] = static_cast<char>(id + 2);
            } else {
                SetU16(out, at + 1, static_cast<unsigned>(to));
            }
        }
        at += n;
    }
    rgce = std::move(out);
    return true;
}

bool SharedTokensForCell(std::string& rgce, std::uint16_t row, std::uint8_t col) {
    std::string out = rgce;
    std::size_t at = 0;
    // A relative row or column of a shared formula is an offset from the cell.
    auto shift = [&](std::size_t rowAt, std::size_t colAt) {
        // The byte after the column holds the flags: 0x80 for a relative row, 0x40 for a relative
        // column. They stay set, and absolute parts are not moved.
        const std::uint8_t flags = static_cast<std::uint8_t>(out[colAt + 1]);
        // Wrapping makes negative offsets work: a stored row of 0xFFFF in a cell on row 5 gives 4.
        // The column wraps the same way at 256, without carrying into the flags byte.
        if (flags & 0x80) SetU16(out, rowAt, (GetU16(out, rowAt) + row) & 0xFFFF);
        if (flags & 0x40) out[colAt] = static_cast<char>((static_cast<std::uint8_t>(out[colAt]) + col) & 0xFF);
    };
    while (at < out.size()) {
        std::size_t n = 0;
        if (!PtgLength(out, at, n)) return false;
        const std::uint8_t id = static_cast<std::uint8_t>(out[at]);
        switch (PtgBase(id)) {
            case 0x2C:
                shift(at + 1, at + 3);
                // Subtracting 8 turns tRefN into tRef within the same class, such as 0x4C into
                // 0x44; both take 5 bytes.
                out[at] = static_cast<char>(id - 0x08);
                break;
            case 0x2D:
                // An area stores both rows before both columns, so each corner pairs offsets 1
                // with 5 and 3 with 7.
                shift(at + 1, at + 5);
                shift(at + 3, at + 7);
                out[at] = static_cast<char>(id - 0x08);
                break;
            // The 3-D forms keep their id, and their fields start two bytes later, after the
            // EXTERNSHEET index.
            case 0x3A:
                shift(at + 3, at + 5);
                break;
            case 0x3B:
                shift(at + 3, at + 7);
                shift(at + 5, at + 9);
                break;
            default: break;
        }
        at += n;
    }
    rgce = std::move(out);
    return true;
}

}  // namespace xls

// The built-in functions of the BIFF8 function table: their numbers and the
// fewest and most arguments each takes. Worksheet functions and the macro-sheet
// functions that defined names of real files use.
#include <unordered_map>

#include "workbook/formulas/compiler.h"

namespace xls {

namespace {

// The upper limit given to functions with an open-ended argument list, such as SUM. Being one
// constant, it changes the limit of all those rows together.
constexpr int kMany = 30;

// Each row reads name, number, fewest arguments, most arguments: {"IF", 1, 2, 3} is function 1
// with two or three arguments, and equal limits, as in {"MOD", 39, 2, 2}, mean a fixed count. The
// position of a row carries no meaning, since lookups go by name or number: numbers have gaps (121
// is followed by 124) and the row for 255 stands last. A new row needs a name and a number not
// used yet, because the maps below keep only the first row for a key.
const std::vector<TXLSFunctionRec> kFunctions = {
    {"COUNT", 0, 0, kMany}, {"IF", 1, 2, 3}, {"ISNA", 2, 1, 1}, {"ISERROR", 3, 1, 1},
    {"SUM", 4, 0, kMany}, {"AVERAGE", 5, 1, kMany}, {"MIN", 6, 1, kMany}, {"MAX", 7, 1, kMany},
    {"ROW", 8, 0, 1}, {"COLUMN", 9, 0, 1}, {"NA", 10, 0, 0}, {"NPV", 11, 2, kMany},
    {"STDEV", 12, 1, kMany}, {"DOLLAR", 13, 1, 2}, {"FIXED", 14, 1, 3}, {"SIN", 15, 1, 1},
    {"COS", 16, 1, 1}, {"TAN", 17, 1, 1}, {"ATAN", 18, 1, 1}, {"PI", 19, 0, 0},
    {"SQRT", 20, 1, 1}, {"EXP", 21, 1, 1}, {"LN", 22, 1, 1}, {"LOG10", 23, 1, 1},
    {"ABS", 24, 1, 1}, {"INT", 25, 1, 1}, {"SIGN", 26, 1, 1}, {"ROUND", 27, 2, 2},
    {"LOOKUP", 28, 2, 3}, {"INDEX", 29, 2, 4}, {"REPT", 30, 2, 2}, {"MID", 31, 3, 3},
    {"LEN", 32, 1, 1}, {"VALUE", 33, 1, 1}, {"TRUE", 34, 0, 0}, {"FALSE", 35, 0, 0},
    {"AND", 36, 1, kMany}, {"OR", 37, 1, kMany}, {"NOT", 38, 1, 1}, {"MOD", 39, 2, 2},
    {"DCOUNT", 40, 3, 3}, {"DSUM", 41, 3, 3}, {"DAVERAGE", 42, 3, 3}, {"DMIN", 43, 3, 3},
    {"DMAX", 44, 3, 3}, {"DSTDEV", 45, 3, 3}, {"VAR", 46, 1, kMany}, {"DVAR", 47, 3, 3},
    {"TEXT", 48, 2, 2}, {"LINEST", 49, 1, 4}, {"TREND", 50, 1, 4}, {"LOGEST", 51, 1, 4},
    {"GROWTH", 52, 1, 4}, {"GOTO", 53, 1, 1}, {"HALT", 54, 0, 1}, {"RETURN", 55, 0, 1},
    {"PV", 56, 3, 5}, {"FV", 57, 3, 5}, {"NPER", 58, 3, 5}, {"PMT", 59, 3, 5},
    {"RATE", 60, 3, 6}, {"MIRR", 61, 3, 3}, {"IRR", 62, 1, 2}, {"RAND", 63, 0, 0},
    {"MATCH", 64, 2, 3}, {"DATE", 65, 3, 3}, {"TIME", 66, 3, 3}, {"DAY", 67, 1, 1},
    {"MONTH", 68, 1, 1}, {"YEAR", 69, 1, 1}, {"WEEKDAY", 70, 1, 2}, {"HOUR", 71, 1, 1},
    {"MINUTE", 72, 1, 1}, {"SECOND", 73, 1, 1}, {"NOW", 74, 0, 0}, {"AREAS", 75, 1, 1},
    {"ROWS", 76, 1, 1}, {"COLUMNS", 77, 1, 1}, {"OFFSET", 78, 3, 5}, {"ABSREF", 79, 2, 2},
    {"RELREF", 80, 2, 2}, {"ARGUMENT", 81, 0, 3}, {"SEARCH", 82, 2, 3}, {"TRANSPOSE", 83, 1, 1},
    {"ERROR", 84, 0, 2}, {"STEP", 85, 0, 0}, {"TYPE", 86, 1, 1}, {"ECHO", 87, 0, 1},
    {"SET.NAME", 88, 1, 2}, {"CALLER", 89, 0, 0}, {"DEREF", 90, 1, 1}, {"WINDOWS", 91, 0, 2},
    {"SERIES", 92, 4, 5}, {"DOCUMENTS", 93, 0, 2}, {"ACTIVE.CELL", 94, 0, 0}, {"SELECTION", 95, 0, 0},
    {"RESULT", 96, 0, 1}, {"ATAN2", 97, 2, 2}, {"ASIN", 98, 1, 1}, {"ACOS", 99, 1, 1},
    {"CHOOSE", 100, 2, kMany}, {"HLOOKUP", 101, 3, 4}, {"VLOOKUP", 102, 3, 4}, {"LINKS", 103, 0, 2},
    {"INPUT", 104, 1, 7}, {"ISREF", 105, 1, 1}, {"GET.FORMULA", 106, 1, 1}, {"GET.NAME", 107, 1, 2},
    {"SET.VALUE", 108, 2, 2}, {"LOG", 109, 1, 2}, {"EXEC", 110, 1, 4}, {"CHAR", 111, 1, 1},
    {"LOWER", 112, 1, 1}, {"UPPER", 113, 1, 1}, {"PROPER", 114, 1, 1}, {"LEFT", 115, 1, 2},
    {"RIGHT", 116, 1, 2}, {"EXACT", 117, 2, 2}, {"TRIM", 118, 1, 1}, {"REPLACE", 119, 4, 4},
    {"SUBSTITUTE", 120, 3, 4}, {"CODE", 121, 1, 1}, {"FIND", 124, 2, 3}, {"CELL", 125, 1, 2},
    {"ISERR", 126, 1, 1}, {"ISTEXT", 127, 1, 1}, {"ISNUMBER", 128, 1, 1}, {"ISBLANK", 129, 1, 1},
    {"T", 130, 1, 1}, {"N", 131, 1, 1}, {"DATEVALUE", 140, 1, 1}, {"TIMEVALUE", 141, 1, 1},
    {"SLN", 142, 3, 3}, {"SYD", 143, 4, 4}, {"DDB", 144, 4, 5}, {"INDIRECT", 148, 1, 2},
    {"CALL", 150, 1, kMany}, {"CLEAN", 162, 1, 1}, {"MDETERM", 163, 1, 1}, {"MINVERSE", 164, 1, 1},
    {"MMULT", 165, 2, 2}, {"IPMT", 167, 4, 6}, {"PPMT", 168, 4, 6}, {"COUNTA", 169, 0, kMany},
    {"PRODUCT", 183, 0, kMany}, {"FACT", 184, 1, 1}, {"GET.CELL", 185, 1, 2}, {"GET.WORKSPACE", 186, 1, 1},
    {"GET.WINDOW", 187, 1, 2}, {"GET.DOCUMENT", 188, 1, 2}, {"DPRODUCT", 189, 3, 3}, {"ISNONTEXT", 190, 1, 1},
    {"STDEVP", 193, 1, kMany}, {"VARP", 194, 1, kMany}, {"DSTDEVP", 195, 3, 3}, {"DVARP", 196, 3, 3},
    {"TRUNC", 197, 1, 2}, {"ISLOGICAL", 198, 1, 1}, {"DCOUNTA", 199, 3, 3}, {"USDOLLAR", 204, 1, 2},
    {"FINDB", 205, 2, 3}, {"SEARCHB", 206, 2, 3}, {"REPLACEB", 207, 4, 4}, {"LEFTB", 208, 1, 2},
    {"RIGHTB", 209, 1, 2}, {"MIDB", 210, 3, 3}, {"LENB", 211, 1, 1}, {"ROUNDUP", 212, 2, 2},
    {"ROUNDDOWN", 213, 2, 2}, {"ASC", 214, 1, 1}, {"DBCS", 215, 1, 1}, {"RANK", 216, 2, 3},
    {"ADDRESS", 219, 2, 5}, {"DAYS360", 220, 2, 3}, {"TODAY", 221, 0, 0}, {"VDB", 222, 5, 7},
    {"MEDIAN", 227, 1, kMany}, {"SUMPRODUCT", 228, 1, kMany}, {"SINH", 229, 1, 1}, {"COSH", 230, 1, 1},
    {"TANH", 231, 1, 1}, {"ASINH", 232, 1, 1}, {"ACOSH", 233, 1, 1}, {"ATANH", 234, 1, 1},
    {"DGET", 235, 3, 3}, {"INFO", 244, 1, 1}, {"DB", 247, 4, 5}, {"FREQUENCY", 252, 2, 2},
    {"ERROR.TYPE", 261, 1, 1}, {"AVEDEV", 269, 1, kMany}, {"BETADIST", 270, 3, 5}, {"GAMMALN", 271, 1, 1},
    {"BETAINV", 272, 3, 5}, {"BINOMDIST", 273, 4, 4}, {"CHIDIST", 274, 2, 2}, {"CHIINV", 275, 2, 2},
    {"COMBIN", 276, 2, 2}, {"CONFIDENCE", 277, 3, 3}, {"CRITBINOM", 278, 3, 3}, {"EVEN", 279, 1, 1},
    {"EXPONDIST", 280, 3, 3}, {"FDIST", 281, 3, 3}, {"FINV", 282, 3, 3}, {"FISHER", 283, 1, 1},
    {"FISHERINV", 284, 1, 1}, {"FLOOR", 285, 2, 2}, {"GAMMADIST", 286, 4, 4}, {"GAMMAINV", 287, 3, 3},
    {"CEILING", 288, 2, 2}, {"HYPGEOMDIST", 289, 4, 4}, {"LOGNORMDIST", 290, 3, 3}, {"LOGINV", 291, 3, 3},
    {"NEGBINOMDIST", 292, 3, 3}, {"NORMDIST", 293, 4, 4}, {"NORMSDIST", 294, 1, 1}, {"NORMINV", 295, 3, 3},
    {"NORMSINV", 296, 1, 1}, {"STANDARDIZE", 297, 3, 3}, {"ODD", 298, 1, 1}, {"PERMUT", 299, 2, 2},
    {"POISSON", 300, 3, 3}, {"TDIST", 301, 3, 3}, {"WEIBULL", 302, 4, 4}, {"SUMXMY2", 303, 2, 2},
    {"SUMX2MY2", 304, 2, 2}, {"SUMX2PY2", 305, 2, 2}, {"CHITEST", 306, 2, 2}, {"CORREL", 307, 2, 2},
    {"COVAR", 308, 2, 2}, {"FORECAST", 309, 3, 3}, {"FTEST", 310, 2, 2}, {"INTERCEPT", 311, 2, 2},
    {"PEARSON", 312, 2, 2}, {"RSQ", 313, 2, 2}, {"STEYX", 314, 2, 2}, {"SLOPE", 315, 2, 2},
    {"TTEST", 316, 4, 4}, {"PROB", 317, 3, 4}, {"DEVSQ", 318, 1, kMany}, {"GEOMEAN", 319, 1, kMany},
    {"HARMEAN", 320, 1, kMany}, {"SUMSQ", 321, 0, kMany}, {"KURT", 322, 1, kMany}, {"SKEW", 323, 1, kMany},
    {"ZTEST", 324, 2, 3}, {"LARGE", 325, 2, 2}, {"SMALL", 326, 2, 2}, {"QUARTILE", 327, 2, 2},
    {"PERCENTILE", 328, 2, 2}, {"PERCENTRANK", 329, 2, 3}, {"MODE", 330, 1, kMany}, {"TRIMMEAN", 331, 2, 2},
    {"TINV", 332, 2, 2}, {"CONCATENATE", 336, 0, kMany}, {"POWER", 337, 2, 2}, {"RADIANS", 342, 1, 1},
    {"DEGREES", 343, 1, 1}, {"SUBTOTAL", 344, 2, kMany}, {"SUMIF", 345, 2, 3}, {"COUNTIF", 346, 2, 2},
    {"COUNTBLANK", 347, 1, 1}, {"ISPMT", 350, 4, 4}, {"DATEDIF", 351, 3, 3}, {"DATESTRING", 352, 1, 1},
    {"NUMBERSTRING", 353, 2, 2}, {"ROMAN", 354, 1, 2}, {"GETPIVOTDATA", 358, 2, kMany}, {"HYPERLINK", 359, 1, 2},
    {"PHONETIC", 360, 1, 1}, {"AVERAGEA", 361, 1, kMany}, {"MAXA", 362, 1, kMany}, {"MINA", 363, 1, kMany},
    {"STDEVPA", 364, 1, kMany}, {"VARPA", 365, 1, kMany}, {"STDEVA", 366, 1, kMany}, {"VARA", 367, 1, kMany},
    {"BAHTTEXT", 368, 1, 1}, {"<UDF>", 255, 1, kMany},
};

// Index from name to row, built on the first call and kept for the rest of the run. Its values
// point into kFunctions, which is const and so does not reallocate, and that keeps the pointers
// valid. The first call must come after kFunctions has been constructed: a lookup from the static
// initialiser of another source file could run earlier, and the index would then stay as it was
// built at that moment.
const std::unordered_map<std::string, const TXLSFunctionRec*>& FunctionsByName() {
    static const auto map = [] {
        std::unordered_map<std::string, const TXLSFunctionRec*> m;
        // The loop variable has to be a reference: with a copy, &f would be the address of a local
        // that is gone after the iteration. emplace leaves an existing key alone, so of two rows
        // with the same name the earlier would win.
        for (const auto& f : kFunctions) m.emplace(f.Name, &f);
        return m;
    }();
    return map;
}

// The same lazy index keyed by function number, under the same rule about the first call. C++ runs
// the initialiser of a local static once even when several threads arrive together, and the map is
// only read afterwards, so lookups need no lock of their own.
const std::unordered_map<std::uint16_t, const TXLSFunctionRec*>& FunctionsByNumber() {
    static const auto map = [] {
        std::unordered_map<std::uint16_t, const TXLSFunctionRec*> m;
        // Of two rows with the same number the earlier would win here, while the name index would
        // still find both.
        for (const auto& f : kFunctions) m.emplace(f.Number, &f);
        return m;
    }();
    return map;
}

}  // namespace

// Hands out the table itself, not a copy, in the order in which the rows are written above. That
// order is not strictly by number, so a caller must not use a function number as an index: number
// 124 (FIND) is not at position 124.
const std::vector<TXLSFunctionRec>& XLSFunctionTable() { return kFunctions; }

// The match is exact and nothing is folded here, so the caller must pass the name in upper case:
// "SUM" finds function 4, "sum" finds nothing. Dots are part of a name, as in "ERROR.TYPE". The
// result points into the table and must not be deleted.
const TXLSFunctionRec* FindXLSFunctionByName(std::string_view upperName) {
    const auto& m = FunctionsByName();
    // The map is keyed by std::string, so the view is copied into a temporary key for the search.
    auto it = m.find(std::string(upperName));
    // A name that is not in the table, or an empty one, gives null, so the caller has to test the
    // result before using it.
    return it == m.end() ? nullptr : it->second;
}

// The way back from a stored function number to its row, for instance 4 to SUM. The pointer is the
// same one the search by name gives for that row.
const TXLSFunctionRec* FindXLSFunctionByNumber(std::uint16_t number) {
    const auto& m = FunctionsByNumber();
    auto it = m.find(number);
    // Numbers in the gaps of the table, such as 122, give null just like numbers beyond its end.
    return it == m.end() ? nullptr : it->second;
}

}  // namespace xls

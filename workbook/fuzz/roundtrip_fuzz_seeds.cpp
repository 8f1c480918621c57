// Writes the seed corpora of the round-trip fuzz targets: for the formula
// target, token strings our compiler makes from typical formulas; for the
// record-stream target, record lists whose FILEPASS falls early and late.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "workbook/formulas/compiler.h"
#include "workbook/formulas/link_table.h"

namespace {

void Save(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FORMULA_CORPUS_DIR BIFF_CORPUS_DIR\n", argv[0]);
        return 2;
    }
    xls::TXLSLinkTable links;
    links.OwnDocument().AddSheetName(u"Sheet1");
    links.OwnDocument().AddSheetName(u"Sheet2");
    links.OwnDocument().AddSheetName(u"My Sheet");
    links.AddOwnSheetRefs();
    links.OwnDocument().AddName(u"Total", nullptr, 0, 0);
    xls::TXLSFormulaParser compiler(links);
    const char* formulas[] = {
        "1+2*3-4/5",          "SUM(A1:B2)+Sheet2!B3*'My Sheet'!$A$1:B2", "IF(A1<>\"abc\",Total,-3.5E-7)",
        "IF($A9=\"\",\"\",SUM(B$9:B9))", "MYFUNC(1,\"x\")&Sheet1:Sheet2!C1", "SUM((A1):B2)",
        "-(1+2)*((3))",       "IF(,1,2)", "ROUND(SQRT(ABS(-2)),2)", "CONCATENATE(\"a\"\"b\",TRUE,FALSE)",
        "A1<=B1", "NOW()",
    };
    int k = 0;
    for (const char* f : formulas) Save(std::string(argv[1]) + "/f" + std::to_string(k++), compiler.Compile(f));
    // Token strings that once stopped the target: a missing argument, a mem-func
    // token and LN (the call reads "LN()", which the compiler refuses); a 3-D
    // #REF! reference on a sheet; an intersection of a cell and a string.
    Save(std::string(argv[1]) + "/missing_memfunc_ln", std::string("\x16\x49\x00\x00\x41\x16\x00", 7));
    Save(std::string(argv[1]) + "/area3d_ref_error", std::string("\x5D\x00\x00\x00\xD9\x82\x00\x00\x41\x00\xD6", 11));
    Save(std::string(argv[1]) + "/intersection_string",
         std::string("\x44\x08\x08\x00\x80\x17\x00\x01\x0F\x17\x10\x01\x25\x7B\x7B\x7B\x00\x00\x27\x00\x00\x00\x00\x00"
                     "\x2D\x21\x00\x18\x40\x29\x00\x00\x00\x00\x00\x47\xF4\x97\x06\x00\x42\x03\x7B\x7B\x08", 45));
    // Record lists: the first byte places FILEPASS, then type, size and body of each record.
    auto rec = [](std::string& s, unsigned type, unsigned size) {
        s += static_cast<char>(type & 0xFF);
        s += static_cast<char>(type >> 8);
        s += static_cast<char>(size & 0xFF);
        s += static_cast<char>(size >> 8);
        for (unsigned i = 0; i < size && i < 64; ++i) s += static_cast<char>(i * 31 + type);
    };
    for (int passAt : {0, 1, 2, 3}) {
        std::string s(1, static_cast<char>(passAt));
        rec(s, 0x0809, 16);
        rec(s, 0x00FC, 1000 + 37 * passAt);
        rec(s, 0x0085, 14);
        rec(s, 0x003C, 2100);
        rec(s, 0x0203, 14);
        Save(std::string(argv[2]) + "/b" + std::to_string(passAt), s);
    }
    return 0;
}

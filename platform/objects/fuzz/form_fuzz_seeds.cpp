// Writes the seed corpus of form_fuzz into the folder given as the argument:
// the sample form as text and as binary, and a few small forms.
#include "platform/objects/filer.h"
#include "platform/objects/resources.h"
#include "platform/objects/test_support/sample_classes.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {
void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: form_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    std::string folder = argv[1];
    kvtest::RegisterSampleClasses();
    std::string text(ui::LoadResource("forms/sample.form"));
    kvtest::TSampleForm form;
    ui::ReadComponentText(form, text, "sample.form");
    Put(folder, "sample.form", text);
    Put(folder, "sample.bin", ui::WriteComponentBinary(form));
    Put(folder, "small.form", "TSampleForm F {\n  Width = 1  Caption = \"a\" + \"\\u{44F}\"\n"
                              "  TSampleTimer T { Interval = 0x10 Enabled = False }\n}\n");
    Put(folder, "refs.form", "TSampleForm F { TSamplePanel P { TSampleControl B { Buddy = L OnClick = ButtonClick } }\n"
                             "  TSampleList L { Data = ((1 2.5e3) [x] nil) Columns = < item { Width = 1 } > } }\n");
    return 0;
}

// Writes the seed corpus of html_form_fuzz: tracker-like pages with inputs,
// text areas, drop-down lists, entities, quotes and counter summaries.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Each seed is a field name, a line feed and the page, which the fuzzer splits at the first
    // line feed. The name is also used as a marker and as an option label, so "show_bug.cgi?id="
    // need not name a field of its page.
    const std::vector<std::string> seeds = {
        "summary\n<input type=\"text\" name=\"summary\" value=\"[v1.0 - 41]: 0A1F (EFoo)\" />",
        "token\n<form><INPUT name = 'token' value=\"a>b &amp;lt; &#65;&#66;\"><input value=x name=token></form>",
        "desc\n<textarea name=\"desc\" rows=\"4\">text <b>bold</b> &quot;q&quot;</textarea><textarea name=x/>",
        "prio\n<select name=\"prio\"><option value=\"10\">low</option><option value=\"30\" selected>high</option>"
        "</select><select name=\"cat\"><option value=\"1\">a&amp;b c</option></select>",
        "show_bug.cgi?id=\n<a href=\"show_bug.cgi?id=123\">bug</a> &#; &#999999999999; &#-3; '\"<>",
        "top\n<input name=\"top\" value=\"[v2 - 9999]: 0001 (E)\"><input name=\"top\" value=\"[v2 - x]\">",
    };
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i);
        // Binary mode keeps the line feed a single byte, and the temporary stream closes the file
        // at the end of the statement.
        std::ofstream(path, std::ios::binary) << seeds[i];
    }
    return 0;
}

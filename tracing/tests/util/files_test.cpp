// Per-user folder, folder creation, usability tests, INI files and
// byte-order-mark text files.
#include <gtest/gtest.h>
#include <sys/auxv.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/settings_store.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/util/variables.h"
#include "tracing/util/files.h"
#include "tracing/util/ini_file.h"

namespace {

// Runs the file, folder, INI and text-loading helpers against real files, mostly in throwaway
// folders, and compares results down to the byte. The helpers share one fallback: a name that
// cannot be opened where it points, or an INI name without a folder, is moved into a per-user
// folder found through environment variables, so several tests set or remove those variables
// first. The fallback can add a folder named after the program, and the stem computed here is the
// expected name: the part before the last dot, or the whole name if it has no dot or only a
// leading one.
std::string ProgramStem() {
    std::string name = plat::ExtractFileName(tracing::GetProgramFileName());
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The program's file as the kernel passed it to the loader, made absolute: its folder, and the folder of
// plain debug files beside that folder, agree with it.
TEST(Folders, TheProgramsFileAndFolderAreThoseItWasStartedFrom) {
    // realpath follows symbolic links and completes a relative path from the current folder. The
    // expected paths are therefore link-free, and the test depends on the process still being in
    // the folder it was started from.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(reinterpret_cast<const char*>(getauxval(AT_EXECFN)), resolved), nullptr);
    const std::filesystem::path program(resolved);
    EXPECT_EQ(plat::ProgramFileName(), program.string());
    EXPECT_EQ(tracing::GetProgramFileName(), program.string());
    EXPECT_EQ(plat::ProgramFolder(), program.parent_path().string());
    // The debug folder is a sibling of the program's folder, not a child: for /a/bin/prog it is
    // /a/debug-files.
    EXPECT_EQ(tracing::PlainDebugFileFolder(), program.parent_path().parent_path().string() + "/debug-files");
}

TEST(Folders, PerUserFolderFollowsXdgConfigHome) {
    kvtest::TempDir dir;
    kvtest::ScopedEnv env({{"XDG_CONFIG_HOME", dir.Path().c_str()}});
    EXPECT_EQ(tracing::LibraryUserFolder(), dir.Path() + "/TelvanLog");
    EXPECT_EQ(tracing::LibraryDataFolder(), dir.Path() + "/TelvanLog");
}

// Without a per-user folder (neither XDG_CONFIG_HOME nor XDG_DATA_HOME nor HOME names one) the library has no
// folder of its own, never one at the root of the file system: a file that cannot be opened where it is named
// stays unresolved, and no INI value is read from or written to a file of a bare name anywhere.
TEST(Folders, NoFolderOfItsOwnWithoutHome) {
    kvtest::TempDir dir;
    // The member initialiser runs before the constructor body, so the old folder is recorded
    // before the change. The object is declared after dir and so destroyed before it, which means
    // the process has left the folder by the time dir goes away.
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
    } inFolder(dir.Path());
    kvtest::ScopedEnv env({{"HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}});
    EXPECT_EQ(tracing::UserAppDataFolder(), "");
    EXPECT_EQ(tracing::LibraryUserFolder(), "");
    EXPECT_EQ(tracing::LibraryDataFolder(), "");
    EXPECT_EQ(tracing::LibraryLogFolder(), "");
    // No file can be made under this name, so resolving it depends on the per-user fallback. With
    // that folder empty the call has to report failure instead of building a path such as
    // /Prog.vnf.
    std::string file = "/proc/self/Prog.vnf";
    EXPECT_FALSE(tracing::ResolveAccessibleFileName(file, true, false));
    EXPECT_FALSE(tracing::WriteIniText("options.ini", "Section", "Key", "value"));
    EXPECT_EQ(tracing::ReadIniText("options.ini", "Section", "Key", "none"), "none");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a file was made in the folder the program runs in";
}

TEST(Folders, TrailingDelimiterAndForceFolder) {
    // An empty path turns into the root folder, so a caller whose folder may be empty has to test
    // for that before adding the delimiter.
    EXPECT_EQ(tracing::IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(tracing::IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(tracing::IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(tracing::ExcludeTrailingPathDelimiter("/a/"), "/a");
    kvtest::TempDir dir;
    EXPECT_FALSE(tracing::ForceFolder(""));
    // ForceFolder expands %name% from the published variables before it creates anything:
    // x/%_TestSub%/z/ becomes x/sub/z/. All three levels are missing at this point and are made in
    // one call, and the trailing delimiter does no harm.
    tracing::PublishVariable("_TestSub", "sub");
    EXPECT_TRUE(tracing::ForceFolder(dir.Path() + "/x/%_TestSub%/z/"));
    tracing::PublishVariable("_TestSub", "");
    EXPECT_TRUE(tracing::IsExistingFolder(dir.Path() + "/x/sub/z"));
    plat::WriteFileText(dir.File("file"), "x");
    EXPECT_FALSE(tracing::ForceFolder(dir.File("file") + "/below"));  // a file is in the way
    // The name exists, but a regular file does not count as a folder.
    EXPECT_FALSE(tracing::IsExistingFolder(dir.File("file")));
}

TEST(Files, CanOpenFileLeavesNoFileBehind) {
    kvtest::TempDir dir;
    // The second argument tells whether the file must already exist. With false, a missing file
    // passes if it could be created; with true, the same missing name fails.
    EXPECT_TRUE(tracing::CanOpenFile(dir.File("new.log"), false));
    EXPECT_FALSE(plat::FileExists(dir.File("new.log")));
    EXPECT_FALSE(tracing::CanOpenFile(dir.File("new.log"), true));
    plat::WriteFileText(dir.File("old.log"), "keep");
    EXPECT_TRUE(tracing::CanOpenFile(dir.File("old.log"), true));
    EXPECT_TRUE(tracing::CanOpenFile(dir.File("old.log"), false));
    // The unchanged text shows that neither form of the check truncates a file when it opens it.
    EXPECT_EQ(plat::ReadFileText(dir.File("old.log")), "keep");
}

// Asked of a missing file, the check neither makes nor removes that file: another process may save it in
// the meantime (two programs adding to one report log at once), and its save must stay.
TEST(Files, CanOpenFileOfAMissingFileNeverTouchesThatName) {
    kvtest::TempDir dir;
    // Events queue in the kernel from the moment the watch is added, so it has to be in place
    // before the check runs. Non-blocking mode lets the reading loop below end once the queue is
    // empty instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE | IN_DELETE), 0);
    EXPECT_TRUE(tracing::CanOpenFile(dir.File("span.vnf"), false));
    std::vector<std::string> touched;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can return several events of different lengths. Each is a fixed header followed
        // by len bytes of name, padding included, so the step is the header size plus len.
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0) touched.emplace_back(event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // The check has to try a creation to learn the answer, so some other name must show up here.
    // The empty folder at the end shows that this trial file was removed again.
    EXPECT_FALSE(touched.empty()) << "the check made nothing to find out";
    for (const std::string& name : touched) EXPECT_NE(name, "span.vnf");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // A folder where nothing can be made: the check says so.
    ::chmod(dir.Path().c_str(), 0500);
    // Root ignores permission bits and could still create a file here, so the expectation applies
    // to other users only. The mode is put back afterwards so that the folder can be cleaned up.
    if (::geteuid() != 0) EXPECT_FALSE(tracing::CanOpenFile(dir.File("span.vnf"), false));
    ::chmod(dir.Path().c_str(), 0700);
}

TEST(Files, UnwritableFileMovesIntoPerUserFolder) {
    // Even root cannot create files below /proc, so this holds on CI too.
    std::string file = "/proc/self/Prog.vnf";
    // The name is passed by reference and rewritten on success. The second argument adds a folder
    // named after the program's stem, which the call also creates; the third asks for a file that
    // already exists.
    ASSERT_TRUE(tracing::ResolveAccessibleFileName(file, true, false));
    EXPECT_EQ(file, tracing::LibraryUserFolder() + "/" + ProgramStem() + "/Prog.vnf");
    EXPECT_TRUE(tracing::IsExistingFolder(tracing::LibraryUserFolder() + "/" + ProgramStem()));

    // Without the program's own folder the file goes directly into the per-user folder.
    std::string flat = "/proc/self/Other.vnf";
    ASSERT_TRUE(tracing::ResolveAccessibleFileName(flat, false, false));
    EXPECT_EQ(flat, tracing::LibraryUserFolder() + "/Other.vnf");

    // A name that can be opened where it stands comes back unchanged, even though the program
    // folder was asked for.
    kvtest::TempDir dir;
    std::string writable = dir.File("here.vnf");
    ASSERT_TRUE(tracing::ResolveAccessibleFileName(writable, true, false));
    EXPECT_EQ(writable, dir.File("here.vnf"));

    std::string missing = "/proc/self/missing.vnf";
    EXPECT_FALSE(tracing::ResolveAccessibleFileName(missing, false, true));  // nothing to read anywhere
}

TEST(Files, ModifiedTime) {
    kvtest::TempDir dir;
    // A missing file gives 0.0 rather than an error, so callers have to treat zero as no time
    // known.
    EXPECT_EQ(tracing::FileModifiedTime(dir.File("none")), 0.0);
    plat::WriteFileText(dir.File("f"), "x");
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. For t = 86400 and an offset of
    // one hour the sum is 25569 + 90000 / 86400, about 25570.0417.
    const double now = 25569.0 + static_cast<double>(t + local.tm_gmtoff) / 86400.0;  // local days since 1899-12-30
    // The tolerance is five seconds expressed in days, to cover the time between writing the file
    // and reading the clock.
    EXPECT_NEAR(tracing::FileModifiedTime(dir.File("f")), now, 5.0 / 86400);
}

TEST(Ini, ProfileSemantics) {
    // The text mixes both line endings, puts a key before the first section, and repeats a section
    // in another case, so that each reading rule below has a line that would break it.
    const tracing::IniFile ini(
        "top=ignored\n"
        "[Main]\r\n"
        "  Name = Value with blanks  \r\n"
        "Quoted=\"  q  \"\n"
        "Single='s'\n"
        ";comment=no\n"
        "empty=\n"
        "[main]\n"
        "Name=second section of the same name\n"
        "[Other]\n"
        "Name=other\n");
    // Section and key match without regard to case, and blanks around key and value are dropped.
    // Of two sections with the same name the first one answers.
    EXPECT_EQ(ini.Read("MAIN", "name").value_or("?"), "Value with blanks");
    // One pair of enclosing quotes is removed after trimming, so blanks inside the quotes survive.
    EXPECT_EQ(ini.Read("Main", "Quoted").value_or("?"), "  q  ");
    EXPECT_EQ(ini.Read("Main", "Single").value_or("?"), "s");
    // A key with nothing after the equals sign is present with an empty value, which differs from
    // the missing keys below that give no value at all.
    EXPECT_EQ(ini.Read("Main", "empty").value_or("?"), "");
    EXPECT_FALSE(ini.Read("Main", ";comment").has_value());
    EXPECT_FALSE(ini.Read("Main", "top").has_value());
    EXPECT_FALSE(ini.Read("Main", "Other").has_value());
    // Blanks around the section name that is asked for are ignored as well.
    EXPECT_EQ(ini.Read(" other ", "NAME").value_or("?"), "other");
    EXPECT_FALSE(ini.Read("None", "Name").has_value());
}

TEST(Ini, WritingChangesOnlyTheValueLine) {
    tracing::IniFile ini("; header comment\n[A]\nx=1\n\n; note\ny=2\n\n[B]\nz=3\n");
    // The existing line is replaced where it stands and takes the caller's spelling of the key, so
    // y=2 becomes Y=20 and the note above it stays.
    ini.Write("a", "Y", "20");
    // A new key goes after the last filled line of its section, ahead of the blank line that
    // separates it from [B]. A new section, as in the next call, is appended after a blank line of
    // its own.
    ini.Write("A", "new", "n");
    ini.Write("C", "k", "v");
    // Every line comes out ending in CRLF although the input used bare LF, so the text has to be
    // compared as a whole.
    EXPECT_EQ(ini.Text(),
              "; header comment\r\n[A]\r\nx=1\r\n\r\n; note\r\nY=20\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n");
    const tracing::IniFile back(ini.Text());
    EXPECT_EQ(back.Read("a", "y").value_or("?"), "20");
    EXPECT_EQ(back.Read("c", "K").value_or("?"), "v");
}

TEST(Ini, LongValueIsCutAtTheBufferSize) {
    const tracing::IniFile ini("[S]\nk=" + std::string(3000, 'v') + "\n");
    // 2047 characters are what a 2048-byte buffer holds beside its closing NUL. The other 953 are
    // dropped without an error.
    EXPECT_EQ(ini.Read("S", "k")->size(), 2047u);
}

TEST(Ini, FileRoundTripThroughTheHelpers) {
    kvtest::TempDir dir;
    const std::string file = dir.File("settings.ini");
    EXPECT_EQ(tracing::ReadIniText(file, "S", "k", "default"), "default");
    EXPECT_FALSE(plat::FileExists(file));  // the usability test leaves nothing behind
    ASSERT_TRUE(tracing::WriteIniText(file, "S", "k", "v1"));
    ASSERT_TRUE(tracing::WriteIniText(file, "S", "k2", "v2"));
    // Writing k again replaces its first line, so k stays ahead of k2 in the file.
    ASSERT_TRUE(tracing::WriteIniText(file, "S", "k", "v3"));
    EXPECT_EQ(plat::ReadFileText(file), "[S]\r\nk=v3\r\nk2=v2\r\n");
    EXPECT_EQ(tracing::ReadIniText(file, "s", "K", "default"), "v3");
    // A name without a folder lives in the per-user folder.
    ASSERT_TRUE(tracing::ForceFolder(tracing::LibraryDataFolder()));
    ASSERT_TRUE(tracing::WriteIniText("lib.ini", "S", "a", "b"));
    EXPECT_TRUE(plat::FileExists(tracing::LibraryDataFolder() + "/lib.ini"));
    EXPECT_EQ(tracing::ReadIniText("lib.ini", "S", "a", ""), "b");
}

TEST(Ini, HostileBytesNeverFail) {
    // The length is passed explicitly because the text contains a NUL, which would otherwise end
    // it after one byte.
    const std::string junk("[\0]\n=\n[[x]]]\n\xFF\xFE=\x01\n[", 18);
    const tracing::IniFile ini(junk);
    EXPECT_FALSE(ini.Read("x", "").has_value());
    // A section name runs from the first opening bracket to the first closing one, so [[x]]] is
    // named "[x". Bytes that are not valid UTF-8 work as a key, and the control byte is kept as
    // the value.
    EXPECT_EQ(ini.Read("[x", "\xFF\xFE").value_or("?"), "\x01");
}

TEST(Registry, ReadsTheSettingsStore) {
    plat::SettingsStore().WriteString("Software\\Telvan\\Test", "Value", "text");
    // A leading backslash in the key path is ignored, so this reads what was stored without one.
    EXPECT_EQ(tracing::ReadRegistryText(tracing::RegistryRoot::CurrentUser, "\\Software\\Telvan\\Test", "Value"), "text");
    EXPECT_EQ(tracing::ReadRegistryText(tracing::RegistryRoot::CurrentUser, "Software\\Telvan\\Test", "Missing"), "");
    // The value stored above is visible under the current user's root but not under the machine
    // root.
    EXPECT_EQ(tracing::ReadRegistryText(tracing::RegistryRoot::LocalMachine, "Software\\Telvan\\Test", "Value"), "");
    plat::SettingsStore().WriteInteger("Software\\Telvan\\Test", "Number", 5);
    // A number is not converted to text. It reads as an empty string, just like a missing value,
    // so the caller cannot tell the two apart.
    EXPECT_EQ(tracing::ReadRegistryText(tracing::RegistryRoot::CurrentUser, "Software\\Telvan\\Test", "Number"), "");
}

TEST(TextFiles, ByteOrderMarks) {
    kvtest::TempDir dir;
    // The UTF-16 cases contain zero bytes and so need explicit lengths. In the first, 2F 04 is
    // U+042F in little-endian order and becomes D0 AF in UTF-8; the second holds the same
    // character in big-endian order. Some literals are split after FE because a following "a"
    // would be taken as another hex digit. CRLF, a lone CR and a lone LF each end a line.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {std::string("\xFF\xFE" "a\0\x2F\x04\r\0\n\0b\0", 12), {"a\xD0\xAF", "b"}},
        {std::string("\xFE\xFF\0a\x04\x2F", 6), {"a\xD0\xAF"}},
        {"\xEF\xBB\xBFx\ny", {"x", "y"}},
        {"plain\r\ntext\rend", {"plain", "text", "end"}},
        {"\xFF\xFE", {"\xFF\xFE"}},  // not longer than the mark: the bytes as they are
        {std::string("\xFF\xFE" "a\0b", 5), {"a"}},  // an odd byte at the end is not a character
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = dir.File("t" + std::to_string(i));
        plat::WriteFileText(file, cases[i].bytes);
        std::vector<std::string> lines;
        ASSERT_TRUE(tracing::LoadTextFileToList(lines, file));
        EXPECT_EQ(lines, cases[i].lines) << i;
    }
    std::vector<std::string> lines;
    // A missing file is reported through the return value, not by an exception.
    EXPECT_FALSE(tracing::LoadTextFileToList(lines, dir.File("missing")));
}

TEST(TextFiles, Utf16OfTwoPlus2nBytesGivesNCharacters) {
    kvtest::TempDir dir;
    std::string bytes = "\xFF\xFE";
    // The bytes 16 04 are U+0416 in little-endian order. The file has 2 + 50 * 2 = 102 bytes, and
    // a count that included the mark would give 51 characters.
    for (int i = 0; i < 50; ++i) bytes += std::string("\x16\x04", 2);  // Ж
    plat::WriteFileText(dir.File("u16"), bytes);
    std::vector<std::string> lines;
    ASSERT_TRUE(tracing::LoadTextFileToList(lines, dir.File("u16")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 100u);  // 50 characters of two UTF-8 bytes
}

}  // namespace

namespace {

TEST(TextFiles, HostileBytesLoadWithoutFailing) {
    kvtest::TempDir dir;
    const std::string cases[] = {
        std::string("\xFF\xFE\x00\xD8\x00\xD8", 6),  // lone high surrogates
        std::string("\xFE\xFF\xDC\x00", 4),          // a lone low surrogate
        std::string("\xFF\xFE\x00\x00\x0D\x00", 6),  // NUL and a lone CR
        std::string("\xEF\xBB\xBF\xC3\x28\xFF", 6),  // invalid UTF-8 after the mark
        std::string(1, '\0'),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        plat::WriteFileText(dir.File("h"), cases[i]);
        std::vector<std::string> lines;
        EXPECT_TRUE(tracing::LoadTextFileToList(lines, dir.File("h"))) << i;
        // Only the load and a bound on the line count are fixed here, since what replaces a broken
        // character is left open. Two allows for the case whose lone CR may split the text.
        EXPECT_LE(lines.size(), 2u) << i;
    }
}

TEST(IniFileTest, AFilePastItsBoundIsRefused) {
    kvtest::TempDir dir;
    const std::string path = dir.File("options.ini");
    // The bound is inclusive: a file of exactly kMaxFileBytes loads, and one byte more is refused.
    for (std::uint64_t size : {tracing::IniFile::kMaxFileBytes, tracing::IniFile::kMaxFileBytes + 1}) {
        SCOPED_TRACE(size);
        plat::WriteFileText(path, "[S]\r\nk=v\r\n");
        // Growing the file fills it with zero bytes, which reaches the wanted size without
        // building that much text. The key at the start still has to be found in front of them.
        std::filesystem::resize_file(path, size);
        if (size <= tracing::IniFile::kMaxFileBytes) {
            EXPECT_EQ(tracing::IniFile::Load(path).Read("S", "k"), "v");
            continue;
        }
        try {
            // Load reports the refusal by throwing, and the message has to name both the file and
            // the bound. If it returns instead, FAIL ends the test.
            tracing::IniFile::Load(path);
            FAIL() << "a file past the bound was read";
        } catch (const plat::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\" is larger than 16 MiB"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace

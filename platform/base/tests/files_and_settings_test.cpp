#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <mutex>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/settings_store.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/base/text_file.h"
#include "tools/testsupport/testsupport.h"

using namespace plat;

TEST(TextFileReader, LineEndsAndTheEndOfTheFile) {
    auto reader = TextFileReader::FromBytes("one\r\ntwo\nthree\rfour\r\n\r\nlast");
    for (const char* expected : {"one", "two", "three", "four", "", "last"}) EXPECT_EQ(reader.ReadLine(), expected);
    EXPECT_TRUE(reader.Eof());
    // Past the end every line reads as empty text.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.LineNumber(), 6);
}

TEST(TextFileReader, DecodesTheAnsiCodePage) {
    kvtest::TempDir dir;
    WriteFileText(dir.File("a.txt"), "\xCF\xF0\xEE\xE2\xEE\xE4\r\n12,5\r\n");
    TextFileReader reader(dir.File("a.txt"));
    EXPECT_EQ(reader.ReadLine(), "Провод");
    EXPECT_EQ(reader.ReadLine(), "12,5");
    EXPECT_THROW(TextFileReader(dir.File("missing.txt")), EInOutError);
}

TEST(TextFileWriter, WritesCodePageBytesWithCrLf) {
    kvtest::TempDir dir;
    TextFileWriter writer(dir.File("b.txt"));
    writer.WriteLine("Провод");
    writer.WriteLine("");
    writer.Write("x");
    writer.Commit();
    EXPECT_EQ(ReadFileText(dir.File("b.txt")), "\xCF\xF0\xEE\xE2\xEE\xE4\r\n\r\nx");
}

// Lines that are ASCII go out in one copy, the others converted: the check reads eight bytes at a time, so
// a character outside ASCII is placed before, on and after a word's edge, and in lines past the short-line
// copy; lines made in place sit between them.
TEST(TextFileWriter, AsciiAndConvertedLinesAndLinesMadeInPlace) {
    kvtest::TempDir dir;
    const std::string cyrillic = "\xCF\xF0\xEE\xE2\xEE\xE4";  // "Провод" in 1251
    const std::string longAscii(5000, 'a');
    struct Case {
        std::string line, bytes;
    };
    const std::vector<Case> cases = {{"", ""},
                                     {"1234567", "1234567"},
                                     {"12345678", "12345678"},
                                     {"1234567Провод", "1234567" + cyrillic},
                                     {"12345678Провод", "12345678" + cyrillic},
                                     {"Провод12345678", cyrillic + "12345678"},
                                     {"abcdefghijklmnoП", "abcdefghijklmno\xCF"},
                                     {longAscii, longAscii},
                                     {longAscii + "Провод", longAscii + cyrillic}};
    TextFileWriter writer(dir.File("lines.txt"));
    std::string expected;
    for (const Case& c : cases) {
        writer.WriteLine(c.line);
        char* out = writer.LineRoom(8);
        std::memcpy(out, "in place", 8);
        writer.EndLine(out + 8);
        expected += c.bytes + "\r\nin place\r\n";
    }
    writer.Commit();
    EXPECT_EQ(ReadFileText(dir.File("lines.txt")), expected);
}

TEST(AtomicFileWriter, TheOldFileSurvivesAnUnfinishedSave) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    WriteFileText(path, "old content");
    {
        AtomicFileWriter writer(path);
        writer.Write("new and half");
        // destroyed without Commit, as when an exception ends the save
    }
    EXPECT_EQ(ReadFileText(path), "old content");
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1);
    {
        AtomicFileWriter writer(path);
        writer.Write("new");
        writer.Commit();
    }
    EXPECT_EQ(ReadFileText(path), "new");
}

namespace {

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFileWriter, UnwritableTargetsAreIoErrors) {
    kvtest::TempDir dir;
    EXPECT_THROW(AtomicFileWriter(""), EInOutError);
    EXPECT_THROW(AtomicFileWriter(dir.File("no/such/folder/x")), EInOutError);
    EXPECT_THROW(AtomicFileWriter(dir.Path()), EInOutError);  // a folder is not a file
    WriteFileText(dir.File("file"), "x");
    for (const std::string& path : {dir.Path() + "/", dir.File("file/"), dir.File("new/"), std::string("/"),
                                    dir.File("file/x"), dir.File("..")})
        EXPECT_THROW(AtomicFileWriter{path}, EInOutError) << path;
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"file"});
}

// A save onto a symbolic link keeps the link and replaces the file at the end of its chain, with the
// temporary file beside that file; a link to a file not yet there creates it.
TEST(AtomicFileWriter, SavingOntoASymbolicLinkWritesTheFileItPointsTo) {
    kvtest::TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("real")));
    WriteFileText(dir.File("real/project.kvr"), "old");
    std::filesystem::create_symlink("real/project.kvr", dir.File("link.kvr"));  // relative to its folder
    std::filesystem::create_symlink(dir.File("link.kvr"), dir.File("real/second.kvr"));  // a chain of two
    std::filesystem::create_symlink("missing.kvr", dir.File("real/dangling.kvr"));
    struct Case {
        const char* save;
        const char* written;
    } cases[] = {{"link.kvr", "real/project.kvr"}, {"real/second.kvr", "real/project.kvr"},
                 {"real/dangling.kvr", "real/missing.kvr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        const std::string text = std::string("saved through ") + c.save;
        TextFileWriter writer(dir.File(c.save));
        writer.Write(text);
        writer.Commit();
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File(c.save)));
        EXPECT_EQ(ReadFileText(dir.File(c.written)), text);
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File(c.written)));
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("link.kvr")), "real/project.kvr");
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"link.kvr", "real"}));
    EXPECT_EQ(Entries(dir.File("real")),
              (std::set<std::string>{"project.kvr", "second.kvr", "dangling.kvr", "missing.kvr"}));
    // Names of folders on the way, ".." and links among them, from the current folder too.
    std::filesystem::create_symlink("../real", dir.File("real/up"));
    {
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.File("real"));
        WriteFileText("up/./../real//up/third.kvr", "third");
        WriteFileText("fourth.kvr", "fourth");
        std::filesystem::current_path(before);
    }
    EXPECT_EQ(ReadFileText(dir.File("real/third.kvr")), "third");
    EXPECT_EQ(ReadFileText(dir.File("real/fourth.kvr")), "fourth");
    // A loop of links is refused, not followed for ever.
    std::filesystem::create_symlink("loop-b", dir.File("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.File("loop-b"));
    EXPECT_THROW(AtomicFileWriter(dir.File("loop-a")), EInOutError);
}

// The folder of the file saved is the one found when the save started: a folder on the way renamed and
// replaced by a link while the save goes on does not take the save to where the link leads.
TEST(AtomicFileWriter, AFolderReplacedDuringASaveDoesNotMoveIt) {
    kvtest::TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("projects")));
    ASSERT_TRUE(ForceDirectories(dir.File("elsewhere")));
    WriteFileText(dir.File("projects/project.kvr"), "old");
    AtomicFileWriter writer(dir.File("projects/project.kvr"));
    writer.Write("saved");
    std::filesystem::rename(dir.File("projects"), dir.File("moved"));
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("projects"));
    writer.Commit();
    EXPECT_EQ(ReadFileText(dir.File("moved/project.kvr")), "saved");
    EXPECT_EQ(Entries(dir.File("moved")), std::set<std::string>{"project.kvr"});
    EXPECT_TRUE(Entries(dir.File("elsewhere")).empty());
}

// A new file has the permissions the umask gives any new file; a replaced file keeps its own.
TEST(AtomicFileWriter, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
    kvtest::TempDir dir;
    const mode_t saved = ::umask(022);
    struct Case {
        mode_t umask, mode;
    } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        const std::string path = dir.File("new-" + std::to_string(c.umask));
        WriteFileText(path, "x");
        EXPECT_EQ(ModeOf(path), c.mode);
    }
    ::umask(077);
    ::chmod(dir.File("new-18").c_str(), 0640);
    WriteFileText(dir.File("new-18"), "y");
    EXPECT_EQ(ModeOf(dir.File("new-18")), 0640u);
    ::umask(saved);
}

// ---- saves and other users --------------------------------------------------------------------------

// Two users that are not root, as any system may lack named ones; root may take any number.
constexpr uid_t kAnn = 40001, kBen = 40002;
constexpr gid_t kAnnGroup = 40011, kBenGroup = 40012;

// Runs `body` in a child process as the user, with the user's own group and the further groups given;
// the child's exit code is what `body` returned (100 when the child could not become the user).
int RunAs(uid_t uid, gid_t gid, const std::function<int()>& body, std::vector<gid_t> groups = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            std::_Exit(100);
        std::_Exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A folder that other users may enter, below one of the system's temporary folders (the test's own
// temporary folder is private to root).
class SharedTempDir {
public:
    SharedTempDir() {
        std::string p = "/tmp/kv-users-XXXXXX";
        if (::mkdtemp(p.data()) != nullptr && ::chmod(p.c_str(), 0755) == 0) path_ = p;
    }
    ~SharedTempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Saves of another user's file and through links that other users placed change ownership, so they need
// root, which may act as any user.
class SavesAndOtherUsers : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE(::geteuid() == 0, "root, to act as other users");
        ASSERT_FALSE(shared.Path().empty());
    }
    SharedTempDir shared;
};

// Root saving a file of Ann's gives it back to her with its group and mode. Ann saving a file of Ben's that
// his group may write keeps the group where she belongs to it; a group she does not belong to she cannot
// give a file, which becomes hers as any file she makes.
TEST_F(SavesAndOtherUsers, AReplacedFileKeepsItsOwnerAndGroup) {
    const std::string path = shared.File("project.kvr");
    WriteFileText(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kAnn, kAnnGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileText(path, "saved by root");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAnn);
    EXPECT_EQ(st.st_gid, kAnnGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileText(path), "saved by root");

    const std::string folder = shared.File("team");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    struct Case {
        const char* label;
        std::vector<gid_t> annsGroups;
        gid_t group;
    } cases[] = {{"Ann in Ben's group", {kBenGroup}, kBenGroup}, {"Ann outside it", {}, kAnnGroup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bens = folder + "/bens.kvr";
        WriteFileText(bens, "old");
        ASSERT_EQ(::chown(bens.c_str(), kBen, kBenGroup), 0);
        ASSERT_EQ(::chmod(bens.c_str(), 0666), 0);
        EXPECT_EQ(RunAs(
                      kAnn, kAnnGroup,
                      [&] {
                          WriteFileText(bens, "saved by Ann");
                          return 0;
                      },
                      c.annsGroups),
                  0);
        ASSERT_EQ(::stat(bens.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kAnn);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(ReadFileText(bens), "saved by Ann");
    }
}

// Links are followed as the system follows them when it protects links: in a folder that everybody may
// write and that has the sticky bit, a link is followed only when it is the saver's own or the folder
// owner's; anywhere else whoever made it. A refused link, under the name about to be saved or under a folder
// on the way to it (reached directly or through other links), is named, and nothing is written where it
// leads. The expected values follow that rule by hand: sticky and world-writable, then the link's owner
// against the saver and the folder's owner.
TEST_F(SavesAndOtherUsers, LinksAreFollowedWhereTheSystemWouldFollowThem) {
    struct Case {
        const char* label;
        mode_t folderMode;
        uid_t folderOwner, linkOwner, saver;
        bool followed;
    } cases[] = {
        {"Ann's link in a shared sticky folder, root saves", 01777, 0, kAnn, 0, false},
        {"Ann's link in a shared sticky folder, Ben saves", 01777, 0, kAnn, kBen, false},
        {"Ann's link in Ben's sticky folder, Ben saves", 01777, kBen, kAnn, kBen, false},
        {"Ben's link in Ben's sticky folder, Ann saves", 01777, kBen, kBen, kAnn, true},
        {"root's link in a shared sticky folder, Ben saves", 01777, 0, 0, kBen, true},
        {"root's link in Ann's sticky folder, Ben saves", 01777, kAnn, 0, kBen, false},
        {"Ben's own link, Ben saves", 01777, 0, kBen, kBen, true},
        {"Ann's link, sticky but not world-writable, Ben saves", 01775, kBen, kAnn, kBen, true},
        {"Ann's link, no sticky bit, root saves", 0777, 0, kAnn, 0, true},
        {"Ann's link, no sticky bit, Ben saves", 0777, 0, kAnn, kBen, true},
        {"Ann's link in Ben's own folder, Ben saves", 0755, kBen, kAnn, kBen, true},
        {"Ann's link in her own folder, root saves", 0755, kAnn, kAnn, 0, true},
        {"Ann's link in her own folder, Ann saves", 0755, kAnn, kAnn, kAnn, true},
    };
    // The files and folders the links name lie in a folder everybody may write (no sticky bit), and
    // everybody may write them: only the rule on links protects them.
    const std::string victims = shared.File("victims");
    ASSERT_EQ(::mkdir(victims.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(victims.c_str(), 0777), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string number = std::to_string(n++);
        const std::string folder = shared.File("shared" + number);
        const std::string victim = victims + "/victim" + number;
        const std::string victimFolder = victims + "/folder" + number;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : c.folderOwner + 10), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        WriteFileText(victim, "victim");
        ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
        ASSERT_EQ(::mkdir(victimFolder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(victimFolder.c_str(), 0777), 0);
        const std::string link = folder + "/report.txt", folderLink = folder + "/reports";
        // Made by root and given to their owner: the owner may not be able to write the folder now (a
        // colleague's link in a folder of Ben's that the team could write when it was made).
        for (const auto& [to, at] : {std::pair{victim, link}, std::pair{victimFolder, folderLink}}) {
            ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
            ASSERT_EQ(::lchown(at.c_str(), c.linkOwner, c.linkOwner == 0 ? 0 : c.linkOwner + 10), 0);
        }
        // A link of root's own, outside the shared folder, to the link to a folder in it.
        const std::string via = shared.File("via" + number);
        ASSERT_EQ(::symlink(folderLink.c_str(), via.c_str()), 0);
        struct Save {
            std::string path, refusedLink, written;
        } saves[] = {{link, link, victim},
                     {folderLink + "/report.txt", folderLink, victimFolder + "/report.txt"},
                     {via + "/other.txt", folderLink, victimFolder + "/other.txt"}};
        for (const Save& s : saves) {
            SCOPED_TRACE(s.path);
            // 0 saved, 2 refused with the message naming the link, 1 anything else.
            const auto save = [&] {
                try {
                    WriteFileText(s.path, "saved");
                    return 0;
                } catch (const EInOutError& e) {
                    const std::string text = e.what();
                    const bool named = text.find("\"" + s.refusedLink + "\"") != std::string::npos &&
                                       text.find("belongs to another user of a shared folder") != std::string::npos;
                    return e.Code() == 5 && named ? 2 : 1;
                }
            };
            EXPECT_EQ(c.saver == 0 ? save() : RunAs(c.saver, c.saver + 10, save), c.followed ? 0 : 2);
        }
        EXPECT_EQ(ReadFileText(victim), c.followed ? "saved" : "victim");
        const std::set<std::string> written = {"report.txt", "other.txt"};
        EXPECT_EQ(Entries(victimFolder), c.followed ? written : std::set<std::string>());
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
        EXPECT_TRUE(std::filesystem::is_symlink(folderLink));
    }
}

// The same rule for the file saved over, as the system has it for opening one to write: in a shared sticky
// folder a file or FIFO under the name about to be saved is replaced only when it is the saver's own or the
// folder owner's. Otherwise anybody could make the name first, and a privileged user's save would give that
// user the saved file (a replaced file keeps its owner). Refused, it stays as it was.
TEST_F(SavesAndOtherUsers, AnotherUsersFileInASharedFolderIsNotReplaced) {
    struct Case {
        const char* label;
        bool fifo;
        mode_t folderMode;
        uid_t folderOwner, fileOwner, saver;
        bool replaced;
    } cases[] = {
        {"Ann's file, root saves", false, 01777, 0, kAnn, 0, false},
        {"Ann's FIFO, root saves", true, 01777, 0, kAnn, 0, false},
        {"Ann's file in Ben's folder, Ben saves", false, 01777, kBen, kAnn, kBen, false},
        {"Ann's FIFO in Ben's folder, Ben saves", true, 01777, kBen, kAnn, kBen, false},
        {"Ann's file in Ann's folder, root saves", false, 01777, kAnn, kAnn, 0, true},
        {"Ann's own file, Ann saves", false, 01777, 0, kAnn, kAnn, true},
        {"Ann's own FIFO, Ann saves", true, 01777, 0, kAnn, kAnn, true},
        {"Ann's file, no sticky bit, root saves", false, 0777, 0, kAnn, 0, true},
        {"Ann's FIFO, no sticky bit, root saves", true, 0777, 0, kAnn, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = shared.File("shared" + std::to_string(n++));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : c.folderOwner + 10), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string path = folder + "/report.txt";
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        } else {
            WriteFileText(path, "planted");
        }
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileOwner + 10), 0);
        // 0 saved, 2 refused with the message naming the file, 1 anything else.
        const auto save = [&] {
            try {
                WriteFileText(path, "saved");
                return 0;
            } catch (const EInOutError& e) {
                const std::string text = e.what();
                const bool named = text.find("\"" + path + "\"") != std::string::npos &&
                                   text.find("belongs to another user of a shared folder") != std::string::npos;
                return e.Code() == 5 && named ? 2 : 1;
            }
        };
        EXPECT_EQ(c.saver == 0 ? save() : RunAs(c.saver, c.saver + 10, save), c.replaced ? 0 : 2);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner);
        if (c.replaced) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(ReadFileText(path), "saved");
        } else {
            EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo);
            if (!c.fifo) {
                EXPECT_EQ(ReadFileText(path), "planted");
            }
        }
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"report.txt"})) << "no temporary file is left";
    }
}

// A target made read-only is refused with the system's reason and left as it was.
TEST(AtomicFileWriter, AReadOnlyTargetIsRefusedWithTheSystemsReason) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    WriteFileText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    try {
        TextFileWriter writer(path);
        writer.Write("new");
        writer.Commit();
        FAIL() << "the read-only file was replaced";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code(), 5);
        EXPECT_EQ(std::string(e.what()), "Cannot replace \"" + path + "\": Permission denied");
    }
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"project.kvr"}));
}

// The temporary file of a save killed midway is removed by the next save of the same target; those of
// other targets, of a save still running and names that only look alike stay.
TEST(AtomicFileWriter, TheNextSaveRemovesWhatAKilledSaveLeft) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    WriteFileText(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileWriter writer(path);
        writer.Write(std::string(1 << 20, 'k'));
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> left = Entries(dir.Path());
    left.erase("project.kvr");
    ASSERT_EQ(left.size(), 1u);
    const std::string killed = *left.begin();
    ASSERT_EQ(killed.rfind(".project.kvr.saving-", 0), 0u);
    EXPECT_EQ(ReadFileText(path), "old");
    WriteFileText(dir.File(".other.kvr.saving-Ab3xY9"), "another target's");
    WriteFileText(dir.File(".project.kvr.saving-Ab3xY9z"), "not a temporary name");
    {
        AtomicFileWriter running(path);  // a save in progress holds its temporary file
        running.Write("first");
        WriteFileText(path, "second");
        EXPECT_EQ(Entries(dir.Path()).count(killed), 0u);
        EXPECT_EQ(Entries(dir.Path()).size(), 4u);  // the target, the two look-alikes and the running save's
        running.Commit();
    }
    EXPECT_EQ(ReadFileText(path), "first");
    EXPECT_EQ(Entries(dir.Path()),
              (std::set<std::string>{"project.kvr", ".other.kvr.saving-Ab3xY9", ".project.kvr.saving-Ab3xY9z"}));
}

// Saves of the longest names a folder takes (255 bytes; 127 Cyrillic letters are 254) succeed like any
// other, and the next save of such a name removes what a killed save of it left, not what a save of another
// long name with the same start holds.
TEST(AtomicFileWriter, TheLongestNamesAreSavedAndCleanedUpAfter) {
    std::string cyrillic;
    for (int i = 0; i < 127; ++i) cyrillic += "ж";
    const std::string base(230, 'n');
    for (const std::string& name : {std::string(240, 'a'), std::string(241, 'b'), std::string(250, 'c'),
                                    std::string(255, 'd'), cyrillic}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        kvtest::TempDir dir;
        const std::string path = dir.File(name);
        WriteFileText(path, "first");
        WriteFileText(path, "second");
        EXPECT_EQ(ReadFileText(path), "second");
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{name});
        // A killed save of it leaves its temporary file, which the next save removes.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFileWriter writer(path);
            writer.Write("killed");
            ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(Entries(dir.Path()).size(), 2u);
        WriteFileText(path, "third");
        EXPECT_EQ(ReadFileText(path), "third");
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{name});
    }
    // Two long names that begin alike: a save of one leaves the other's running save alone.
    kvtest::TempDir dir;
    const std::string one = dir.File(base + std::string(20, '1')), other = dir.File(base + std::string(20, '2'));
    {
        AtomicFileWriter running(other);
        running.Write("other");
        WriteFileText(one, "one");
        running.Commit();
    }
    EXPECT_EQ(ReadFileText(one), "one");
    EXPECT_EQ(ReadFileText(other), "other");
    EXPECT_EQ(Entries(dir.Path()).size(), 2u);
}

// Two processes saving one file at once, each many times: every save succeeds (the clean-up of killed saves'
// temporary files at the start of a save never takes the temporary file of another process's save that is
// about to be renamed), the file is always one of the two saves whole, and no temporary file is left.
TEST(AtomicFileWriter, TwoProcessesSavingOneFileEachSucceed) {
    kvtest::TempDir dir;
    const std::string path = dir.File("f.kvr");
    const std::string a(3000, 'a'), b(4000, 'b');
    WriteFileText(path, a);
    constexpr int kRounds = 300;
    // Failed saves and reads of anything but a whole save.
    const auto saves = [&](const std::string& text) {
        int faults = 0;
        for (int i = 0; i < kRounds; ++i) {
            try {
                WriteFileText(path, text);
                const std::string read = ReadFileText(path);
                if (read != a && read != b) ++faults;
            } catch (const EInOutError& e) {
                std::cerr << e.what() << "\n";
                ++faults;
            }
        }
        return faults;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(std::min(saves(b), 99));
    const int faults = saves(a);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves of the other process failed";
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"f.kvr"});
}

// Readers of users' files take regular files only: a FIFO (whose open would wait for a writer), a device or
// a socket under a file's name is refused at once, naming it, and nothing is read from it or written to it.
TEST(Files, ReadersRefuseWhatIsNoRegularFile) {
    kvtest::TempDir dir;
    const std::string fifo = dir.File("project.kvr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.File("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A socket the system itself refuses to open.
    struct Case {
        std::string path, reason;
    } cases[] = {{fifo, "it is a FIFO, not a file"},
                 {"/dev/zero", "it is a device, not a file"},
                 {"/dev/null", "it is a device, not a file"},
                 {socketPath, std::strerror(ENXIO)}};
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> readers = {
        {"ReadFileBytes", [](const std::string& p) { ReadFileBytes(p); }},
        {"ReadFileText", [](const std::string& p) { ReadFileText(p, 1 << 20); }},
        {"TextFileReader", [](const std::string& p) { TextFileReader reader(p); }},
    };
    for (const Case& c : cases) {
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(c.path + " by " + reader);
            try {
                read(c.path);
                ADD_FAILURE() << "read";
            } catch (const EInOutError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open \"" + c.path + "\": " + c.reason);
            }
        }
    }
    ::close(sock);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Content written in many small pieces and in pieces larger than the buffer arrives whole and in order.
TEST(AtomicFileWriter, SmallAndLargePiecesArriveInOrder) {
    kvtest::TempDir dir;
    std::string expected;
    {
        AtomicFileWriter writer(dir.File("pieces"));
        for (int i = 0; i < 100000; ++i) {
            const std::string piece = std::to_string(i) + ";";
            writer.Write(piece);
            expected += piece;
            if (i % 25000 == 0) {
                const std::string large(300000 + i, static_cast<char>('a' + i % 26));
                writer.Write(large);
                expected += large;
            }
        }
        writer.Commit();
    }
    EXPECT_EQ(ReadFileText(dir.File("pieces")), expected);
}

// Pieces made in place in the buffer, among copied ones, arrive in order across many buffers (several
// MiB, so the disk is asked to write while the save goes on); a piece that may not be made in place and
// one asked for after the commit are refused.
TEST(AtomicFileWriter, PiecesMadeInPlaceArriveInOrder) {
    kvtest::TempDir dir;
    std::string expected;
    AtomicFileWriter writer(dir.File("in-place"));
    for (int i = 0; i < 600000; ++i) {
        const std::string number = std::to_string(i * 7919LL);
        char* out = writer.Room(number.size() + 1);
        std::memcpy(out, number.data(), number.size());
        out[number.size()] = ',';
        writer.Advance(out + number.size() + 1);
        writer.Write(";");
        expected += number + ",;";
        if (i % 200000 == 0) {
            const std::string large(300000, static_cast<char>('A' + i % 26));
            writer.Write(large);
            expected += large;
        }
    }
    EXPECT_THROW(writer.Room(std::size_t{1} << 20), EInOutError);
    writer.Commit();
    EXPECT_THROW(writer.Room(1), EInOutError);
    EXPECT_EQ(ReadFileText(dir.File("in-place")), expected);
}

namespace {

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A joined thread leaves the process shortly after its join returns.
bool ThreadCountBecomes(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Some MiB of numbered pieces, partly made in place, and on asking a piece larger than a buffer among them.
void WriteNumberedPieces(AtomicFileWriter& writer, int count, std::string* expected, bool largePiece) {
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i) + "\n";
        if (i % 2 == 0) {
            char* out = writer.Room(number.size());
            std::memcpy(out, number.data(), number.size());
            writer.Advance(out + number.size());
        } else {
            writer.Write(number);
        }
        if (expected) *expected += number;
        if (largePiece && i == count / 2) {
            const std::string large(300000, 'L');
            writer.Write(large);
            if (expected) *expected += large;
        }
    }
}

}  // namespace

// A save of many buffers writes them on a thread of its own, which is gone once the save is committed or
// abandoned; an abandoned save leaves the old file and no temporary file.
TEST(AtomicFileWriter, TheWritingThreadEndsWithTheSave) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        kvtest::TempDir dir;
        const std::string path = dir.File("project.kvr");
        WriteFileText(path, "old");
        const int before = ThreadCount();
        std::string expected;
        {
            AtomicFileWriter writer(path);
            WriteNumberedPieces(writer, 400000, &expected, true);
            EXPECT_EQ(ThreadCount(), before + 1);
            if (commit) writer.Commit();
        }
        EXPECT_TRUE(ThreadCountBecomes(before)) << ThreadCount() << " threads, " << before << " before the save";
        EXPECT_EQ(ReadFileText(path), commit ? expected : "old");
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"project.kvr"});
    }
}

// A write that fails on the writing thread (here a file size limit, as a full disk would) reaches the
// caller from a later write or from Commit, naming the file and the reason; the save then never commits,
// not even once the disk has room again, the old file stays and the thread ends. Failures early, midway,
// in the last buffers and in a piece larger than a buffer (written by the caller's thread): a failure with
// more buffers after it than the save holds at once comes from a write, before the commit.
TEST(AtomicFileWriter, AFailedWriteReachesTheCallerAndTheOldFileStays) {
    struct Case {
        const char* name;
        rlim_t limit;
        bool largePiece;
        bool byAWrite;
    };
    // The pieces make about 2.9 MiB (12 buffers), the large piece at 1.4 MB; the save holds 4 buffers at once.
    const Case cases[] = {{"in the first buffer", 100 << 10, false, true},
                          {"midway", 1 << 20, false, true},
                          {"in the last buffer", 3000000, false, false},
                          {"in a large piece", 1500000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir dir;
        const std::string path = dir.File("project.kvr");
        WriteFileText(path, "old");
        // In a child, so that the limit holds for it alone; it starts with one thread.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
            const rlim_t unlimited = limit.rlim_max;
            limit.rlim_cur = c.limit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
            int raised = 0;
            bool committing = false;
            {
                AtomicFileWriter writer(path);
                try {
                    WriteNumberedPieces(writer, 450000, nullptr, c.largePiece);
                    committing = true;
                    writer.Commit();
                } catch (const EInOutError& e) {
                    const std::string message = e.what();
                    raised = message.find(path) != std::string::npos &&
                                     message.find(std::strerror(EFBIG)) != std::string::npos
                                 ? 1
                                 : 2;
                }
                // Once failed, the save stays failed.
                limit.rlim_cur = unlimited;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(11);
                if (raised == 1) {
                    try {
                        writer.Write(std::string(600000, 'x'));
                        writer.Commit();
                        raised = 3;
                    } catch (const EInOutError&) {
                    }
                }
            }
            if (raised != 1) ::_exit(20 + raised);
            if (c.byAWrite && committing) ::_exit(24);
            ::_exit(ThreadCountBecomes(1) ? 0 : 30);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // 20: nothing raised; 22: a message without the file or the reason; 23: a later commit succeeded;
        // 24: raised only by the commit; 30: a thread left.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string now = ReadFileText(path);
        EXPECT_TRUE(now == "old") << "the target now holds " << now.size() << " bytes";
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"project.kvr"});
    }
}

// A replaced file of some MiB is freed after the save by closing its last descriptor on another thread:
// once saved, the folder holds the new file alone, and no descriptor of the old one stays open.
TEST(AtomicFileWriter, AReplacedLargeFileIsGoneAndItsDescriptorClosed) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    WriteFileText(path, std::string(3 << 20, 'o'));
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    const std::string content(2 << 20, 'n');
    {
        AtomicFileWriter writer(path);
        writer.Write(content);
        writer.Commit();
    }
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"project.kvr"});
    EXPECT_TRUE(ReadFileText(path) == content);
    // A descriptor of this process that still holds the old file (its inode, now without a name).
    const auto holdsOld = [&] {
        for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            struct stat st {};
            if (::stat(e.path().c_str(), &st) == 0 && st.st_ino == old.st_ino && st.st_dev == old.st_dev) return true;
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (holdsOld() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(holdsOld());
}

// Lines are read as a stream: a CR LF split between two buffers is one line end; the bounds on lines and
// on the file's size give messages that name the file (and the line).
TEST(TextFileReader, ReadsAStreamWithinItsBounds) {
    kvtest::TempDir dir;
    const std::string path = dir.File("a.txt");
    const std::string first(65535, 'a');
    WriteFileText(path, first + "\r\nb\rc");
    {
        TextFileReader reader(path, 0, {0, 1 << 20});
        EXPECT_EQ(reader.ReadLine(), first);
        EXPECT_EQ(reader.ReadLine(), "b");
        EXPECT_EQ(reader.ReadLine(), "c");
        EXPECT_TRUE(reader.Eof());
        EXPECT_EQ(reader.LineNumber(), 3);
    }
    {
        TextFileReader reader(path, 0, {0, 1000});
        try {
            reader.ReadLine();
            FAIL() << "a line past the bound was read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Line 1 of \"" + path +
                                                 "\" is longer than 1000 bytes: this is not a file of the kind "
                                                 "that is read here");
        }
    }
    try {
        TextFileReader reader(path, 0, {65000, 1 << 20});
        FAIL() << "a file past the bound was opened";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The file \"" + path + "\" is too large to read: 65540 bytes, at most 65000 are read");
    }
    // The lines in front of a 1 GiB hole are read without reading the hole; the hole's first line is too long.
    const std::string sparse = dir.File("sparse.txt");
    WriteFileText(sparse, "1\r\n2\r\n");
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);
    TextFileReader reader(sparse, 0, {0, 4096});
    EXPECT_EQ(reader.ReadLine(), "1");
    EXPECT_EQ(reader.ReadLine(), "2");
    EXPECT_THROW(reader.ReadLine(), EInOutError);
    // The default bounds: a file of more than 256 MiB is refused on opening.
    EXPECT_THROW(TextFileReader{sparse}, EInOutError);
}

TEST(Files, PathsAndCopies) {
    EXPECT_EQ(JoinPath("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(JoinPath("/a", "c.dat"), "/a/c.dat");
    EXPECT_EQ(ExtractFilePath("/a/b/c.kvr"), "/a/b/");
    EXPECT_EQ(ExtractFileName("/a/b/c.kvr"), "c.kvr");
    kvtest::TempDir dir;
    WriteFileText(dir.File("src"), "abc");
    EXPECT_TRUE(ForceDirectories(dir.File("x/y/z")));
    EXPECT_TRUE(CopyFileNoOverwrite(dir.File("src"), dir.File("x/y/z/dst")));
    EXPECT_FALSE(CopyFileNoOverwrite(dir.File("src"), dir.File("x/y/z/dst")));  // exists
    EXPECT_FALSE(CopyFileNoOverwrite(dir.File("none"), dir.File("other")));
    // A link under the target's name, even one that leads nowhere, is something there: nothing is copied.
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("link"));
    EXPECT_FALSE(CopyFileNoOverwrite(dir.File("src"), dir.File("link")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    // A copy that fails says why, and leaves nothing under the target's name.
    try {
        CopyFileNoOverwrite(dir.File("src"), dir.File("missing/dst"));
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + dir.File("missing/dst") + "\": " + std::strerror(ENOENT));
    }
    EXPECT_THROW(CopyFileNoOverwrite(dir.File("src"), dir.File("big"), 2), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("big")));
    EXPECT_EQ(ReadFileText(dir.File("x/y/z/dst")), "abc");
    EXPECT_EQ(FileSize(dir.File("src")), 3u);
}

TEST(Files, WholeFileReadsStopAtTheirBound) {
    kvtest::TempDir dir;
    const std::string path = dir.File("sparse.bin");
    struct Case {
        std::uint64_t size, bound;
        bool refused;
    };
    for (const Case& c : {Case{1 << 20, 1 << 20, false}, Case{(1 << 20) + 1, 1 << 20, true},
                          Case{(1 << 20) + 1, 0, false}, Case{1000, 999, true}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, bound " + std::to_string(c.bound));
        WriteFileText(path, "head");
        std::filesystem::resize_file(path, c.size);
        if (!c.refused) {
            const auto bytes = ReadFileBytes(path, c.bound);
            ASSERT_EQ(bytes.size(), c.size);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "head");
            continue;
        }
        try {
            ReadFileText(path, c.bound);
            FAIL() << "a file past the bound was read";
        } catch (const EInOutError& e) {
            const std::string bound = c.bound == 1 << 20 ? "1 MiB (1048576 bytes)" : std::to_string(c.bound) + " bytes";
            EXPECT_EQ(std::string(e.what()),
                      "The file \"" + path + "\" is larger than " + bound + ", the most read from it here");
        }
    }
    // A file that states no size (0 for /proc files) is stopped by the read itself.
    ASSERT_EQ(FileSize("/proc/self/maps"), 0u);
    EXPECT_THROW(ReadFileBytes("/proc/self/maps", 16), EInOutError);
    EXPECT_FALSE(ReadFileBytes("/proc/self/maps").empty());
}

TEST(SettingsStore, AStoreFilePastItsBoundIsRefusedAndKept) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    const std::string head = "[Settings]\nLanguage=s:1\n";
    for (std::uint64_t size : {SettingsStore::kMaxFileBytes, SettingsStore::kMaxFileBytes + 1}) {
        SCOPED_TRACE(size);
        WriteFileText(path, head);
        std::filesystem::resize_file(path, size);
        SettingsStore store(path);
        if (size <= SettingsStore::kMaxFileBytes) {
            EXPECT_EQ(store.ReadString("Settings", "Language"), "1");
            continue;
        }
        try {
            store.ReadString("Settings", "Language");
            FAIL() << "a store past the bound was read";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\" is larger than 16 MiB"), std::string::npos)
                << e.what();
        }
        // A write is refused too, and the file stays as it was.
        EXPECT_THROW(store.WriteString("Settings", "Language", "2"), EInOutError);
        EXPECT_EQ(FileSize(path), size);
        std::ifstream in(path, std::ios::binary);
        std::string start(head.size(), '\0');
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, head);
    }
}

// Bytes this process has read from files and pipes so far (the kernel's count).
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

// The store's file is read once and kept until it changes: reading values again reads no file, while a
// save by another store, an edit in place and a removed file are seen at the next access.
TEST(SettingsStore, TheFileIsReadOnceAndReadAgainWhenItChanges) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    std::string text = "[Settings]\nLanguage=s:1\n[Filler]\n";
    for (int i = 0; text.size() < (1u << 20); ++i) text += "v" + std::to_string(i) + "=s:" + std::string(100, 'x') + "\n";
    WriteFileText(path, text);
    SettingsStore store(path);
    EXPECT_EQ(store.ReadString("Settings", "Language"), "1");
    const std::uint64_t before = BytesRead();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(SettingsStore(path).ReadString("Settings", "Language"), "1");
        EXPECT_TRUE(store.ValueExists("Filler", "v7"));
    }
    EXPECT_LT(BytesRead() - before, text.size()) << "the unchanged file was read again";

    // Another store (as another program) writes: the new value is read.
    SettingsStore(path).WriteString("Settings", "Language", "0");
    EXPECT_EQ(store.ReadString("Settings", "Language"), "0");
    // An edit in place of the same length: another modification time.
    const std::size_t at = ReadFileText(path).find("Language=s:0");
    ASSERT_NE(at, std::string::npos);
    timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // a time unlike the file's
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at + 11));
        f.put('7');
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(store.ReadString("Settings", "Language"), "7");
    ASSERT_TRUE(DeleteFile(path));
    EXPECT_FALSE(store.ReadString("Settings", "Language").has_value());
}

// A store file whose lines end in CR LF (edited on another system) reads as lines: its values are found,
// a change replaces the value in place and a new value or key follows with the same line ends, so no key
// gets a second copy.
TEST(SettingsStore, LinesEndedByCrLfAreLines) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    WriteFileText(path, "[Software\\\\Orvane\\\\Morvel]\r\nLanguage=s:1\r\nUnits=i:2\r\n");
    SettingsStore store(path);
    EXPECT_EQ(store.ReadString("Software\\Orvane\\Morvel", "Language"), "1");
    EXPECT_EQ(store.ReadInteger("Software\\Orvane\\Morvel", "Units"), 2);
    store.WriteString("Software\\Orvane\\Morvel", "Language", "0");
    store.WriteString("Software\\Orvane\\Morvel", "Name", "x");
    store.WriteInteger("Other", "Count", 5);
    EXPECT_EQ(ReadFileText(path),
              "[Software\\\\Orvane\\\\Morvel]\r\nLanguage=s:0\r\nUnits=i:2\r\nName=s:x\r\n[Other]\r\nCount=i:5\r\n");
    EXPECT_TRUE(store.DeleteValue("Software\\Orvane\\Morvel", "Units"));
    EXPECT_EQ(ReadFileText(path), "[Software\\\\Orvane\\\\Morvel]\r\nLanguage=s:0\r\nName=s:x\r\n[Other]\r\nCount=i:5\r\n");
    EXPECT_EQ(store.ReadString("Software\\Orvane\\Morvel", "Name"), "x");
}

// Two processes that share the store (as both programs do) and write values into it at once lose none:
// each change starts from the file as the other's last change left it.
TEST(SettingsStore, TwoProcessesWritingOneStoreLoseNoValue) {
    kvtest::TempDir dir;
    const std::string path = dir.File("orvane/registry.ini");
    constexpr int kValues = 100;
    const auto writes = [&](const std::string& prefix) {
        SettingsStore store(path);
        for (int i = 0; i < kValues; ++i) store.WriteInteger("Software\\Orvane\\Morvel", prefix + std::to_string(i), i);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            writes("child");
        } catch (const std::exception&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    writes("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SettingsStore store(path);
    int lost = 0;
    for (const char* prefix : {"child", "parent"})
        for (int i = 0; i < kValues; ++i)
            if (store.ReadInteger("Software\\Orvane\\Morvel", prefix + std::to_string(i)) != i) ++lost;
    EXPECT_EQ(lost, 0);
    // One key, written once.
    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.find("[Software"), text.rfind("[Software"));
}

// Another process that keeps the store locked (a stopped or hung writer of the same user) holds up no read
// and no write of a value the store already holds; a change waits a few seconds for it, then is refused
// with the store named, and the file stays as it was. Once the lock is let go, a change goes through.
TEST(SettingsStore, ALockKeptByAnotherProcessHoldsUpNoReadAndRefusesAChangeInTime) {
    kvtest::TempDir dir;
    const std::string path = dir.File("orvane/registry.ini");
    SettingsStore(path).WriteString("Param", "Language", "1");
    const std::string before = ReadFileText(path);
    {
        kvtest::FolderLockHolder holder(dir.File("orvane"));
        ASSERT_TRUE(holder.Holding());
        SettingsStore store(path);
        EXPECT_EQ(store.ReadString("Param", "Language"), "1");
        EXPECT_NO_THROW(store.WriteString("Param", "Language", "1"));
        EXPECT_FALSE(store.DeleteValue("Param", "Units"));
        try {
            store.WriteString("Param", "Language", "0");
            ADD_FAILURE() << "changed while another process held the lock";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot change the settings store \"" + path +
                                                 "\": another process has kept it locked for more than 5 seconds");
        }
        EXPECT_EQ(ReadFileText(path), before);
        EXPECT_TRUE(holder.Release()) << "the store waited for the lock as long as it was held";
    }
    SettingsStore(path).WriteString("Param", "Language", "0");
    EXPECT_EQ(SettingsStore(path).ReadString("Param", "Language"), "0");
}

// A lock whose holder works on (reads, writes, computes) for longer than the wait is waited for to its end
// when the caller waits while the holder works, and given up after the wait otherwise; a holder that does
// nothing (stopped, or waiting for something else) is given up after the wait either way.
TEST(FolderLock, AWaitWhileTheHolderWorksLastsAsLongAsItsWorkAndNoLongerThanItsIdleness) {
    kvtest::TempDir dir;
    const std::string folder = dir.File("logs");
    ASSERT_TRUE(ForceDirectories(folder));
    // A process that holds the lock while it computes for three seconds of its own processor time.
    const auto workingHolder = [&](int ready) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            FolderLock lock(folder, std::chrono::milliseconds(0));
            if (lock.Result() != FolderLock::State::Held) ::_exit(2);
            (void)!::write(ready, "x", 1);
            volatile std::uint64_t n = 0;
            timespec used{};
            do {
                for (int i = 0; i < 1000000; ++i) n = n + 1;
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            } while (used.tv_sec < 3);
            ::_exit(0);
        }
        return pid;
    };
    struct Case {
        const char* label;
        FolderLock::Wait rule;
        FolderLock::State expected;
    };
    for (const Case c : {Case{"while the holder works", FolderLock::Wait::WhileHolderWorks, FolderLock::State::Held},
                         Case{"fixed", FolderLock::Wait::Fixed, FolderLock::State::Busy}}) {
        SCOPED_TRACE(c.label);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = workingHolder(ready[1]);
        ASSERT_GT(holder, 0);
        char x = 0;
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        {
            FolderLock lock(folder, std::chrono::milliseconds(1000), c.rule);
            EXPECT_EQ(lock.Result(), c.expected);
            // Held: the holder let go, which it does only at its end, so its work was waited for whole.
            int status = 0;
            if (c.expected == FolderLock::State::Busy)
                EXPECT_EQ(::waitpid(holder, &status, WNOHANG), 0) << "the holder ended within the wait";
        }
        int status = 0;
        ::waitpid(holder, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // An idle holder (util-linux's flock(1), waiting for its input), and a stopped one.
    {
        kvtest::FolderLockHolder idle(folder, 30);
        ASSERT_TRUE(idle.Holding());
        FolderLock lock(folder, std::chrono::milliseconds(1000), FolderLock::Wait::WhileHolderWorks);
        EXPECT_EQ(lock.Result(), FolderLock::State::Busy);
        EXPECT_TRUE(idle.Release()) << "the wait lasted as long as the idle holder";
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t stopped = workingHolder(ready[1]);
    ASSERT_GT(stopped, 0);
    char x = 0;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ::kill(stopped, SIGSTOP);
    {
        FolderLock lock(folder, std::chrono::milliseconds(1000), FolderLock::Wait::WhileHolderWorks);
        EXPECT_EQ(lock.Result(), FolderLock::State::Busy);
    }
    ::kill(stopped, SIGKILL);
    int status = 0;
    ::waitpid(stopped, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// The store's folders are private to its user, so that no other user can open one and hold its lock: the
// folders it makes, whatever the umask, and its own folder left open to others by an earlier version. A
// store file in a folder others may write (a shared folder such as /tmp) leaves that folder as it was:
// making /tmp private would lock every other user out of it.
TEST(SettingsStore, TheStoresFoldersArePrivate) {
    kvtest::TempDir dir;
    const mode_t previous = ::umask(022);
    ASSERT_EQ(::mkdir(dir.File("open").c_str(), 0755), 0);
    const std::pair<const char*, mode_t> shared[] = {{"sticky", 01777}, {"team", 0775}, {"everybody", 0777}};
    for (const auto& [folder, mode] : shared) {
        ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.File(folder).c_str(), mode), 0);
    }
    SettingsStore(dir.File("made/deeper/registry.ini")).WriteString("Param", "Units", "1");
    SettingsStore(dir.File("open/registry.ini")).WriteString("Param", "Units", "1");
    for (const auto& [folder, mode] : shared)
        SettingsStore(dir.File(std::string(folder) + "/registry.ini")).WriteString("Param", "Units", "1");
    ::umask(previous);
    struct stat st {};
    for (const char* folder : {"made", "made/deeper", "open"}) {
        ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    for (const auto& [folder, mode] : shared) {
        ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, mode) << folder;
    }
}

// The store's own folder left open by an older version is made private at any use of the store, a read or
// the write of a value it holds (neither takes the lock), and also while another process holds its lock;
// the sticky bit of a folder no other user may write changes nothing of that. A folder other users may
// write keeps its mode, whichever use it sees.
TEST(SettingsStore, ItsOwnFolderIsMadePrivateAtEveryUseWhoeverHoldsTheLock) {
    kvtest::TempDir dir;
    struct Case {
        const char* what;
        mode_t mode;
        bool lockedElsewhere;
        mode_t expected;
    } cases[] = {
        {"0755, another process holds the lock", 0755, true, 0700},
        {"1755, not writable by others", 01755, false, 0700},
        {"1755, another process holds the lock", 01755, true, 0700},
        {"0750", 0750, false, 0700},
        {"1777, others may write", 01777, false, 01777},
        {"0775, the group may write", 0775, true, 0775},
        {"0757, others may write", 0757, false, 0757},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.File("store-" + std::to_string(n++));
        const std::string path = folder + "/registry.ini";
        SettingsStore(path).WriteString("Param", "Units", "1");
        using Use = std::function<void(SettingsStore&)>;
        for (const auto& [name, use] : {std::pair<const char*, Use>{"a read", [](SettingsStore& s) { (void)s.ReadString("Param", "Units"); }},
                                        std::pair<const char*, Use>{"the same value written", [](SettingsStore& s) { s.WriteString("Param", "Units", "1"); }}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
            std::optional<kvtest::FolderLockHolder> holder;
            if (c.lockedElsewhere) {
                holder.emplace(folder);
                ASSERT_TRUE(holder->Holding());
            }
            SettingsStore store(path);
            use(store);
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.expected);
            EXPECT_EQ(store.ReadString("Param", "Units"), "1");
            if (holder) EXPECT_TRUE(holder->Release());
        }
    }
}

// The programs store their language and units at every start: the value a name already holds is not
// written again (a save replaces the file, another inode, and syncs it), while another text or another
// type of the same text is.
TEST(SettingsStore, TheSameValueAgainLeavesTheFileAsItIs) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    SettingsStore store(path);
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    store.WriteString("Param", "Language", "1");
    const ino_t first = inode();
    store.WriteString("param", "language", "1");
    SettingsStore(path).WriteString("Param", "Language", "1");
    EXPECT_EQ(inode(), first);
    store.WriteInteger("Param", "Language", 1);  // the same text as another type
    const ino_t second = inode();
    EXPECT_NE(second, first);
    EXPECT_EQ(SettingsStore(path).ReadInteger("Param", "Language"), 1);
    store.WriteInteger("Param", "Language", 1);
    EXPECT_EQ(inode(), second);
    store.WriteInteger("Param", "Language", 0);
    EXPECT_NE(inode(), second);
    EXPECT_EQ(SettingsStore(path).ReadInteger("Param", "Language"), 0);
}

TEST(SettingsStore, TypedValuesUnderCaseInsensitiveKeys) {
    SettingsStore store;
    const std::string key = "Software\\Orvane\\Morvel\\Param";
    EXPECT_FALSE(store.KeyExists(key));
    EXPECT_FALSE(store.ReadString(key, "Language").has_value());
    store.WriteString(key, "Language", "1");
    store.WriteInteger(key, "Count", -3);
    store.WriteString(key, "Odd", "a=b\\c\r\nd");
    // An entry that would read as a key's line ("[Bracket=s:x]") stays an entry of its key.
    store.WriteString(key, "[Bracket", "x]");
    store.WriteString(key, "After", "2");
    SettingsStore again;  // another instance reads the same file
    EXPECT_EQ(again.ReadString(key, "[Bracket"), "x]");
    EXPECT_EQ(again.ReadString(key, "After"), "2");
    EXPECT_FALSE(again.KeyExists("Bracket=s:x"));
    EXPECT_EQ(again.ReadString("software\\orvane\\morvel\\param", "language"), "1");
    EXPECT_EQ(again.ReadInteger(key, "Count"), -3);
    EXPECT_EQ(again.ReadString(key, "Odd"), "a=b\\c\r\nd");
    EXPECT_THROW(again.ReadInteger(key, "Language"), ERegistryException);
    EXPECT_THROW(again.ReadString(key, "Count"), ERegistryException);
    store.WriteString(key, "Language", "0");
    EXPECT_EQ(again.ReadString(key, "Language"), "0");
    EXPECT_TRUE(again.DeleteValue(key, "Count"));
    EXPECT_FALSE(again.ValueExists(key, "Count"));
    // The store lives in the per-user configuration folder.
    EXPECT_EQ(store.Path().rfind(std::getenv("XDG_CONFIG_HOME"), 0), 0u);
}

// Without an absolute configuration folder (neither HOME nor XDG_CONFIG_HOME set, or only relative ones,
// which the XDG rules ignore) there is no store: one relative to the current folder would read whatever
// anybody who may write that folder left there (a program started from a shared folder by a scheduler or
// with an empty environment). Reads find nothing, writes are refused, and nothing is read or made there.
TEST(SettingsStore, NoStoreWithoutAnAbsoluteConfigurationFolder) {
    kvtest::TempDir dir;
    const std::string key = "Software\\Orvane\\Morvel\\Param";
    const std::string planted = "[Software\\\\Orvane\\\\Morvel\\\\Param]\nLanguage=s:planted\n";
    const char* plantedFiles[] = {"orvane/registry.ini", "cfg/orvane/registry.ini", "home/.config/orvane/registry.ini"};
    for (const std::string file : plantedFiles) {
        ASSERT_TRUE(ForceDirectories(ExtractFilePath(dir.File(file))));
        WriteFileText(dir.File(file), planted);
    }
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
    } inFolder(dir.Path());
    struct Case {
        const char* label;
        const char *home, *config;
    } cases[] = {{"neither", nullptr, nullptr},
                 {"both empty", "", ""},
                 {"a relative XDG_CONFIG_HOME", nullptr, "cfg"},
                 {"a relative HOME", "home", nullptr},
                 {"both relative", "home", "cfg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kvtest::ScopedEnv env({{"HOME", c.home}, {"XDG_CONFIG_HOME", c.config}, {"XDG_DATA_HOME", nullptr}});
        EXPECT_EQ(UserConfigFolder(), "");
        EXPECT_EQ(CommonAppDataFolder(), "");
        EXPECT_EQ(SettingsStore::DefaultPath(), "");
        SettingsStore store;
        EXPECT_FALSE(store.KeyExists(key));
        EXPECT_FALSE(store.ReadString(key, "Language").has_value());
        try {
            store.WriteString(key, "Language", "1");
            ADD_FAILURE() << "a store without a folder was written";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("no settings store"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(store.DeleteValue(key, "Language"));
    }
    for (const std::string file : plantedFiles) EXPECT_EQ(ReadFileText(dir.File(file)), planted) << file;
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"orvane", "cfg", "home"}));
    // An absolute HOME gives the store below it.
    kvtest::ScopedEnv env({{"HOME", dir.File("home").c_str()}, {"XDG_CONFIG_HOME", "cfg"}});
    EXPECT_EQ(SettingsStore::DefaultPath(), dir.File("home/.config/orvane/registry.ini"));
    EXPECT_EQ(SettingsStore().ReadString(key, "Language"), "planted");
}

// A write that would take the store past its bound is refused as other failed writes are, and the file
// stays as it was, readable; a write that reaches the bound exactly is made.
TEST(SettingsStore, AWritePastTheBoundIsRefusedAndTheFileStaysReadable) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    std::string text = "[Big]\n";
    for (int i = 0; text.size() < SettingsStore::kMaxFileBytes - 100; ++i)
        text += "v" + std::to_string(i) + "=s:" + std::string(40, 'x') + "\n";
    // "w=s:" + 15 characters + "\n" end the file at the bound exactly.
    text += "pad=s:" + std::string(SettingsStore::kMaxFileBytes - 20 - text.size() - 7, 'p') + "\n";
    ASSERT_EQ(text.size(), SettingsStore::kMaxFileBytes - 20);
    WriteFileText(path, text);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    SettingsStore store(path);
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { store.WriteString("Big", "w", std::string(16, 'x')); },
             [&] { store.WriteString("Other", "w", std::string(8, 'x')); },
             [&] { store.WriteString("Big", "v0", std::string(61, 'x')); }}) {
        try {
            write();
            ADD_FAILURE() << "a write past the bound was made";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("16 MiB"), std::string::npos) << e.what();
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_TRUE(ReadFileText(path) == text) << "the file changed";
    EXPECT_EQ(SettingsStore(path).ReadString("Big", "v0"), std::string(40, 'x'));
    store.WriteString("Big", "w", std::string(15, 'x'));
    EXPECT_EQ(FileSize(path), SettingsStore::kMaxFileBytes);
    store.WriteString("Big", "v0", std::string(40, 'y'));  // no longer
    EXPECT_THROW(store.WriteString("Big", "v0", std::string(41, 'y')), EInOutError);
    EXPECT_EQ(FileSize(path), SettingsStore::kMaxFileBytes);
    EXPECT_EQ(SettingsStore(path).ReadString("Big", "w"), std::string(15, 'x'));
    EXPECT_EQ(SettingsStore(path).ReadString("Big", "v0"), std::string(40, 'y'));
}

// Resident memory, in kB, of this process now ("VmRSS") or at its peak ("VmHWM").
std::int64_t StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// The most resident memory that `body` adds, in bytes, measured in a child process (whose settings stores
// are read anew); -1 when the child could not measure or `body` failed.
std::int64_t PeakMemoryOf(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::int64_t added = -1;
        // Memory the parent freed is given back, so that what the body takes counts; the peak starts again
        // from what the process holds then.
        ::malloc_trim(0);
        if (std::ofstream("/proc/self/clear_refs") << "5") {
            const std::int64_t start = StatusKb("VmRSS");
            try {
                body();
                added = (StatusKb("VmHWM") - start) * 1024;
            } catch (...) {
            }
        }
        const bool sent = ::write(fds[1], &added, sizeof added) == sizeof added;
        std::_Exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::int64_t added = -1;
    if (::read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return added;
}

// A store near its bound, of short values (the most entries for its size), is read and written in memory of
// the order of its size: the text read, and for a write the text written beside it.
TEST(SettingsStore, ALargeStoreTakesMemoryOfTheOrderOfItsSize) {
    kvtest::TempDir dir;
    const std::string path = dir.File("registry.ini");
    std::string text;
    for (int i = 0; text.size() < SettingsStore::kMaxFileBytes - 4096; ++i) {
        if (i % 1000 == 0) text += "[Key" + std::to_string(i / 1000) + "]\n";
        text += "v" + std::to_string(i % 1000) + "=i:" + std::to_string(i) + "\n";
    }
    WriteFileText(path, text);
    const auto size = static_cast<std::int64_t>(text.size());
    const std::int64_t read = PeakMemoryOf([&] {
        if (SettingsStore(path).ReadInteger("Key0", "v5") != 5) throw std::runtime_error("read wrong");
    });
    const std::int64_t written = PeakMemoryOf([&] { SettingsStore(path).WriteInteger("Key1", "v5", -1); });
    std::cout << "store of " << size << " bytes: read " << read << " bytes, write " << written << " bytes\n";
    EXPECT_GT(read, 0);
    EXPECT_GT(written, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed blocks stay resident in its quarantine and every block carries red zones,
    // so the process's peak says nothing of the store's own memory there.
    EXPECT_LT(read, 3 * size / 2);
    EXPECT_LT(written, 2 * size);
#endif
    EXPECT_EQ(SettingsStore(path).ReadInteger("Key1", "v5"), -1);
}

TEST(Folders, FollowTheXdgVariables) {
    EXPECT_EQ(CommonAppDataFolder(), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(UserConfigFolder(), std::getenv("XDG_CONFIG_HOME"));
    std::string temp = TempFolder();
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(temp.rfind(std::getenv("TMPDIR"), 0), 0u);
    EXPECT_EQ(TempFolder(), temp);
    EXPECT_TRUE(DirectoryExists(ProgramFolder()));
}

TEST(Folders, PrivateFolderIsNamedAfterTheRunningProgram) {
    const std::string name = std::filesystem::path(TempFolder()).filename().string();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(name.rfind(exe + "-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(PrivateFolderPrefix(), exe);
}

// Folders of ended processes of this program go; those of running processes, of other programs and
// names of another pattern stay.
TEST(Folders, StaleFoldersOfEndedProcessesAreRemoved) {
    const std::string base = std::getenv("TMPDIR");
    const std::string program = PrivateFolderPrefix();
    // A process that has ended and been reaped: its id names no process now.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string endedId = std::to_string(ended);
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {program + "-" + endedId + "-Ab12Cd", true},
        {program + "-999999999-xyzXYZ", true},
        {program + "-" + std::to_string(getppid()) + "-Ab12Cd", false},  // still runs
        {"otherprogram-" + endedId + "-Ab12Cd", false},
        {program + "-" + endedId + "-short", false},
        {program + "-" + endedId, false},
        {program + "-x" + endedId + "-Ab12Cd", false},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(base + "/" + c.name + "/inner");
        std::ofstream(base + "/" + c.name + "/inner/Screenshot.png") << "picture";
    }
    // A file of the pattern is not a folder of ours.
    std::ofstream(base + "/" + program + "-999999998-fileXY") << "a file";
    const std::string own = TempFolder();
    EXPECT_EQ(RemoveStaleTempFolders(), 2);
    for (const Case& c : cases) EXPECT_EQ(!std::filesystem::exists(base + "/" + c.name), c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(base + "/" + program + "-999999998-fileXY"));
    EXPECT_TRUE(std::filesystem::is_directory(own));
    for (const Case& c : cases) std::filesystem::remove_all(base + "/" + c.name);
}

// A TMPDIR that cannot take the process's private folder (it names a file, a missing folder, or a relative
// path, which would depend on the folder the program was started in) is passed over for the system's
// temporary folder, where the private folder is made as usual.
TEST(Folders, AnUnusableTmpdirFallsBackToTheSystemsFolder) {
    kvtest::TempDir dir;
    const std::string file = dir.File("a-file");
    std::ofstream(file) << "not a folder";
    RemoveTempFolder();
    for (const std::string& tmpdir : {file, dir.File("missing"), std::string("relative")}) {
        SCOPED_TRACE(tmpdir);
        kvtest::ScopedEnv env({{"TMPDIR", tmpdir.c_str()}});
        std::string temp;
        ASSERT_NO_THROW(temp = TempFolder());
        EXPECT_EQ(std::filesystem::path(temp).parent_path(), "/tmp");
        struct stat st {};
        ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        RemoveTempFolder();
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
    EXPECT_EQ(ReadFileText(file), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(Folders, SystemLanguageNameFromTheLocale) {
    kvtest::ScopedEnv env({{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", "ru_RU.UTF-8"}});
    EXPECT_EQ(SystemLanguageName(), "Русский (Россия)");
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(SystemLanguageName(), "English (United States)");
    setenv("LANG", "C", 1);
    EXPECT_EQ(SystemLanguageName(), "English (United States)");
}

TEST(ScriptedServices, RecordCallsAndRejectUnexpectedBoxes) {
    ScriptedServices services;
    services.Answer(MsgResult::No);
    EXPECT_EQ(ShowMessage("Continue?", "Confirm", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_THROW(ShowMessage("again?", "Confirm"), UnexpectedDialog);
    ASSERT_EQ(services.Boxes().size(), 2u);
    EXPECT_EQ(services.Boxes()[0].text, "Continue?");
    EXPECT_EQ(services.Boxes()[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(Shell().Open("/x/help_en.pdf"));
    ASSERT_EQ(services.Opened().size(), 1u);
    EXPECT_EQ(services.Opened()[0], "/x/help_en.pdf");
}

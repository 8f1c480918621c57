// The wire catalogue window and record editor driven headless as an engineer
// would: seeding on the first run, the buttons of catalogue mode with the
// record editor scripted, delete with a scripted Yes, export and import
// through scripted file dialogs, selection mode, both unit systems. The
// catalogue file is read back by an independent Python struct reader
// (tools/oracles/catalogue_records.py), the export is split on ";" here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/localization.h"
#include "core/shared_captions.h"
#include "core/wires.h"
#include "crossing/catalogue/wires_forms.h"
#include "crossing/app/crossing.h"
#include "kit/buttons/bitbtn.h"
#include "kit/edits/combo.h"
#include "kit/grids/aligngrid.h"
#include "kit/labels/label.h"
#include "kit/panels/panel.h"
#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "platform/gdi/colors.h"
#include "platform/win/messages.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using crossing::TFormWiresBase;
using crossing::TFormWiresEdit;

struct Wire {
    int group;
    std::string name;
    double d, area, weight, modulus, expansion;
};

std::string Text(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// Writes a record file with the independent writer.
void WriteCatalogue(const std::string& path, const std::vector<Wire>& wires) {
    std::vector<std::string> args{"write", path};
    for (const Wire& w : wires)
        args.push_back(std::to_string(w.group) + "|" + w.name + "|" + Text(w.d) + "|" + Text(w.area) + "|" +
                       Text(w.weight) + "|" + Text(w.modulus) + "|" + Text(w.expansion));
    const kvtest::ProcessResult r = kvtest::RunOracle("catalogue_records.py", args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Reads a record file with the independent reader.
std::vector<Wire> ReadCatalogue(const std::string& path) {
    const kvtest::ProcessResult r = kvtest::RunOracle("catalogue_records.py", {"read", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Wire> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string x;
        while (std::getline(fields, x, '\t')) f.push_back(x);
        EXPECT_EQ(f.size(), 7u) << line;
        if (f.size() != 7) continue;
        auto num = [&](int i) { return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(f[i]))); };
        out.push_back({std::stoi(f[0]), f[1], num(2), num(3), num(4), num(5), num(6)});
    }
    return out;
}

void ExpectWire(const Wire& actual, const Wire& expected) {
    EXPECT_EQ(actual.group, expected.group) << expected.name;
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.d, expected.d) << expected.name;
    EXPECT_EQ(actual.area, expected.area) << expected.name;
    EXPECT_EQ(actual.weight, expected.weight) << expected.name;
    EXPECT_EQ(actual.modulus, expected.modulus) << expected.name;
    EXPECT_EQ(actual.expansion, expected.expansion) << expected.name;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::vector<Wire> kSeed = {
    {1, "АС 70/11", 11.4, 79.3, 0.276, 8250, 19.2e-6},
    {1, "АС 35/6,2", 8.4, 43.1, 0.148, 8250, 19.2e-6},
    {3, "М 16", 5.1, 15.9, 0.141, 13000, 17e-6},
};

class KelvWires : public ::testing::Test {
protected:
    KelvWires() {
        core::ResetLocalization();
        core::RegisterSharedCaptions();
        core::LanguageIndex = 0;
        crossing::RegisterCrossingClasses();
        fs::create_directories(programFolder);
    }
    ~KelvWires() override {
        core::ResetLocalization();
        core::WiresCatalogue().Clear();
    }
    void Seed() { WriteCatalogue(programFolder + "base_provod.dat", kSeed); }
    TFormWiresBase* Create() {
        return ui::NewComponent<TFormWiresBase>(&ui::Application(),
                                                crossing::CatalogueFolders{dataFolder, programFolder});
    }
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int r = 0; r < form->Grid->GetRowCount(); ++r) out.push_back(form->Grid->Cells(col, r));
        return out;
    }
    // Scripts the record editor for the next modal showing: fills it, then OK.
    void ScriptEditor(const Wire& w, int groupItem) {
        h.WhenIdle([this, w, groupItem] {
            TFormWiresEdit* e = form->WiresEdit();
            e->ComboBoxGroup->SetItemIndex(groupItem);
            e->Name->SetText(w.name);
            e->Diam->SetText(plat::FloatToStr(w.d));
            e->Sech->SetText(plat::FloatToStr(w.area));
            e->PNag->SetText(plat::FloatToStr(w.weight));
            e->Modl->SetText(plat::FloatToStr(w.modulus * core::ForceFactor()));
            e->Koef->SetText(plat::FloatToStr(w.expansion));
            e->BitBtnOk->Click();
        });
    }

    kvtest::TempDir dir;
    std::string home = dir.Path();
    std::string share = dir.Path() + "/share";
    std::string config = dir.Path() + "/config";
    kvtest::ScopedEnv env{{"HOME", home.c_str()}, {"XDG_DATA_HOME", share.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}};
    std::string dataFolder = dir.Path() + "/data/Orvane/Morvel/";
    std::string programFolder = dir.Path() + "/program/";
    std::string catalogue = dataFolder + "base_provod.dat";
    ui::test::AppHarness h;
    TFormWiresBase* form = nullptr;
};

TEST_F(KelvWires, FirstRunCopiesTheSeedAndLaterRunsKeepTheCopy) {
    // The program's own folders: the family data folder below the common data folder.
    EXPECT_EQ(crossing::CatalogueFolders::System().dataFolder, share + "/Orvane/Morvel/");
    Seed();
    form = Create();
    ASSERT_TRUE(fs::exists(catalogue));
    EXPECT_EQ(ReadBytes(catalogue), ReadBytes(programFolder + "base_provod.dat"));
    EXPECT_EQ(form->CataloguePath(), catalogue);
    EXPECT_EQ(form->ChangeCount, 0);
    form->Show();
    // Loaded sorted by name, whole catalogue shown.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"АС 35/6,2", "АС 70/11", "М 16"}));
    EXPECT_EQ(form->Grid->Cells(1, 0), "8.4");
    EXPECT_EQ(form->Grid->Cells(5, 0), "0.0000192");  // the general float text
    EXPECT_TRUE(form->PanelEdit->GetVisible());
    EXPECT_FALSE(form->PanelSelect->GetVisible());
    ui::Free(form);

    // A changed seed is not looked at again: the data folder's copy is used.
    WriteCatalogue(programFolder + "base_provod.dat", {{2, "ПС 70", 11, 70, 0.6, 20000, 12e-6}});
    form = Create();
    EXPECT_EQ(core::WiresCatalogue().Count(), 3);
    EXPECT_EQ(core::WiresCatalogue().IndexOfName("ПС 70"), -1);
}

// A data folder that cannot be made, or none at all (no XDG_DATA_HOME and no HOME), does not stop the
// window: why is told in the program's language, with the folder and the system's reason, and the shipped
// catalogue is shown, read where it is. A changed catalogue is not kept: its save says why.
TEST_F(KelvWires, AnUnusableDataFolderIsReportedAndTheShippedCatalogueShown) {
    std::ofstream(dir.Path() + "/data") << "a file where a folder is needed";
    Seed();
    const std::string seedBytes = ReadBytes(programFolder + "base_provod.dat");
    const struct {
        int language;
        bool noFolder;
        std::string expected;
    } cases[] = {
        {0, false,
         "Cannot create the folder \"" + dataFolder +
             "\": Not a directory.\r\nThe catalogue shipped with the program is shown, and changes to it are kept only "
             "if the folder can be written at exit."},
        {1, false,
         "Не удаётся создать папку \"" + dataFolder +
             "\": часть пути не является папкой.\r\nПоказан каталог, поставляемый с программой; его изменения "
             "сохранятся, только если в папку можно будет записать при выходе."},
        {0, true,
         "There is no folder to keep the wire catalogue in: neither XDG_DATA_HOME nor HOME names an absolute "
         "folder.\r\nThe catalogue shipped with the program is shown, and changes to it are not kept."},
        {1, true,
         "Нет папки для каталога проводов: ни XDG_DATA_HOME, ни HOME не называют абсолютный путь.\r\nПоказан "
         "каталог, поставляемый с программой; его изменения не сохраняются."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        core::LanguageIndex = c.language;
        std::optional<kvtest::ScopedEnv> noHome;
        if (c.noFolder) noHome.emplace(std::initializer_list<std::pair<const char*, const char*>>{
            {"HOME", nullptr}, {"XDG_DATA_HOME", nullptr}});
        const crossing::CatalogueFolders folders =
            c.noFolder ? crossing::CatalogueFolders{crossing::CatalogueFolders::System().dataFolder, programFolder}
                       : crossing::CatalogueFolders{dataFolder, programFolder};
        if (c.noFolder) {
            EXPECT_EQ(folders.dataFolder, "");
        }
        form = ui::NewComponent<TFormWiresBase>(&ui::Application(), folders);
        EXPECT_EQ(form->FolderProblem(), c.expected);
        EXPECT_EQ(core::WiresCatalogue().Count(), 3);
        EXPECT_EQ(core::WiresCatalogue().GetItem(0).Name, "АС 35/6,2");
        form->ChangeCount = 1;
        EXPECT_THROW(form->SaveCatalogue(), plat::EInOutError);
        ui::Free(form);
    }
    EXPECT_EQ(ReadBytes(programFolder + "base_provod.dat"), seedBytes);
    std::ifstream data(dir.Path() + "/data");
    std::string text;
    std::getline(data, text);
    EXPECT_EQ(text, "a file where a folder is needed");
    EXPECT_FALSE(fs::exists("/Orvane"));
}

// The data folder's catalogue that cannot be read (cut, a damaged record, too large, a FIFO, a folder, an
// empty copy of the shipped catalogue, unreadable) does not stop the window: the reader's own message names
// the file and the reason, in the program's language, and the shipped catalogue is shown. The file is left
// exactly as it was, also by the save at exit: wires changed then go to a new file beside it, each save to
// a file of its own, and a box says where. A FIFO is refused at once, without waiting for a writer.
TEST_F(KelvWires, ACatalogueThatCannotBeReadIsToldAndLeftAsItIs) {
    Seed();
    const std::string seedBytes = ReadBytes(programFolder + "base_provod.dat");
    const std::vector<Wire> own = {{1, "А 50", 9, 49.5, 0.135, 6300, 23e-6},
                                   {7, "Мой провод", 3, 7, 0.05, 12000, 15e-6},
                                   {2, "ПС 25", 6.6, 24.6, 0.194, 20000, 12e-6},
                                   {3, "М 10", 4, 9.9, 0.089, 13000, 17e-6}};
    // Each kind of file: how it is made, and the reason told (%1 the file) in English and Russian.
    struct Case {
        const char* kind;
        std::function<void()> make;
        std::string english, russian;
    };
    const std::string tail =
        ".\r\nThe file is left as it is, and the catalogue shipped with the program is used until the program ends. "
        "Remove the file, and the next start copies the shipped catalogue again.";
    const std::string russianTail =
        ".\r\nФайл оставлен как есть, а до конца работы программы используется каталог, поставляемый с программой. "
        "Удалите файл, и при следующем запуске каталог будет скопирован снова.";
    std::vector<Case> cases = {
        {"cut to 188 bytes (3 records and 5 bytes)",
         [&] {
             WriteCatalogue(catalogue, own);
             fs::resize_file(catalogue, 188);
         },
         "The wire catalogue " + catalogue + " ends inside record 4 (188 bytes is not a multiple of 61)",
         "Каталог проводов " + catalogue + " кончается внутри записи 4 (188 байт не кратно 61)"},
        {"a damaged record",
         [&] {
             WriteCatalogue(catalogue, own);
             std::fstream f(catalogue, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(61 + 4);
             f.put(40);  // the name length of the second record
         },
         "The wire catalogue " + catalogue +
             ", record 2: Damaged wire record: a name of 40 characters (at most 16 are possible)",
         "Каталог проводов " + catalogue +
             ", запись 2: Повреждённая запись провода: имя из 40 символов (возможно не больше 16)"},
        {"over 16 MiB",
         [&] {
             WriteCatalogue(catalogue, own);
             fs::resize_file(catalogue, (std::uintmax_t{16} << 20) + 61);
         },
         "The file \"" + catalogue + "\" is larger than 16 MiB (16777216 bytes), the most read from it here",
         "Не удаётся открыть файл \"" + catalogue +
             "\": файл больше 16 МиБ, наибольшего размера, который из него читается"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(catalogue.c_str(), 0644), 0); },
         "Cannot open \"" + catalogue + "\": it is a FIFO, not a file",
         "Не удаётся открыть файл \"" + catalogue + "\": это FIFO, а не файл"},
        {"a folder", [&] { fs::create_directories(catalogue + "/inside"); },
         "Cannot open \"" + catalogue + "\": Is a directory", "Не удаётся открыть файл \"" + catalogue + "\": это папка"},
        {"an empty copy", [&] { std::ofstream(catalogue, std::ios::binary); },
         "The wire catalogue \"" + catalogue +
             "\" is empty, while the catalogue shipped with the program holds wires: an earlier copy of it was cut short",
         "Каталог проводов \"" + catalogue +
             "\" пуст, хотя каталог, поставляемый с программой, содержит провода: его прежнее копирование было прервано"},
    };
    if (::geteuid() != 0)  // root reads whatever the mode says
        cases.push_back({"unreadable",
                         [&] {
                             WriteCatalogue(catalogue, own);
                             fs::permissions(catalogue, fs::perms::none);
                         },
                         "Cannot open \"" + catalogue + "\": Permission denied",
                         "Не удаётся открыть файл \"" + catalogue + "\": отказано в доступе"});
    // What the file is: its type, size, time and bytes (up to 1 MiB).
    const auto state = [&] {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(catalogue, ec);
        std::string out = std::to_string(static_cast<int>(st.type()));
        if (st.type() == fs::file_type::regular) {
            out += " " + std::to_string(fs::file_size(catalogue)) + " " +
                   std::to_string(fs::last_write_time(catalogue).time_since_epoch().count());
            std::ifstream f(catalogue, std::ios::binary);
            std::string head(1 << 20, '\0');
            f.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(f.gcount()));
            out += " " + head;
        }
        if (st.type() == fs::file_type::directory) out += " " + std::to_string(std::distance(fs::directory_iterator(catalogue), {}));
        return out;
    };
    const Wire added{4, "СИП 4х16", 14, 64, 0.3, 6000, 20e-6};
    for (const Case& c : cases) {
        for (const int language : {0, 1}) {
            SCOPED_TRACE(std::string(c.kind) + (language == 0 ? ", English" : ", Russian"));
            core::LanguageIndex = language;
            fs::remove_all(dir.Path() + "/data");
            fs::create_directories(dataFolder);
            c.make();
            const std::string before = state();
            form = Create();
            EXPECT_EQ(form->CatalogueProblem(), language == 0 ? c.english + tail : c.russian + russianTail);
            EXPECT_EQ(form->FolderProblem(), "");
            // The shipped catalogue, sorted by name.
            form->Show();
            EXPECT_EQ(Column(0), (std::vector<std::string>{"АС 35/6,2", "АС 70/11", "М 16"}));
            // Nothing changed: nothing is written at exit.
            form->SaveCatalogue();
            EXPECT_EQ(state(), before);
            // A wire entered, saved twice (two sessions' ends): each to a new file beside the kept one.
            ScriptEditor(added, 3);
            form->BitBtnCreate->Click();
            for (const std::string name : {"base_provod-changed.dat", "base_provod-changed-2.dat"}) {
                const std::size_t boxes = h.Services().Boxes().size();
                h.Services().Answer(plat::MsgResult::Ok);
                form->SaveCatalogue();
                ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
                const std::string saved = dataFolder + name;
                EXPECT_EQ(h.Services().Boxes().back().text,
                          language == 0
                              ? "The wire catalogue was changed. The file \"" + catalogue +
                                    "\", which could not be read at start, is left as it is, and the changed "
                                    "catalogue is saved as \"" + saved + "\". To use it from the next start on, put it in place "
                                    "of \"" + catalogue + "\"."
                              : "Каталог проводов был изменён. Файл \"" + catalogue +
                                    "\", который не удалось прочитать при запуске, оставлен как есть, а изменённый "
                                    "каталог сохранён в файл \"" + saved + "\". Чтобы пользоваться им со "
                                    "следующего запуска, поставьте его на место \"" + catalogue + "\".");
                const std::vector<Wire> back = ReadCatalogue(saved);
                ASSERT_EQ(back.size(), 4u);
                ExpectWire(back[0], kSeed[1]);
                ExpectWire(back[1], kSeed[0]);
                ExpectWire(back[2], kSeed[2]);
                ExpectWire(back[3], added);
            }
            EXPECT_EQ(state(), before);
            ui::Free(form);
            if (::geteuid() != 0 && fs::exists(catalogue)) fs::permissions(catalogue, fs::perms::owner_all);
        }
    }
    core::LanguageIndex = 0;
    EXPECT_EQ(ReadBytes(programFolder + "base_provod.dat"), seedBytes);
}

// A disk that is full, for as long as it lives: a small file system of its own mounted on a folder (where
// the test may mount one, as root) and filled to its last block; elsewhere a file size limit on this
// process, under which writes fail as on a full disk (with EFBIG instead of ENOSPC).
class FullDisk {
public:
    explicit FullDisk(const std::string& folder) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") == 0;
        if (mounted_) {
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FullDisk() { Free(); }
    // The disk gets room again.
    void Free() {
        if (mounted_) {
            fs::remove(folder_ + "/filler");
        } else if (oldHandler_ != SIG_ERR) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            ::signal(SIGXFSZ, oldHandler_);
            oldHandler_ = SIG_ERR;
        }
    }
    void Unmount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
    // The system's reason for a write that fails.
    std::string Reason() const { return std::strerror(mounted_ ? ENOSPC : EFBIG); }

private:
    std::string folder_;
    bool mounted_ = false;
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_ERR;
};

// A full disk during the first copy of the shipped catalogue leaves no copy at all (not an empty or a cut
// one): the start says why, shows the shipped catalogue, and the next start, with room again, copies it.
TEST_F(KelvWires, AFullDiskDuringTheFirstCopyLeavesNoCopy) {
    Seed();
    const std::string small = dir.Path() + "/small";
    const std::string data = small + "/Orvane/Morvel/";
    const std::string copy = data + "base_provod.dat";
    std::string reason;
    {
        FullDisk disk(small);
        reason = disk.Reason();
        fs::create_directories(data);  // a folder takes no block of its own
        form = ui::NewComponent<TFormWiresBase>(&ui::Application(), crossing::CatalogueFolders{data, programFolder});
        disk.Free();
        const std::string problem = form->FolderProblem();
        EXPECT_EQ(problem, "Cannot write \"" + copy + "\": " + reason +
                               ".\r\nThe catalogue shipped with the program is shown, and changes to it are kept "
                               "only if the folder can be written at exit.");
        EXPECT_EQ(form->CatalogueProblem(), "");
        EXPECT_EQ(core::WiresCatalogue().Count(), 3);
        std::error_code ec;
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy, ec))) << fs::file_size(copy, ec) << " bytes left";
        EXPECT_TRUE(fs::is_empty(data)) << "no temporary file is left";
        ui::Free(form);

        // The next start, with room: the copy is made and read, nothing is told.
        core::WiresCatalogue().Clear();
        form = ui::NewComponent<TFormWiresBase>(&ui::Application(), crossing::CatalogueFolders{data, programFolder});
        EXPECT_EQ(form->FolderProblem(), "");
        EXPECT_EQ(form->CatalogueProblem(), "");
        EXPECT_EQ(ReadBytes(copy), ReadBytes(programFolder + "base_provod.dat"));
        EXPECT_EQ(core::WiresCatalogue().Count(), 3);
        ui::Free(form);
        form = nullptr;
        fs::remove_all(data);
        disk.Unmount();
    }
}

// Without a shipped catalogue an empty file is the catalogue the user keeps (the one made empty at an
// earlier start so that wires entered are kept): read as an empty catalogue, nothing told.
TEST_F(KelvWires, AnEmptyCatalogueWithNothingShippedIsAnEmptyCatalogue) {
    fs::create_directories(dataFolder);
    std::ofstream(catalogue, std::ios::binary);
    form = Create();
    EXPECT_EQ(form->CatalogueProblem(), "");
    EXPECT_EQ(form->FolderProblem(), "");
    EXPECT_EQ(core::WiresCatalogue().Count(), 0);
    const Wire w{2, "ПС 50", 9.2, 48.6, 0.417, 20000, 12e-6};
    form->Show();
    ScriptEditor(w, 1);
    form->BitBtnCreate->Click();
    form->SaveCatalogue();
    const std::vector<Wire> back = ReadCatalogue(catalogue);
    ASSERT_EQ(back.size(), 1u);
    ExpectWire(back[0], w);
    EXPECT_TRUE(h.Services().Boxes().empty());
    ui::Free(form);

    // Cut, with nothing shipped: told, and the catalogue is empty until the program ends.
    core::WiresCatalogue().Clear();
    fs::resize_file(catalogue, 60);
    form = Create();
    EXPECT_EQ(form->CatalogueProblem(), "The wire catalogue " + catalogue +
                                            " ends inside record 1 (60 bytes is not a multiple of 61).\r\nThe file is "
                                            "left as it is, and the wire catalogue is empty until the program ends.");
    EXPECT_EQ(core::WiresCatalogue().Count(), 0);
    EXPECT_EQ(fs::file_size(catalogue), 60u);
}

TEST_F(KelvWires, WiresEnteredWithNoCatalogueAnywhereAreSavedAtExit) {
    form = Create();  // no seed, no data folder
    EXPECT_TRUE(fs::is_directory(dataFolder));
    form->Show();
    EXPECT_FALSE(form->BitBtnEdit->GetEnabled());
    EXPECT_FALSE(form->BitBtnDel->GetEnabled());
    EXPECT_FALSE(form->BitBtnSelect->GetEnabled());
    const Wire w{2, "ПС 50", 9.2, 48.6, 0.417, 20000, 12e-6};
    ScriptEditor(w, 1);
    form->BitBtnCreate->Click();
    EXPECT_EQ(form->ChangeCount, 1);
    EXPECT_TRUE(form->BitBtnEdit->GetEnabled());
    form->SaveCatalogue();
    const std::vector<Wire> back = ReadCatalogue(catalogue);
    ASSERT_EQ(back.size(), 1u);
    ExpectWire(back[0], w);
}

TEST_F(KelvWires, CatalogueFlowCreateEditDeleteExportImport) {
    Seed();
    form = Create();
    form->Show();
    // Create while the whole catalogue is shown: the editor offers group 0 as "Others".
    const Wire added{5, "Новый провод длинное имя", 3.5, 7.1, 0.062, 12000, 15e-6};
    h.WhenIdle([this] { EXPECT_EQ(form->WiresEdit()->ComboBoxGroup->GetItemIndex(), 6); });
    ScriptEditor(added, 4);
    form->BitBtnCreate->Click();
    EXPECT_EQ(form->Grid->GetRow(), form->Grid->GetRowCount() - 1);
    EXPECT_EQ(form->Grid->Cells(0, form->Grid->GetRow()), "Новый провод дли");  // 16 characters kept

    // Edit the first row (АС 35/6,2): only its row is rewritten.
    form->Grid->SetRow(0);
    const Wire edited{1, "АС 35/6,2", 8.5, 43.1, 0.15, 8250, 19.2e-6};
    ScriptEditor(edited, 0);
    form->BitBtnEditClick(form->BitBtnEdit);
    EXPECT_EQ(form->Grid->Cells(1, 0), "8.5");

    // Delete "М 16" (row 2): No keeps it, Yes removes it.
    form->Grid->SetRow(2);
    h.Services().Answer(plat::MsgResult::No);
    form->BitBtnDel->Click();
    EXPECT_EQ(core::WiresCatalogue().Count(), 4);
    form->Grid->SetRow(2);
    h.Services().Answer(plat::MsgResult::Yes);
    form->BitBtnDel->Click();
    ASSERT_EQ(h.Services().Boxes().size(), 2u);
    EXPECT_EQ(h.Services().Boxes()[1].text, "Are you sure you would like to delete this wire?");
    EXPECT_EQ(core::WiresCatalogue().IndexOfName("М 16"), -1);
    EXPECT_EQ(form->Grid->GetRow(), 0);
    EXPECT_EQ(form->ChangeCount, 3);

    form->SaveCatalogue();
    std::vector<Wire> back = ReadCatalogue(catalogue);
    ASSERT_EQ(back.size(), 3u);
    ExpectWire(back[0], edited);
    ExpectWire(back[1], kSeed[0]);
    Wire cut = added;
    cut.name = "Новый провод дли";
    ExpectWire(back[2], cut);

    // Export: the text, split on ";" here, holds the three records.
    const std::string exported = dir.File("wires.txt");
    h.Services().AnswerFile(exported);
    form->BitBtnExport->Click();
    ASSERT_EQ(h.Services().FileRequests().size(), 1u);
    EXPECT_EQ(h.Services().FileRequests()[0].title, "Экспорт в текстовый файл");
    EXPECT_EQ(h.Services().FileRequests()[0].defaultExt, "txt");
    std::istringstream text(ReadBytes(exported));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string x; std::getline(s, x, ';');) f.push_back(x);
        lines.push_back(f);
    }
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].size(), 7u);
    EXPECT_EQ(lines[0][0], "\xC0\xD1 35/6,2");  // CP1251
    EXPECT_EQ(lines[1][1], "11.4");
    EXPECT_EQ(std::stod(lines[1][4]), 8250);
    EXPECT_EQ(lines[1][6], "1");
    EXPECT_EQ(form->ChangeCount, 3);  // export changes nothing

    // Import a hand-written file: the catalogue is replaced, the change count is 1.
    const std::string imported = dir.File("in.txt");
    // Names in the code page of the exchange file (CP1251): "АС 95/16", "М 25".
    std::ofstream(imported, std::ios::binary) << "\xC0\xD1 95/16;13.5;111;0.385;8250;1.92E-5;1\r\n"
                                                 "\xCC 25;6.3;24.9;0.22;13000;1.7E-5;3\r\n";
    h.Services().AnswerFile(imported);
    form->BitBtnImport->Click();
    EXPECT_EQ(form->ChangeCount, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"АС 95/16", "М 25"}));
    form->SaveCatalogue();
    back = ReadCatalogue(catalogue);
    ASSERT_EQ(back.size(), 2u);
    ExpectWire(back[1], {3, "М 25", 6.3, 24.9, 0.22, 13000, 1.7e-5});
}

TEST_F(KelvWires, SortingOnlyLeavesTheFileUntouched) {
    Seed();
    form = Create();
    form->Show();
    const auto before = fs::last_write_time(catalogue);
    const std::string bytes = ReadBytes(catalogue);
    form->Lab_2->Click();  // by area
    EXPECT_EQ(Column(0), (std::vector<std::string>{"М 16", "АС 35/6,2", "АС 70/11"}));
    form->Lab_4->Click();  // by modulus
    EXPECT_EQ(Column(0).back(), "М 16");
    EXPECT_EQ(form->ChangeCount, 0);
    form->SaveCatalogue();
    EXPECT_EQ(ReadBytes(catalogue), bytes);
    EXPECT_EQ(fs::last_write_time(catalogue), before);
}

TEST_F(KelvWires, ModulusAndUnitLabelsInBothUnitSystems) {
    struct Case {
        int units;
        const char* column;  // the modulus cell of АС 70/11
        const char* header;
        const char* unit;
    };
    for (const Case c : {Case{0, "8250", "Modulus\r\nof elasticity,\r\ndaN/mm^2", "daN/mm"},
                         Case{1, "82.5", "Modulus\r\nof elasticity,\r\nkN/mm^2", "kN/mm"}}) {
        SCOPED_TRACE(c.units);
        core::SetUnits(c.units);
        Seed();
        form = Create();
        form->Show();
        EXPECT_EQ(form->Grid->Cells(4, 1), c.column);
        EXPECT_EQ(form->Lab_4->GetCaption(), c.header);
        // The editor shows the same value and stores it back in daN/mm2.
        form->Grid->SetRow(1);
        h.WhenIdle([&] {
            TFormWiresEdit* e = form->WiresEdit();
            EXPECT_EQ(e->Modl->GetText(), c.column);
            EXPECT_EQ(e->Lab_daH_mm->GetCaption(), core::GetText(c.units ? "kN_mm" : "daN_mm"));
            // The exponent stands after the unit, not over it.
            EXPECT_EQ(e->Lab_sup2->GetLeft(), e->Lab_daH_mm->GetLeft() + e->Lab_daH_mm->GetWidth());
            e->Modl->SetText(c.units ? "83" : "8300");
            e->BitBtnOk->Click();
        });
        form->BitBtnEdit->Click();
        EXPECT_DOUBLE_EQ(core::WiresCatalogue().GetItem(1).Modulus, 8300);
        EXPECT_EQ(form->Grid->Cells(4, 1), c.units ? "83" : "8300");
        ui::Free(form);
        fs::remove(catalogue);
    }
}

TEST_F(KelvWires, EditorKeepsWhatWasTypedUntilEveryNumberConverts) {
    Seed();
    form = Create();
    form->Show();
    form->Grid->SetRow(1);
    const core::TWireRecord original = core::WiresCatalogue().GetItem(1);
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        TFormWiresEdit* e = form->WiresEdit();
        e->Name->SetText("АС 70/11 новый");
        e->Diam->SetText("11.5");
        e->Sech->SetText("7.9.3");  // does not convert
        e->BitBtnOk->Click();       // refused: the box, the dialog stays
    });
    h.WhenIdle([&] {
        TFormWiresEdit* e = form->WiresEdit();
        EXPECT_EQ(e->Name->GetText(), "АС 70/11 новый");
        EXPECT_EQ(e->Diam->GetText(), "11.5");
        e->Sech->SetText("79.4");
        e->BitBtnOk->Click();
    });
    form->BitBtnEdit->Click();
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text, core::GetText("Error_data_entry"));
    const core::TWireRecord stored = core::WiresCatalogue().GetItem(1);
    EXPECT_EQ(stored.Name, "АС 70/11 новый");
    EXPECT_EQ(stored.Diameter, 11.5);
    EXPECT_EQ(stored.Area, 79.4);
    EXPECT_EQ(form->ChangeCount, 1);

    // StoreWire called directly with a bad number raises and changes nothing.
    TFormWiresEdit* e = form->WiresEdit();
    e->ShowWire(original);
    e->Koef->SetText("x");
    core::TWireRecord record = original;
    EXPECT_THROW(e->StoreWire(record), plat::EConvertError);
    EXPECT_EQ(record, original);
}

TEST_F(KelvWires, EditorKeyFilterAndDiameterCheck) {
    form = Create();
    TFormWiresEdit* e = form->WiresEdit();
    struct Key {
        char32_t key;
        bool kept;
    };
    for (const Key k : {Key{U'7', true}, Key{U'-', true}, Key{U'.', true}, Key{8, true}, Key{U'a', false},
                        Key{U',', false}, Key{U'Ж', false}, Key{U' ', false}}) {
        char32_t key = k.key;
        e->Diam->OnKeyPress(e->Diam, key);
        EXPECT_EQ(key != 0, k.kept) << static_cast<std::uint32_t>(k.key);
    }
    // Typed into the shown dialog: the filtered characters never arrive.
    h.WhenIdle([&] {
        e->Sech->SetText("");
        e->Sech->SetFocus();
        h.Type("1a2.5x");
    });
    h.WhenIdle([&] {
        EXPECT_EQ(e->Sech->GetText(), "12.5");
        e->BitBtnCancel->Click();
    });
    e->ShowWire({});
    EXPECT_EQ(e->ShowModal(), ui::mrCancel);
    // The diameter warns on text that does not convert, not on "" or "-".
    e->Diam->SetText("");
    e->Diam->SetText("-");
    EXPECT_TRUE(h.Services().Boxes().empty());
    h.Services().Answer(plat::MsgResult::Ok);
    e->Diam->SetText("-x");
    EXPECT_EQ(h.Services().Boxes().size(), 1u);
}

TEST_F(KelvWires, EmptyGroupDuplicatesAndSelectionMode) {
    Seed();
    core::WiresCatalogue();
    form = Create();
    core::TWireRecord dup = core::WiresCatalogue().GetItem(0);  // АС 35/6,2
    dup.Diameter = 99;
    core::WiresCatalogue().Add(dup);
    form->Show();
    // Group 7 has no record: one empty row; Edit and Delete do nothing, the buttons stay enabled.
    form->ComboBoxGroup->SetItemIndex(7);
    form->ComboBoxGroupChange(form->ComboBoxGroup);
    EXPECT_EQ(form->Grid->GetRowCount(), 1);
    EXPECT_EQ(form->Grid->Cells(0, 0), "");
    EXPECT_TRUE(form->BitBtnEdit->GetEnabled());
    form->BitBtnEdit->Click();
    form->BitBtnDel->Click();  // no box, no modal
    EXPECT_EQ(form->ChangeCount, 0);
    EXPECT_EQ(form->GetSelectedWire().Name, "");
    // Group 1: the duplicate name acts on the first record.
    form->ComboBoxGroup->SetItemIndex(1);
    form->ComboBoxGroupChange(form->ComboBoxGroup);
    EXPECT_EQ(form->Grid->GetRowCount(), 3);
    form->Grid->SetRow(2);  // the duplicate's own row
    EXPECT_EQ(form->GetSelectedWire().Diameter, 8.4);
    h.Services().Answer(plat::MsgResult::Yes);
    form->BitBtnDel->Click();
    ASSERT_EQ(core::WiresCatalogue().Count(), 3);
    EXPECT_EQ(core::WiresCatalogue().GetItem(2).Diameter, 99);

    // Selection mode while the window is open in catalogue mode: shown modally; a double click selects.
    form->SelectMode = true;
    h.WhenIdle([&] {
        EXPECT_TRUE(form->PanelSelect->GetVisible());
        EXPECT_FALSE(form->PanelEdit->GetVisible());
        EXPECT_EQ(form->GroupFilter, 1);  // kept between showings
        // Group 1 now holds АС 70/11 and the remaining duplicate АС 35/6,2.
        EXPECT_EQ(Column(0), (std::vector<std::string>{"АС 70/11", "АС 35/6,2"}));
        form->Grid->SetRow(0);
        form->GridDblClick(form->Grid);
    });
    EXPECT_EQ(form->ShowModal(), ui::mrOk);
    EXPECT_EQ(form->GetSelectedWire().Name, "АС 70/11");
    h.WhenIdle([&] { form->BitBtnCancel->Click(); });
    EXPECT_EQ(form->ShowModal(), ui::mrCancel);
}

TEST_F(KelvWires, ReadOnlyGridIgnoresPasteAndCut) {
    Seed();
    form = Create();
    form->Show();
    h.Drain();
    const std::vector<std::string> names = Column(0);
    h.Services().clipboard->content["text/plain;charset=utf-8"] = std::string("X\tY\r\n", 5);
    form->Grid->SetFocus();
    h.Drain();
    h.Key(ui::win::VK_INSERT, {ui::test::ssShift});
    h.Key('V', {ui::test::ssCtrl});
    h.Key(ui::win::VK_DELETE, {ui::test::ssShift});
    h.Key('X', {ui::test::ssCtrl});
    form->Grid->Perform(ui::win::WM_PASTE, 0, 0);
    form->Grid->Perform(ui::win::WM_CUT, 0, 0);
    h.Drain();
    EXPECT_EQ(Column(0), names);
    EXPECT_EQ(form->Grid->Cells(1, 0), "8.4");
    EXPECT_EQ(core::WiresCatalogue().Count(), 3);
}

}  // namespace

namespace {

TEST_F(KelvWires, DeleteKeyAndPopupMenuWorkInSelectionMode) {
    Seed();
    form = Create();
    form->SelectMode = true;
    h.WhenIdle([&] {
        form->Grid->SetFocus();
        form->Grid->SetRow(2);  // М 16
        h.Services().Answer(plat::MsgResult::Yes);
        h.Key(ui::win::VK_DELETE);
    });
    h.WhenIdle([&] {
        EXPECT_EQ(core::WiresCatalogue().IndexOfName("М 16"), -1);
        // The popup menu's "Исправить" edits the selected record here too.
        form->Grid->SetRow(0);
        h.WhenIdle([&] {
            form->WiresEdit()->Diam->SetText("8.6");
            form->WiresEdit()->BitBtnOk->Click();
        });
        form->N2->Click();
    });
    h.WhenIdle([&] { form->BitBtnCancel->Click(); });
    EXPECT_EQ(form->ShowModal(), ui::mrCancel);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(form->N2->GetCaption(), "Исправить");
    EXPECT_EQ(core::WiresCatalogue().GetItem(0).Diameter, 8.6);
    EXPECT_EQ(form->ChangeCount, 2);
}

TEST_F(KelvWires, CaptionsInBothLanguages) {
    struct Case {
        int language;
        const char* caption;
        const char* diameter;
        const char* create;
        const char* allGroups;
        const char* editor;
    };
    form = Create();
    for (const Case c : {Case{0, "Reference catalog on wires, cables, cords", "\r\nDiameter,\r\nmm", "Create", "Reference fully",
                              "Add/Edit"},
                         Case{1, nullptr, "\r\nДиаметр,\r\nмм", nullptr, "Справочник полностью",
                              "Добавление/Изменение"}}) {
        core::LanguageIndex = c.language;
        form->Show();
        if (c.caption) {
            EXPECT_EQ(form->GetCaption(), c.caption);
        }
        EXPECT_EQ(form->GetCaption(), core::GetText("Reference_catalog_on_wires"));
        EXPECT_EQ(form->Lab_1->GetCaption(), c.diameter);
        EXPECT_EQ(form->BitBtnCreate->GetCaption(), c.create ? c.create : core::GetText("Create"));
        EXPECT_EQ(form->ComboBoxGroup->GetItems()->Strings(0), c.allGroups);
        EXPECT_EQ(form->ComboBoxGroup->GetItems()->Count(), 8);
        form->Hide();
        h.WhenIdle([&] {
            EXPECT_EQ(form->WiresEdit()->GetCaption(), c.editor);
            EXPECT_EQ(form->WiresEdit()->ComboBoxGroup->GetItems()->Count(), 7);
            form->WiresEdit()->BitBtnCancel->Click();
        });
        form->WiresEdit()->ShowWire({});
        EXPECT_EQ(form->WiresEdit()->ShowModal(), ui::mrCancel);
    }
}

}  // namespace

namespace {

// WCAG's contrast ratio of two colours (1 … 21); 4.5 is the least it asks of body text.
double Contrast(gdi::COLORREF a, gdi::COLORREF b) {
    auto luminance = [](gdi::COLORREF c) {
        auto channel = [](int v) {
            double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel((c >> 16) & 0xFF);
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(KelvWires, SelectedRowTextContrastsWithItsBackground) {
    Seed();
    form = Create();
    form->Show();
    h.Drain();
    for (int c = 0; c < form->Grid->GetColCount(); ++c) {
        const gdi::COLORREF back = gdi::ColorToRGB(form->Grid->GetSelectedCellColor(c, 1));
        const gdi::COLORREF text = gdi::ColorToRGB(form->Grid->GetSelectedFontColor(c, 1));
        EXPECT_GE(Contrast(back, text), 4.5) << "column " << c << std::hex << " text " << text << " on " << back;
    }
}

}  // namespace


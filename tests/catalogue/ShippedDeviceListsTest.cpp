/*
 * Tests the device lists that ship with the program, covering how they load on each programmer
 * model, what selecting each listed device shows, the byte form of the resource files, and how
 * they are installed into the app data folder. Installation is checked on a first start, over a
 * user's own files, on a disk that fills up, and when the descriptions folder cannot be made. The
 * fixture resets the global class table, device library, log sink and programmer model. It removes
 * the installed list files before and after each test, so every test begins as a first start.
 */
#include "catalogue/ChipPicture.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/DeviceLists.h"
#include "catalogue/DeviceSelection.h"
#include "link/ProgrammerModel.h"
#include "platform/Folders.h"
#include "platform/SafeSave.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads a file from the Qt resource tree under ":/devices/". A name that cannot be opened yields
// an empty array, which TheFilesKeepTheirForm catches through its isEmpty assertion.
QByteArray Resource(const char* name)
{
    QFile file(QString(":/devices/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ShippedDeviceListsTest : public testing::Test {
protected:
    // Rebuilds the class table before anything loads, because records are later looked up in
    // g_DeviceClassTable by their m_nClassIndex. The list files are then deleted so no copy left
    // from an earlier test is read in place of the shipped one.
    void SetUp() override
    {
        InitDeviceClassTable();
        g_DeviceLibrary.FreeAll();
        SetShippedDeviceListSource({});
        // Collects each logged line without its colour, so a test can require that a clean load
        // logs nothing at all.
        SetDeviceListLogSink([this](const std::string& text, COLORREF) { m_log.push_back(text); });
        m_folder = GetAppDataFolder();
        for (const char* name : { "devices.txt", "devicesQ8U.txt", "customdevices.txt" })
            QFile::remove(QString::fromStdString(m_folder + "/" + name));
    }
    // Restores the programmer model because the tests change the global g_nProgrammerModel, and a
    // later test would otherwise start on whichever model ran last.
    void TearDown() override
    {
        for (const char* name : { "devices.txt", "devicesQ8U.txt", "customdevices.txt" })
            QFile::remove(QString::fromStdString(m_folder + "/" + name));
        g_DeviceLibrary.FreeAll();
        SetDeviceListLogSink({});
        g_nProgrammerModel = kModelZvC;
    }

    std::string m_folder;
    std::vector<std::string> m_log;
};

} // namespace

// Loads both lists once per model, checking the records one by one and then comparing the name
// lists across all three models.
TEST_F(ShippedDeviceListsTest, BothListsLoadCleanOnEveryModel)
{
    tonrig::test::RecordingMessageBox boxes;
    std::map<int, std::vector<std::string>> namesByModel;
    for (int model : { kModelZvC, kModelZvCQ, kModelZvD }) {
        SCOPED_TRACE(model);
        g_nProgrammerModel = model;
        m_log.clear();
        LoadDeviceLists(true);
        EXPECT_EQ(boxes.Count(), 0u);
        // gtest streams the message only when the expectation fails, so front() is read only when
        // the log holds at least one line.
        EXPECT_TRUE(m_log.empty()) << m_log.front();
        std::set<int> classes;
        std::set<std::string> names;
        for (const auto& r : g_DeviceRecords) {
            classes.insert(r->m_nClassIndex);
            // set::insert returns false in .second for a name already seen, which makes a
            // duplicate device name within one model's load fail here.
            EXPECT_TRUE(names.insert(r->m_strName).second) << r->m_strName;
            namesByModel[model].push_back(r->m_strName);
            EXPECT_NE(r->m_strId, "0000") << r->m_strName;
            EXPECT_TRUE(r->m_nCategory == kCategoryEprom || r->m_nCategory == kCategoryFlash
                || r->m_nCategory == kCategoryMcu || r->m_nCategory == kCategorySerialEprom
                || r->m_nCategory == kCategorySram || r->m_nCategory == kCategoryGalCpld)
                << r->m_strName;
            // The check runs both ways: a GAL/CPLD category requires class 310 or 311, and either
            // of those classes requires that category.
            EXPECT_EQ(r->m_nCategory == kCategoryGalCpld, r->m_nClassIndex == 310 || r->m_nClassIndex == 311);
            // A PIC's description file is its name and ".dev", but for a variant that shares one.
            EXPECT_EQ(r->m_strDeviceFile, r->m_strName == "PIC16F628A(ICSP)" ? "PIC16F628A.DEV" : "-1");
            // On the ZV-D the configuration a class needs comes with it.
            const CDeviceClass& cls = g_DeviceClassTable[static_cast<std::size_t>(r->m_nClassIndex)];
            // The firmware id is compared only on the ZvD, and only for a class that defines a Q8U
            // id; other classes and models are not checked.
            if (model == kModelZvD && !cls.m_strFirmwareIdQ8U.empty()) {
                EXPECT_EQ(r->m_strFirmwareIdQ8U, cls.m_strFirmwareIdQ8U);
            }
        }
        // Refused classes must end up with no devices at all. Every other named class from 6
        // through 325 needs at least one device.
        const std::set<int> refused { 24, 28, 29, 30, 31, 90, 115, 277 };
        for (int i = 6; i <= 325; ++i) {
            if (!g_DeviceClassTable[static_cast<std::size_t>(i)].m_strName.empty() && !refused.count(i)) {
                EXPECT_TRUE(classes.count(i)) << "no device for class " << i;
            }
        }
        for (int i : refused)
            EXPECT_FALSE(classes.count(i)) << i;
        for (const char* name : { "SST27SF512", "AM27C256", "M27C256B", "AT27C256R", "PIC16F628A(ICSP)" })
            ASSERT_NE(g_DeviceLibrary.FindDevice(name), nullptr) << name;
        EXPECT_EQ(g_DeviceLibrary.FindDevice("SST27SF512")->m_nClassIndex, 176);
        EXPECT_EQ(g_DeviceLibrary.FindDevice("M27C256B")->m_nClassIndex, 130);
        EXPECT_EQ(g_DeviceLibrary.FindDevice("PIC16F628A(ICSP)")->m_strChipMode, "ICSP");
    }
    // The vectors are compared element by element, so all three models must list the same names in
    // the same order.
    EXPECT_EQ(namesByModel[kModelZvC], namesByModel[kModelZvD]);
    EXPECT_EQ(namesByModel[kModelZvC], namesByModel[kModelZvCQ]);
    EXPECT_GT(namesByModel[kModelZvC].size(), 290u);
}

// What the header pane and the selection dialog show of each listed device: its class with its
// own line laid over, as a selection makes it current.
TEST_F(ShippedDeviceListsTest, EveryListedDeviceShowsItsRealPackage)
{
    // Every load and selection in this test runs while the recorder counts message boxes, and none
    // may appear.
    tonrig::test::RecordingMessageBox boxes;
    // A package name is a package form and its pin count; a class name or a socket layout is not.
    const std::regex package("(DIP|SOIC|PLCC|TSOP|PSOP|SOP|SSOP|TQFP|TO)[0-9]+");
    // Group 1 takes the package at the start of an adapter's text. For "SOIC8 to DIP8 adapter" it
    // is "SOIC8", which must equal the device's own package. TO is left out, so an adapter text
    // beginning with TO is never counted here.
    const std::regex namedByAdapter("((DIP|SOIC|PLCC|TSOP|PSOP|SOP|SSOP|TQFP)[0-9]+)( .*)?");
    struct Expected {
        const char* package;
        const char* adapter;
    };
    // These are spot checks of exact package and adapter values. An empty adapter means the
    // selection must leave m_strAdapter empty.
    const std::map<std::string, Expected> expected {
        { "PIC12F508", { "DIP8", "" } },
        { "PIC12F509", { "DIP8", "" } },
        { "PIC18F2550", { "DIP28", "" } },
        { "PIC18F4550", { "DIP40", "" } },
        { "PIC18F97J60", { "TQFP100", "TQFP100 adapter" } },
        { "PIC18F252", { "DIP28", "" } },
        { "PIC18F452", { "DIP40", "" } },
        { "PIC18F1220", { "DIP18", "" } },
        { "PIC18F1320", { "DIP18", "" } },
        { "PIC18F2431", { "DIP28", "" } },
        { "EPM7064S", { "PLCC44", "PLCC44 adapter" } },
        { "EPM7128S", { "PLCC84", "PLCC84 adapter" } },
        { "XC9536", { "PLCC44", "PLCC44 adapter" } },
        { "XC9572", { "PLCC44", "PLCC44 adapter" } },
        { "SST25VF020", { "SOIC8", "SOIC8 to DIP8 adapter" } },
        { "SST25VF040B", { "SOIC8", "SOIC8 to DIP8 adapter" } },
        { "AT25DF041A", { "SOIC8", "SOIC8 to DIP8 adapter" } },
        { "W25Q256FV", { "SOIC16", "SOIC16 adapter" } },
        { "W25Q256FV(QUAD)", { "SOIC16", "SOIC16 adapter" } },
        { "SST39VF512", { "PLCC32", "PLCC32 to DIP32 adapter" } },
        { "SST39VF010", { "PLCC32", "PLCC32 to DIP32 adapter" } },
        { "SST39VF020", { "PLCC32", "PLCC32 to DIP32 adapter" } },
        { "SST39VF040", { "PLCC32", "PLCC32 to DIP32 adapter" } },
        { "M29F080B", { "TSOP40", "TSOP40 adapter" } },
        { "M27C800", { "DIP42", "DIP42 adapter" } },
        { "AM29LV800B", { "TSOP48", "TSOP48 adapter" } },
        { "CY14B101L", { "SOIC32", "SOIC32 adapter" } },
    };
    for (int model : { kModelZvC, kModelZvD }) {
        SCOPED_TRACE(model);
        g_nProgrammerModel = model;
        LoadDeviceLists(true);
        std::size_t checked = 0, namedPackages = 0;
        for (const DeviceSelectEntry& entry : DeviceSelectEntriesFromRecords()) {
            SCOPED_TRACE(entry.name);
            // Selecting the entry fills g_CurrentDevice from the class with the device's own line
            // laid over it. A failure ends this model's loop, because the fields read below would
            // be stale.
            ASSERT_TRUE(SelectDeviceEntry(entry));
            const std::string& shown = g_CurrentDevice.m_strPackage;
            const std::string& adapter = g_CurrentDevice.m_strAdapter;
            EXPECT_TRUE(std::regex_match(shown, package)) << shown;
            // A package the socket picture cannot show sits on an adapter (TO92 has the socket's
            // own placement).
            const int picture = chip_picture::ChooseChipPicture(
                shown, g_CurrentDevice.m_pPicConfig != nullptr, entry.classIndex, adapter);
            // When the socket picture has no drawing for the package, an adapter is required. TO92
            // is the one exception.
            if (picture == chip_picture::kNone && shown != "TO92") {
                EXPECT_FALSE(adapter.empty()) << shown;
            }
            // An adapter that names a package names the device's.
            std::smatch named;
            if (std::regex_match(adapter, named, namedByAdapter)) {
                EXPECT_EQ(named[1].str(), shown) << adapter;
                ++namedPackages;
            }
            if (const auto it = expected.find(entry.name); it != expected.end()) {
                EXPECT_EQ(shown, it->second.package);
                EXPECT_EQ(adapter, it->second.adapter);
                ++checked;
            }
        }
        // Names are unique, as the first test checks, so this equality means every expected name
        // was found in the selection list.
        EXPECT_EQ(checked, expected.size());
        // At least 61 adapters on each model must name a package that passes the check above.
        EXPECT_GT(namedPackages, 60u);
    }
    // Clears the selection globals so that no test run afterwards finds a device already current.
    g_CurrentDevice = CDeviceClass();
    g_PreviousDevice = CDeviceClass();
    EXPECT_EQ(boxes.Count(), 0u);
}

// A user's own device takes its class's package when its line names none: what the pane shows
// of it is a package too, never the class name some socket layouts go by.
TEST(DeviceClassPackages, EveryClassShowsARealPackageName)
{
    // This test has no fixture, so no list is loaded; only the class table is built and checked.
    InitDeviceClassTable();
    const std::regex package("(DIP|SOIC|PLCC|TSOP|PSOP|SOP|SSOP|TQFP|TO)[0-9]+");
    for (const CDeviceClass& cls : g_DeviceClassTable) {
        if (cls.m_strName.empty())
            continue;
        SCOPED_TRACE(cls.m_strName);
        EXPECT_TRUE(std::regex_match(chip_picture::PackageName(cls.m_strPackage), package)) << cls.m_strPackage;
    }
    // A class package given as a class-style name is mapped to a real package, here "PIC12F50X" to
    // "DIP8".
    EXPECT_EQ(chip_picture::PackageName("PIC12F50X"), "DIP8");
}

// Reads the shipped resources directly, with no install step, and checks their text form line by
// line.
TEST_F(ShippedDeviceListsTest, TheFilesKeepTheirForm)
{
    int platforms = 0;
    int plcc = 0;
    int soic = 0;
    for (const char* list : { "devices.txt", "devicesQ8U.txt" }) {
        SCOPED_TRACE(list);
        const QByteArray text = Resource(list);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.startsWith(";"));
        EXPECT_TRUE(text.endsWith("\r\n"));
        EXPECT_FALSE(text.contains("XILINX 5V DEVICES"));
        // Only two lines may contain the key: the comment that describes it and the ICSP variant's
        // line.
        EXPECT_EQ(text.count("DeviceFile="), 2); // the key's comment and the ICSP variant
        for (char c : text)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "not ASCII";
        // With equal counts of "\r\n", "\n" and "\r", every line ends in CRLF and no bare CR or LF
        // is present.
        EXPECT_EQ(text.count("\r\n"), text.count("\n"));
        EXPECT_EQ(text.count("\r\n"), text.count("\r"));
        for (const QByteArray& line : text.split('\n')) {
            // Splitting on '\n' leaves the '\r' at the end of each line; trimmed() removes it
            // along with any other surrounding blanks.
            const QByteArray l = line.trimmed();
            if (l.isEmpty() || l.startsWith(';'))
                continue;
            const int name = l.indexOf("Name=\""), id = l.indexOf(" ID=\""), cls = l.indexOf(" Class=\""),
                      category = l.indexOf(" Category=\""), mfg = l.indexOf(" MFG=\"");
            // indexOf returns -1 for a key that is missing, so a missing key fails the increasing
            // chain just as keys out of order do. Name= must also start the line.
            EXPECT_TRUE(name == 0 && name < id && id < cls && cls < category && category < mfg) << l.toStdString();
            // These counters are summed only over devices.txt, and each of the three must come to
            // exactly one line.
            if (std::string(list) == "devices.txt") {
                platforms += l.contains("Platform=");
                plcc += l.contains("PLCC32") && l.contains("Adapter=\"PLCC32 to") && l.contains("Message=\"Seat");
                soic += l.contains("SOIC8") && l.contains("Adapter=\"SOIC8 to") && l.contains("Message=\"Fit");
            }
        }
    }
    EXPECT_EQ(platforms, 1);
    EXPECT_EQ(plcc, 1);
    EXPECT_EQ(soic, 1);
    // The Q8U firmware id may appear only in the Q8U list.
    EXPECT_TRUE(Resource("devicesQ8U.txt").contains("Q8UFirmwareID=\"15021000\""));
    EXPECT_FALSE(Resource("devices.txt").contains("Q8UFirmwareID="));
}

TEST_F(ShippedDeviceListsTest, InstalledOnceAndNeverOverwritten)
{
    // The first install must copy the resource byte for byte. After the user overwrites the file,
    // a second install must leave the user's bytes as they are.
    InstallShippedDeviceLists();
    QFile main(QString::fromStdString(m_folder + "/devices.txt"));
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    EXPECT_EQ(main.readAll(), Resource("devices.txt"));
    main.close();
    ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
    main.write("; mine\r\n");
    main.close();
    InstallShippedDeviceLists();
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    EXPECT_EQ(main.readAll(), QByteArray("; mine\r\n"));
}

TEST_F(ShippedDeviceListsTest, DescriptionFilesAreInstalledWhenMissingInAnyCase)
{
    const QString devices = QString::fromStdString(m_folder + "/devices");
    // Starts from an empty folder that holds only the user's lower-case file.
    QDir(devices).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(devices));
    {
        // The user's own file, in another letter case, stays the one in use.
        QFile mine(devices + "/pic16f84a.dev");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("; mine\r\n");
    }
    InstallShippedDeviceLists();
    const QStringList shipped = QDir(":/devices/descriptions").entryList(QDir::Files);
    // The resource tree holds 18 description files, and the test for the blocked folder below
    // relies on the same count.
    EXPECT_EQ(shipped.size(), 18);
    for (const QString& name : shipped) {
        // The shipped upper-case name is not installed because a file that differs only in letter
        // case already exists.
        if (name == "PIC16F84A.dev") {
            EXPECT_FALSE(QFileInfo::exists(devices + "/" + name));
            continue;
        }
        QFile installed(devices + "/" + name);
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(installed.readAll(), Resource(("descriptions/" + name).toUtf8().constData()));
    }
    QFile mine(devices + "/pic16f84a.dev");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("; mine\r\n"));
    QDir(devices).removeRecursively();
}

// A first start on a disk that fills up: what could not be written whole is not there at all (the
// next start would take a cut list for the user's), the log says why, and the program's own lists
// stand in for the run. The next start, with room, installs every file whole.
TEST_F(ShippedDeviceListsTest, AFirstStartWithoutRoomLeavesNoCutFileAndTheNextInstallsThemWhole)
{
    // Every shipped file is limited to 16384 bytes while the lists load. Both lists are larger, as
    // the assertions below require, so writing them fails, while the description files fit and go
    // in whole.
    const QString folder = QString::fromStdString(m_folder);
    const QString devices = folder + "/devices";
    // What ships, by the path it is installed as.
    std::map<QString, QByteArray> shipped;
    for (const char* name : { "devices.txt", "devicesQ8U.txt" })
        shipped[folder + "/" + name] = Resource(name);
    for (const QString& name : QDir(":/devices/descriptions").entryList(QDir::Files))
        shipped[devices + "/" + name] = Resource(("descriptions/" + name).toUtf8().constData());
    ASSERT_GT(shipped[folder + "/devices.txt"].size(), 16384);
    ASSERT_GT(shipped[folder + "/devicesQ8U.txt"].size(), 16384);
    // Lists every entry, hidden and system ones included, sorted by name, so a temporary file left
    // behind would show up.
    const auto entries = [](const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    // Every installed file whole; nothing else new, no temporary file left behind.
    const auto expectNothingCut = [&](const QStringList& before) {
        // A file that could not be opened is skipped; a missing file is allowed here, but one
        // present with different bytes is not.
        for (const auto& [path, bytes] : shipped) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(file.readAll(), bytes) << path.toStdString();
            }
        }
        for (const QString& name : entries(folder)) {
            if (!before.contains(name)) {
                // New entries in the data folder may only be the descriptions folder,
                // customdevices.txt or a shipped list name. Anything else is a leftover.
                EXPECT_TRUE(name == "devices" || name == "customdevices.txt" || shipped.count(folder + "/" + name))
                    << name.toStdString();
            }
        }
        for (const QString& name : entries(devices))
            EXPECT_TRUE(shipped.count(devices + "/" + name)) << name.toStdString();
    };

    // Each save path is run in turn, once with named and once with unnamed temporary files,
    // starting each time from a clean folder.
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
        platform::SafeSave::UseNamedTemporaryFilesForTest(named);
        QDir(devices).removeRecursively();
        for (const char* name : { "devices.txt", "devicesQ8U.txt", "customdevices.txt" })
            QFile::remove(folder + "/" + name);
        const QStringList before = entries(folder);
        tonrig::test::RecordingMessageBox boxes;
        m_log.clear();
        {
            // The start's load, and the reload once the programmer is identified: each says once.
            const tonrig::test::ScopedFileSizeLimit limit(16384);
            // Two loads run under the limit, but each error line must still appear exactly once
            // across both.
            LoadDeviceLists(false);
            LoadDeviceLists(true);
        }
        expectNothingCut(before);
        for (const char* name : { "devices.txt", "devicesQ8U.txt" }) {
            EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name;
            const std::string line = "#ERROR# Cannot install " + m_folder + "/" + name + ": File too large";
            EXPECT_EQ(std::count(m_log.begin(), m_log.end(), line), 1) << line;
        }
        // The descriptions are small enough to go in whole.
        EXPECT_EQ(entries(devices).size(), shipped.size() - 2);
        EXPECT_EQ(
            std::count(m_log.begin(), m_log.end(), "devices.txt is not installed; the program's own list is used."), 1);
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Boxes()[0].text;
        // Even with neither list installed, the records come from the program's own list.
        EXPECT_GT(g_DeviceRecords.size(), 290u) << "the program's own list stands in";

        m_log.clear();
        // Without the limit, a single reload installs every missing file whole and logs nothing.
        LoadDeviceLists(true);
        expectNothingCut(before);
        for (const auto& [path, bytes] : shipped)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(m_log.empty()) << m_log.front();
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_GT(g_DeviceRecords.size(), 290u);
    }
    // Puts the temporary-file mode back to unnamed so later tests do not inherit the named mode
    // from the loop's last pass.
    platform::SafeSave::UseNamedTemporaryFilesForTest(false);
    QDir(devices).removeRecursively();
}

// The folder of the description files cannot be made (a file of its name is there, or the data
// folder takes no folder): one red line names it with the system's reason, at the start's load and
// not again at the reload once the programmer is identified; what stands there is left as it is.
TEST_F(ShippedDeviceListsTest, ADescriptionsFolderThatCannotBeMadeIsSaidOnceWithItsReason)
{
    const QString folder = QString::fromStdString(m_folder);
    const QString devices = folder + "/devices";
    struct Line {
        std::string text;
        COLORREF colour;
    };
    // Replaces the fixture's sink so each line's colour is also recorded. Every distinct line may
    // be logged only once across both loads, the error line exactly once and in RGB(192, 0, 0).
    const auto start = [&](const std::string& reason) {
        std::vector<Line> lines;
        SetDeviceListLogSink([&lines](const std::string& text, COLORREF colour) { lines.push_back({ text, colour }); });
        tonrig::test::RecordingMessageBox boxes;
        LoadDeviceLists(false);
        LoadDeviceLists(true);
        const std::string line = "#ERROR# Cannot create " + devices.toStdString() + ": " + reason;
        std::map<std::string, int> said;
        for (const Line& l : lines)
            ++said[l.text];
        EXPECT_EQ(said[line], 1);
        for (const auto& [text, times] : said)
            EXPECT_EQ(times, 1) << text;
        for (const Line& l : lines) {
            if (l.text == line) {
                EXPECT_EQ(l.colour, RGB(192, 0, 0));
            }
        }
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_GT(g_DeviceRecords.size(), 290u);
    };

    QDir(devices).removeRecursively();
    // A plain file named "devices" stands where the folder should be, so creating the folder fails
    // with the system's "Not a directory".
    tonrig::test::WriteFileText(devices.toStdString(), "the person's own file\n");
    start("Not a directory");
    // The blocking file must keep its exact contents after both loads.
    EXPECT_EQ(tonrig::test::FileSnapshot(devices.toStdString()), "the person's own file\n");
    // Once the file is gone, the next load installs the descriptions.
    QFile::remove(devices);
    LoadDeviceLists(true);
    EXPECT_EQ(QDir(devices).entryList(QDir::Files).size(), 18);
    QDir(devices).removeRecursively();

    // A data folder that takes no new folder stops every user but root: a child that is none.
    EXPECT_EXIT(
        {
            const tonrig::test::UnprivilegedChild child({ tonrig::test::IsolatedEnvironment::Root() });
            EXPECT_TRUE(QFile::setPermissions(folder,
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                    | QFile::ExeOther));
            start("Permission denied");
            EXPECT_FALSE(QFileInfo::exists(devices));
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
    // EXPECT_EXIT runs its block in a child process, but the permission change it made stays on
    // disk. Owner write is given back here so the folder and its files can be removed afterwards.
    QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);
    QDir(devices).removeRecursively();
}

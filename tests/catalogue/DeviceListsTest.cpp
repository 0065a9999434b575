/*
 * These tests drive the device catalogue's list loading through global state: g_DeviceLibrary,
 * g_DeviceRecords, g_nProgrammerModel, the shipped-list source and the log sink. The fixture
 * points both hooks at the test. It also empties the library and deletes the three list files in
 * the app-data folder before and after each test, so every fixture test starts with no files and
 * an empty catalogue. Each test writes list bytes to disk and calls LoadDeviceLists or
 * LoadDeviceList. It then checks the loaded names, the log lines gathered in m_log and the boxes
 * recorded by RecordingMessageBox. One free test checks ResolveFileCaseInsensitive in a temporary
 * directory.
 */
#include "catalogue/DeviceLists.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceLibrary.h"
#include "link/ProgrammerModel.h"
#include "platform/Folders.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingMessageBox.h"
#include "support/TextEncodings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using tonrig::test::RecordingMessageBox;

namespace {

// One call to the log sink set in SetUp, with the text and colour it was given.
struct LogLine {
    std::string text;
    COLORREF colour;
};

class DeviceListsTest : public testing::Test {
protected:
    // The class table is set up before any list is read, because each line's Class is looked up in
    // it; an unknown class is a parse error in the tests below.
    void SetUp() override
    {
        InitDeviceClassTable();
        g_DeviceLibrary.FreeAll();
        g_nProgrammerModel = kModelZvC;
        // By default the source yields no lists, so nothing is installed unless a test sets a
        // source of its own.
        SetShippedDeviceListSource([] { return std::vector<ShippedDeviceList> {}; });
        // The sink captures this; TearDown clears it so that no later load writes into a destroyed
        // fixture.
        SetDeviceListLogSink([this](const std::string& text, COLORREF colour) { m_log.push_back({ text, colour }); });
        // m_folder must be set before RemoveLists, which builds every path from it.
        m_folder = GetAppDataFolder();
        // Lists left behind by an earlier test or run are deleted, so each test starts from
        // missing files.
        RemoveLists();
    }
    void TearDown() override
    {
        // TearDown undoes SetUp, and resets the model because some tests switch it to kModelZvD or
        // kModelZvCQ.
        RemoveLists();
        g_DeviceLibrary.FreeAll();
        SetDeviceListLogSink({});
        SetShippedDeviceListSource({});
        g_nProgrammerModel = kModelZvC;
    }

    void RemoveLists()
    {
        for (const char* name : { "devices.txt", "devicesQ8U.txt", "customdevices.txt" }) {
            const QString path = QString::fromStdString(m_folder + "/" + name);
            // One test leaves customdevices.txt write-only, so read and write are given back
            // before the removal.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(path);
            // Some tests put a directory where a list file belongs, and this removes it; a plain
            // file has already been removed by then.
            QDir(path).removeRecursively();
        }
    }

    std::string Path(const char* name) const { return m_folder + "/" + name; }

    // Truncate makes a shorter write replace the old bytes fully. A failed ASSERT here ends only
    // this helper, not the calling test.
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(QString::fromStdString(Path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Reads g_DeviceRecords in its stored order, which the tests compare against the order in
    // which the lines were loaded.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& r : g_DeviceRecords)
            names.push_back(r->m_strName);
        return names;
    }

    // rfind with a start of 0 only matches at index 0, so only lines that begin with the tag are
    // counted.
    int ErrorLines() const
    {
        int n = 0;
        for (const LogLine& l : m_log)
            n += l.text.rfind("#ERROR#", 0) == 0;
        return n;
    }

    std::string m_folder;
    std::vector<LogLine> m_log;
};

// A comment line, an indented device line and CRLF endings, so every test that uses it also checks
// that comments and leading spaces are skipped.
const QByteArray kTwoDevices
    = "; comment\r\n"
      "Name=\"AM27C256\" ID=\"0110\" Class=\"27C256\" Category=\"EPROM\" MFG=\"AMD\"\r\n"
      "  Name=\"AT24C16\" ID=\"XXXX\" Class=\"24C16\" Category=\"SERIAL_EPROM\" MFG=\"ATMEL\"\r\n";

} // namespace

TEST_F(DeviceListsTest, MissingMainListGivesOneBoxAndTheCustomListIsStillHandled)
{
    RecordingMessageBox boxes;
    // With no devices.txt, LoadDeviceList returns false and shows one box that gives the file name
    // and then its full path.
    EXPECT_FALSE(g_DeviceLibrary.LoadDeviceList(Path("devices.txt")));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "file open error: devices.txt .. " + Path("devices.txt"));
    EXPECT_EQ(boxes.Boxes()[0].caption, platform::kAppTitle);
    boxes.Clear();

    // The missing main list gives one box again, and a missing customdevices.txt is created empty.
    LoadDeviceLists(false);
    EXPECT_EQ(boxes.Count(), 1u);
    QFile custom(QString::fromStdString(Path("customdevices.txt")));
    ASSERT_TRUE(custom.exists());
    EXPECT_EQ(custom.size(), 0);

    Write("customdevices.txt", kTwoDevices);
    // The reload reads the user's list even though the main list is still missing, and the two
    // devices load without error lines.
    LoadDeviceLists(true);
    EXPECT_EQ(boxes.Count(), 2u); // the missing main list, again at the reload
    EXPECT_EQ(Names(), (std::vector<std::string> { "AM27C256", "AT24C16" }));
    EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(DeviceListsTest, AnUnreadableCustomListIsLeftAlone)
{
    RecordingMessageBox boxes;
    Write("devices.txt", kTwoDevices);
    // A directory named customdevices.txt cannot be read as a file. That gives one error line and
    // no box, and the directory is left as it is.
    QDir().mkpath(QString::fromStdString(Path("customdevices.txt")));
    LoadDeviceLists(false);
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_EQ(ErrorLines(), 1);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("customdevices.txt"))).isDir());

    // Root ignores file permissions, so the write-only case can only fail to read for other users.
    if (geteuid() != 0) {
        QDir(QString::fromStdString(Path("customdevices.txt"))).removeRecursively();
        Write("customdevices.txt", kTwoDevices);
        // The file is write-only, so reading fails. After permissions are restored its size shows
        // the loader did not truncate or rewrite it.
        QFile::setPermissions(QString::fromStdString(Path("customdevices.txt")), QFile::WriteOwner);
        m_log.clear();
        LoadDeviceLists(true);
        EXPECT_EQ(ErrorLines(), 1);
        QFile::setPermissions(QString::fromStdString(Path("customdevices.txt")), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(QFileInfo(QString::fromStdString(Path("customdevices.txt"))).size(), kTwoDevices.size());
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// Each bad line names an unknown class. Only the first three get their own box, a fourth box
// closes the series, and all ten lines are logged as errors.
TEST_F(DeviceListsTest, TenBadLinesGiveThreeBoxesAClosingBoxAndTenLogLines)
{
    QByteArray text = kTwoDevices;
    for (int i = 0; i < 10; ++i)
        text += "Name=\"BAD" + QByteArray::number(i) + "%s%n\" ID=\"1\" Class=\"NOSUCH\"\r\n";
    // This last line has no line end and must still be loaded.
    text += "Name=\"LAST\" ID=\"1\" Class=\"27C512\"";
    Write("devices.txt", text);
    RecordingMessageBox boxes;
    EXPECT_TRUE(g_DeviceLibrary.LoadDeviceList(Path("devices.txt")));
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "The Class NOSUCH is not found. \r\nParse \"Devices.txt\" error on device BAD0%S%N.");
    EXPECT_EQ(shown[0].caption, "Parse Error");
    EXPECT_EQ(shown[3].text, "More lines of devices.txt have errors; see the message log.");
    EXPECT_EQ(shown[3].caption, "Parse Error");
    ASSERT_EQ(ErrorLines(), 10);
    EXPECT_EQ(m_log[0].text, "#ERROR# Line syntax error: \"Name=\"BAD0%s%n\" ID=\"1\" Class=\"NOSUCH\"\"");
    EXPECT_EQ(m_log[0].colour, 0u);
    EXPECT_EQ(Names(), (std::vector<std::string> { "AM27C256", "AT24C16", "LAST" }));
}

TEST_F(DeviceListsTest, LineEndingsAndEncodings)
{
    // The MFG value holds a two-byte UTF-8 sequence, which latin1 below turns into a single byte;
    // every input must still store the same UTF-8 bytes.
    const QByteArray plain
        = "Name=\"A\" ID=\"1\" Class=\"27C256\" MFG=\"M\xC2\xB5\"\nName=\"B\" ID=\"2\" Class=\"27C512\"";
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    QByteArray cr = plain;
    cr.replace("\n", "\r");
    QByteArray latin1 = plain;
    latin1.replace("\xC2\xB5", "\xB5");
    // Its first kilobyte Chinese comments, whose characters hold no NUL in UTF-16, or one ahead (U+4E00).
    QByteArray chinese;
    for (int i = 0; i < 30; ++i)
        chinese += "; \xE5\x99\xA8\xE4\xBB\xB6\xE5\x88\x97\xE8\xA1\xA8\xEF\xBC\x9A\xE4\xB8\x80\xE5\x8F\xB0"
                   "\xE7\xBC\x96\xE7\xA8\x8B\xE5\x99\xA8\xE6\x94\xAF\xE6\x8C\x81\xE7\x9A\x84\xE8\x8A\xAF"
                   "\xE7\x89\x87\xE5\x9E\x8B\xE5\x8F\xB7\xE3\x80\x82\r\n";
    chinese += crlf;
    // Trailing LF, a trailing blank CRLF line, CR-only endings and single-byte text come first;
    // then each encoding in kTextEncodings is applied to three texts.
    std::vector<QByteArray> inputs = { plain, plain + "\n", crlf + "\r\n", cr, latin1 };
    for (tonrig::test::TextEncoding encoding : tonrig::test::kTextEncodings)
        for (const QByteArray& text : { plain, crlf, chinese })
            inputs.push_back(tonrig::test::Encode(text.toStdString(), encoding));
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        // The catalogue is emptied before each input, so names from the previous input cannot pile
        // up.
        g_DeviceLibrary.FreeAll();
        Write("devices.txt", input);
        EXPECT_TRUE(g_DeviceLibrary.LoadDeviceList(Path("devices.txt")));
        ASSERT_EQ(Names(), (std::vector<std::string> { "A", "B" }));
        EXPECT_EQ(g_DeviceRecords[0]->m_strManufacturer, "M\xC2\xB5");
    }
}

TEST_F(DeviceListsTest, DuplicatesLoadOrderAndLookup)
{
    // AM27C256 appears twice in devices.txt, and the user's list repeats AT24C16; each later copy
    // is dropped with one warning, which gives two warnings.
    Write("devices.txt", kTwoDevices + "Name=\"AM27C256\" ID=\"9\" Class=\"27C512\"\r\n");
    Write("customdevices.txt", "Name=\"MINE\" ID=\"1\" Class=\"24C02\"\nName=\"AT24C16\" ID=\"9\" Class=\"24C04\"\n");
    RecordingMessageBox boxes;
    LoadDeviceLists(false);
    // Main-list devices come first in file order, then the user's new ones.
    const std::vector<std::string> order { "AM27C256", "AT24C16", "MINE" };
    EXPECT_EQ(Names(), order);
    int warnings = 0;
    for (const LogLine& l : m_log)
        warnings += l.text.rfind("#WARNING# Duplicate device name \"", 0) == 0;
    EXPECT_EQ(warnings, 2);
    ASSERT_NE(g_DeviceLibrary.FindDevice("AM27C256"), nullptr);
    // Lookup gives the first entry, so the ID comes from the first AM27C256 line, not the later
    // "9".
    EXPECT_EQ(g_DeviceLibrary.FindDevice("AM27C256")->m_strId, "0110");
    // This class index comes from the devices.txt line (class 24C16), not from the user's
    // duplicate with 24C04.
    EXPECT_EQ(g_DeviceLibrary.FindDevice("AT24C16")->m_nClassIndex, 48);
    // Lookup is case-sensitive.
    EXPECT_EQ(g_DeviceLibrary.FindDevice("am27c256"), nullptr);
    EXPECT_EQ(g_DeviceLibrary.FindDevice("NONE"), nullptr);

    // A reload replaces the catalogue rather than adding to it, so the order is unchanged and
    // nothing is doubled.
    LoadDeviceLists(true);
    EXPECT_EQ(Names(), order);
    g_DeviceLibrary.FreeAll();
    EXPECT_TRUE(g_DeviceRecords.empty());
    EXPECT_EQ(g_DeviceLibrary.FindDevice("MINE"), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DeviceListsTest, TheZvDReadsItsOwnList)
{
    Write("devices.txt", kTwoDevices);
    Write("devicesQ8U.txt", "Name=\"Q\" ID=\"1\" Class=\"27C256\" VCC=\"3.3V\"\n");
    RecordingMessageBox boxes;
    // Under kModelZvD the loader reads devicesQ8U.txt instead of devices.txt.
    g_nProgrammerModel = kModelZvD;
    LoadDeviceLists(false);
    ASSERT_EQ(Names(), std::vector<std::string> { "Q" });
    // "3.3V" is stored as the whole number 3.
    EXPECT_EQ(g_DeviceRecords[0]->m_nVcc, 3);
    EXPECT_EQ(g_DeviceRecords[0]->m_strFirmwareId, "15013100");
    // kModelZvCQ goes back to devices.txt, and the firmware ID differs from the kModelZvD one.
    g_nProgrammerModel = kModelZvCQ;
    LoadDeviceLists(true);
    EXPECT_EQ(Names(), (std::vector<std::string> { "AM27C256", "AT24C16" }));
    EXPECT_EQ(g_DeviceRecords[0]->m_strFirmwareId, "00160514");
}

TEST_F(DeviceListsTest, OnlyLinesOverOneMebibyteAreRefused)
{
    // 600 KiB fits under the 1 MiB line limit, while the doubled value (1200 KiB) does not.
    const QByteArray longValue(600 * 1024, 'x');
    QByteArray text = "Name=\"LONG\" ID=\"1\" Class=\"27C256\" Message=\"" + longValue + "\"\n";
    text += "Name=\"HUGE\" ID=\"1\" Class=\"27C256\" Message=\"" + longValue + longValue + "\"\n";
    text += "Name=\"AFTER\" ID=\"1\" Class=\"27C256\"\n";
    Write("devices.txt", text);
    RecordingMessageBox boxes;
    // The oversized line gives one error line and no box. The line after it is still read, so the
    // reader finds the next line start.
    g_DeviceLibrary.LoadDeviceList(Path("devices.txt"));
    EXPECT_EQ(Names(), (std::vector<std::string> { "LONG", "AFTER" }));
    EXPECT_EQ(g_DeviceRecords[0]->m_strMessage.size(), longValue.size());
    EXPECT_EQ(ErrorLines(), 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DeviceListsTest, AReloadAskedForInsideABoxRunsOnceAfterTheLoad)
{
    int boxes = 0;
    int depth = 0;
    int deepest = 0;
    // The box service is replaced by one that counts nested boxes. The first box asks for two
    // reloads and only then writes devices.txt, so a reload that ran at once would still find no
    // file.
    platform::SetMessageBoxService([&](const std::string&, const std::string&, UINT) {
        ++boxes;
        deepest = std::max(deepest, ++depth);
        if (boxes == 1) {
            LoadDeviceLists(true); // as an identification would, from the box's event loop
            LoadDeviceLists(true);
            Write("devices.txt", kTwoDevices);
        }
        --depth;
        return IDOK;
    });
    LoadDeviceLists(false);
    platform::SetMessageBoxService({});
    // The two reload requests made during the box merge into one, run after the load ended, which
    // finds the file and raises no second box.
    EXPECT_EQ(boxes, 1); // the missing list; the reload found it
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Names(), (std::vector<std::string> { "AM27C256", "AT24C16" }));

    // Deferred reloads run when the last deferral ends.
    {
        // Deferrals nest: a reload asked for inside both runs only when the outer one ends.
        DeferDeviceListReloads outer;
        {
            DeferDeviceListReloads inner;
            Write("devices.txt", "Name=\"NEW\" ID=\"1\" Class=\"27C256\"\n");
            LoadDeviceLists(true);
            EXPECT_EQ(Names().size(), 2u);
        }
        EXPECT_EQ(Names().size(), 2u);
    }
    EXPECT_EQ(Names(), std::vector<std::string> { "NEW" });
}

TEST_F(DeviceListsTest, InstallingNeverOverwrites)
{
    // Both shipped lists are offered, but only devices.txt is missing.
    SetShippedDeviceListSource([] {
        return std::vector<ShippedDeviceList> { { "devices.txt", "Name=\"SHIPPED\" ID=\"1\" Class=\"27C256\"\n" },
            { "devicesQ8U.txt", "Name=\"SHIPPEDQ\" ID=\"1\" Class=\"27C256\"\n" } };
    });
    Write("devicesQ8U.txt", "Name=\"EDITED\" ID=\"1\" Class=\"27C256\"\n");
    RecordingMessageBox boxes;
    LoadDeviceLists(false);
    // The missing devices.txt is installed from the shipped text and loaded.
    EXPECT_EQ(Names(), std::vector<std::string> { "SHIPPED" });
    g_nProgrammerModel = kModelZvD;
    LoadDeviceLists(true);
    // The existing devicesQ8U.txt was not overwritten, so the edited device loads.
    EXPECT_EQ(Names(), std::vector<std::string> { "EDITED" });
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(ResolveFileCaseInsensitive, ExactFirstThenIgnoringCase)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // Two files differ only in case, and "sub" is a directory.
    for (const char* name : { "Chip.cls", "chip.CLS", "Other.dat", "sub" }) {
        if (std::string(name) == "sub") {
            QDir(dir.path()).mkdir(name);
            continue;
        }
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* name;
        const char* found;
    } cases[] = {
        { "chip.CLS", "chip.CLS" },
        { "Chip.cls", "Chip.cls" },
        { "CHIP.CLS", "Chip.cls" },
        { "other.DAT", "Other.dat" },
        { "SUB", "" },
        { "missing.cls", "" },
        { "", "" },
        { "../Other.dat", "" },
    };
    for (const auto& c : cases) {
        // An empty found means no match; otherwise the result is the matched name joined to root.
        const std::string expected = *c.found ? root + "/" + c.found : "";
        // An exact match wins over a case-insensitive one. Directories, parent paths, empty names
        // and missing names all give "".
        EXPECT_EQ(ResolveFileCaseInsensitive(root, c.name), expected) << c.name;
    }
    // A root that does not exist gives "".
    EXPECT_EQ(ResolveFileCaseInsensitive(root + "/none", "Chip.cls"), "");
}

namespace {

// The shipped list's stand-in: one device, so a test can tell it from the user's.
const QByteArray kShipped = "Name=\"SHIPPED\" ID=\"1\" Class=\"27C256\"\r\n";

// One damaged devices.txt case: its bytes, the names expected after loading and the full expected
// log.
struct DamagedList {
    const char* name;
    QByteArray bytes;
    std::vector<std::string> names; // the catalogue afterwards
    std::vector<std::string> log; // every log line, in order
};

// folder is needed because the NUL-byte notice holds the full path.
std::vector<DamagedList> DamagedLists(const std::string& folder)
{
    using tonrig::test::Encode;
    using tonrig::test::TextEncoding;
    const std::string fallback = "devices.txt holds no devices; the program's own list is used.";
    const std::string notText = "#ERROR# " + folder
        + "/devices.txt is not a text file (it is full of NUL bytes); the program's own list is used.";
    // Each byte is followed by three NUL bytes; the loader treats this as not text and falls back.
    QByteArray utf32;
    for (char c : kTwoDevices)
        utf32.append(c).append(QByteArray(3, '\0'));
    return {
        { "an empty file", "", { "SHIPPED" }, { fallback } },
        { "comments and blank lines only", "; one\r\n\r\n   \r\n/ two\r\n\t; three", { "SHIPPED" }, { fallback } },
        { "a last line cut inside its value", kTwoDevices + "Name=\"CUT\" ID=\"1\" Class=\"27C256\" CodeSize=\"3",
            { "AM27C256", "AT24C16" },
            { "#ERROR# Line syntax error: \"Name=\"CUT\" ID=\"1\" Class=\"27C256\" CodeSize=\"3\"" } },
        { "a last line cut inside a key", kTwoDevices + "Name=\"CUT\" ID=\"1\" Class=\"27C256\" Code",
            { "AM27C256", "AT24C16" },
            { "#ERROR# Line syntax error: \"Name=\"CUT\" ID=\"1\" Class=\"27C256\" Code\"" } },
        { "an unterminated value on an inner line", "Name=\"OPEN\" ID=\"1\" Class=\"27C256\" MFG=\"X\r\n" + kTwoDevices,
            { "AM27C256", "AT24C16" },
            { "#ERROR# Line syntax error: \"Name=\"OPEN\" ID=\"1\" Class=\"27C256\" MFG=\"X\"" } },
        { "three junk lines among comments",
            "; list\r\n" + kTwoDevices + "\r\njunk here\r\n" + QByteArray("\x01\x02\xFF\x00\x7F", 5)
                + "\r\n; note\r\nName=\"HALF\" ID=\"1\"\r\n",
            { "AM27C256", "AT24C16" }, { "3 lines of devices.txt are not device lines, the first at line 6." } },
        { "one junk line", kTwoDevices + "junk", { "AM27C256", "AT24C16" },
            { "1 line of devices.txt is not a device line, at line 4." } },
        { "junk only", "junk\r\nmore junk\r\n", { "SHIPPED" },
            { "2 lines of devices.txt are not device lines, the first at line 1.", fallback } },
        { "a whole last line without its line end", kTwoDevices + "Name=\"LAST\" ID=\"1\" Class=\"27C512\"",
            { "AM27C256", "AT24C16", "LAST" }, {} },
        { "UTF-16LE without a mark", Encode(kTwoDevices.toStdString(), TextEncoding::Utf16Le),
            { "AM27C256", "AT24C16" }, {} },
        { "UTF-16BE without a mark", Encode(kTwoDevices.toStdString(), TextEncoding::Utf16Be),
            { "AM27C256", "AT24C16" }, {} },
        { "nothing but NUL bytes", QByteArray(512, '\0'), { "SHIPPED" }, { notText } },
        { "NUL bytes between the characters, not UTF-16", utf32, { "SHIPPED" }, { notText } },
        { "NUL bytes before the devices", QByteArray(600, '\0') + "\r\n" + kTwoDevices, { "AM27C256", "AT24C16" },
            { "1 line of devices.txt is not a device line, at line 1." } },
        { "a NUL byte in a device line", kTwoDevices + QByteArray("Name=\"NUL\0X\" ID=\"1\" Class=\"27C256\"\r\n", 35),
            { "AM27C256", "AT24C16" },
            { "#ERROR# Line syntax error: \"Name=\"NUL<NUL>X\" ID=\"1\" Class=\"27C256\"\"" } },
    };
}

} // namespace

TEST_F(DeviceListsTest, ADamagedListSaysWhatItSkippedAndAnEmptyOneFallsBackToTheShippedList)
{
    // The same one-device text stands for both shipped lists, so a fallback shows as the single
    // name SHIPPED.
    SetShippedDeviceListSource([] {
        return std::vector<ShippedDeviceList> { { "devices.txt", kShipped }, { "devicesQ8U.txt", kShipped } };
    });
    RecordingMessageBox boxes;
    for (const DamagedList& c : DamagedLists(m_folder)) {
        SCOPED_TRACE(c.name);
        g_DeviceLibrary.FreeAll();
        Write("devices.txt", c.bytes);
        // An empty user's list each round keeps its notices out of the devices.txt log being
        // compared.
        Write("customdevices.txt", "");
        m_log.clear();
        LoadDeviceLists(false);
        EXPECT_EQ(Names(), c.names);
        // The chip-ID import reads what the catalogue read.
        EXPECT_EQ(StandInDeviceList("devices.txt"), c.names == std::vector<std::string> { "SHIPPED" } ? kShipped : "");
        std::vector<std::string> log;
        for (const LogLine& l : m_log)
            log.push_back(l.text);
        // The log must match exactly, so no extra warnings or repeats are allowed.
        EXPECT_EQ(log, c.log);
        for (const LogLine& l : m_log) {
            if (l.text.find("is not a text file") != std::string::npos) {
                // The not-text notice is logged in dark red.
                EXPECT_EQ(l.colour, RGB(192, 0, 0));
            }
        }
        QFile file(QString::fromStdString(Path("devices.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Even when the list falls back, the user's file keeps its bytes.
        EXPECT_EQ(file.readAll(), c.bytes) << "the user's file is left as it was";
    }
    EXPECT_EQ(boxes.Count(), 0u);

    // The ZV-D's list names itself.
    g_nProgrammerModel = kModelZvD;
    g_DeviceLibrary.FreeAll();
    // An empty devicesQ8U.txt gives the same notice, but naming that file.
    Write("devicesQ8U.txt", "");
    m_log.clear();
    LoadDeviceLists(false);
    EXPECT_EQ(Names(), (std::vector<std::string> { "SHIPPED" }));
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].text, "devicesQ8U.txt holds no devices; the program's own list is used.");

    // The user's list has no stand-in: it is named, and gives nothing.
    g_nProgrammerModel = kModelZvC;
    g_DeviceLibrary.FreeAll();
    Write("devices.txt", kTwoDevices);
    // A user's list of NUL bytes is logged in red and gives no devices, but it does not fall back,
    // and the main list still loads.
    Write("customdevices.txt", QByteArray(512, '\0'));
    m_log.clear();
    LoadDeviceLists(false);
    EXPECT_EQ(Names(), (std::vector<std::string> { "AM27C256", "AT24C16" }));
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].text,
        "#ERROR# " + Path("customdevices.txt")
            + " is not a text file (it is full of NUL bytes); no device is taken from it.");
    EXPECT_EQ(m_log[0].colour, RGB(192, 0, 0));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The start loads the lists, and loads them again once the programmer is identified (and at every
// replug): what is wrong with a list is said once, and said again only once the file changed.
TEST_F(DeviceListsTest, EachNoticeIsSaidOncePerStart)
{
    // Both shipped lists give the single SHIPPED device, as in the damaged-list test.
    SetShippedDeviceListSource([] {
        return std::vector<ShippedDeviceList> { { "devices.txt", kShipped }, { "devicesQ8U.txt", kShipped } };
    });
    RecordingMessageBox boxes;
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> lines; // each said once, among others said once
    };
    // Each case spoils a list before a start load and a reload. Each of its lines must appear
    // exactly once, and so must every other logged line.
    const Case cases[] = {
        { "an empty main list", [this] { Write("devices.txt", ""); },
            { "devices.txt holds no devices; the program's own list is used." } },
        { "a main list of NUL bytes", [this] { Write("devices.txt", QByteArray(512, '\0')); },
            { "#ERROR# " + Path("devices.txt")
                + " is not a text file (it is full of NUL bytes); the program's own list is used." } },
        { "a main list that cannot be installed", [] {},
            { "#ERROR# Cannot install " + Path("devices.txt") + ": File too large",
                "devices.txt is not installed; the program's own list is used." } },
        { "a folder in the place of the user's list",
            [this] {
                Write("devices.txt", kTwoDevices);
                ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("customdevices.txt"))));
            },
            { "#ERROR# Cannot read " + Path("customdevices.txt") + "; the file is left as it is" } },
        { "a user's list of NUL bytes",
            [this] {
                Write("devices.txt", kTwoDevices);
                Write("customdevices.txt", QByteArray(512, '\0'));
            },
            { "#ERROR# " + Path("customdevices.txt")
                + " is not a text file (it is full of NUL bytes); no device is taken from it." } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from no files, so a case does not see the previous one's spoiled list.
        RemoveLists();
        c.spoil();
        m_log.clear();
        {
            // The limit holds only during the two loads, so the writes done in spoil are not cut
            // short.
            const tonrig::test::ScopedFileSizeLimit limit(16);
            LoadDeviceLists(false);
            LoadDeviceLists(true);
        }
        // Counts each distinct text, so a notice said on both loads shows as 2.
        std::map<std::string, int> said;
        for (const LogLine& l : m_log)
            ++said[l.text];
        for (const std::string& line : c.lines)
            EXPECT_EQ(said[line], 1) << line;
        for (const auto& [text, times] : said)
            EXPECT_EQ(times, 1) << text;
    }

    // Changed, the file is said about again; read fine in between, too.
    RemoveLists();
    const std::string empty = "devices.txt holds no devices; the program's own list is used.";
    // Writes the bytes, reloads twice and counts the empty-list notice.
    const auto timesSaid = [this, &empty](const QByteArray& bytes) {
        Write("devices.txt", bytes);
        m_log.clear();
        LoadDeviceLists(true);
        LoadDeviceLists(true);
        int n = 0;
        for (const LogLine& l : m_log)
            n += l.text == empty;
        return n;
    };
    // The notice is said once per change of content: comment-only bytes differ from empty and are
    // said again, a good file gives none, and emptying it again is new.
    EXPECT_EQ(timesSaid(""), 1);
    EXPECT_EQ(timesSaid("; only a comment\r\n"), 1);
    EXPECT_EQ(timesSaid(kTwoDevices), 0);
    EXPECT_EQ(timesSaid(""), 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

// File Open, Combine Files To Buffer and Fill buffer with 0xFF on the real view, offscreen, with
// the file dialog, the options dialog and the boxes answered by the test.

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "buffer/BufferModel.h"
#include "buffer/IntelHex.h"
#include "buffer/OpenedFileEntry.h"
#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceClassTable.h"
#include "link/LinkLease.h"
#include "operations/OperationState.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/ScriptEditor.h"
#include "operations/ui/TonrigView.h"
#include "shell/MenuTable.h"
#include "shell/RegistryKey.h"
#include "shell/ui/StatusBar.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include "AppViewFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Menu command ids handed to Execute like the menu's own; each call must report the command as
// handled.
constexpr UINT kCombineFiles = 32970;
constexpr UINT kFillBufferFF = 32811;
// Index into g_DeviceClassTable, used only to put a device in place before Combine.
constexpr int k27C256 = 130;
// Registry key holding the last-opened settings; these tests read it and write it directly.
constexpr const char* kSettings = "Software\\Zelvo USB Programmer\\Settings";

// The ASSERT returns only from this helper: the failure is recorded, but the calling test keeps
// running.
void WriteAll(const std::string& path, const Bytes& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Byte i is first + i, wrapping at 256; Counting(4, 0xC0) gives C0 C1 C2 C3.
Bytes Counting(std::size_t size, std::uint8_t first = 0)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// A key or value that can't be read yields "", the same as a stored empty string.
std::string Setting(const char* name)
{
    CRegistryKey key;
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kSettings))
        key.ReadString(name, value);
    return value;
}

// Create makes sure the key exists before Open; neither result is checked.
void StoreSetting(const char* name, const std::string& value)
{
    CRegistryKey key;
    key.Create(HKEY_CURRENT_USER, kSettings);
    key.Open(HKEY_CURRENT_USER, kSettings);
    key.WriteString(name, value);
}

// The file names of the 100 opened-file taken ("" for a missing slot).
std::vector<std::string> Slots()
{
    std::vector<std::string> names;
    // A slot whose key can't be opened adds "", so the vector always holds kOpenedFileSlots names,
    // slot n at index n.
    for (int n = 0; n < buffer::kOpenedFileSlots; ++n) {
        CRegistryKey key;
        std::string name;
        if (key.Open(HKEY_CURRENT_USER, buffer::OpenedFileKey(n)))
            key.ReadString("FileName", name);
        names.push_back(name);
    }
    return names;
}

// What the test does in the file-options dialog; nullopt presses Cancel.
struct Options {
    int format = -2; // -2 leaves the preselection, -1 chooses none
    int readMode = 0;
    int fill = 0; // 0 Normal, 1 Fill 'FF', 2 Fill '00'
    // Read as hex: "100" places the file at 0x100 and "1E" at 0x1E in the Combine cases.
    const char* offset = "0";
};

// Both the file chooser and the options dialog are replaced by lambdas, so no modal dialog ever
// opens; they count their runs and keep the filter string and starting path the command asked for.
class FileCommands : public tonrig::test::AppViewFixture {
protected:
    void SetUp() override
    {
        AppViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        commands->SetOpenFileChooser([this](const std::string& filters, const std::string& lastPath) {
            ++chooserRuns;
            lastFilters = filters;
            lastChooserPath = lastPath;
            // An empty chosen is the file dialog's Cancel; the second member is left empty.
            return CBufferCommands::FileChoice { chosen, {} };
        });
        commands->SetOptionsRunner([this](CFileOptionsDlg& dialog) {
            ++optionsRuns;
            // No options means Cancel: the dialog is never accepted and the command must stop
            // there.
            if (!options)
                return false;
            // A format of -2 keeps whatever the dialog preselected, such as the guess from the
            // file name.
            if (options->format != -2)
                dialog.FormatList()->setCurrentIndex(options->format);
            dialog.ReadModeList()->setCurrentIndex(options->readMode);
            dialog.FillList()->setCurrentIndex(options->fill);
            dialog.OffsetEdit()->setText(options->offset);
            // Accepting before returning true leaves the dialog in the state a person's OK would.
            dialog.accept();
            return true;
        });
    }

    // File Open of `path` with the given options (nullopt: Cancel in the options dialog).
    void Open(const std::string& path, std::optional<Options> with)
    {
        chosen = path;
        options = with;
        ASSERT_TRUE(Execute(ID_FILE_OPEN));
    }

    std::string chosen; // the file dialog's answer; empty is Cancel
    // The default keeps the preselected format and loads normally at offset 0.
    std::optional<Options> options = Options {};
    int chooserRuns = 0;
    int optionsRuns = 0;
    std::string lastFilters;
    std::string lastChooserPath;
};

TEST_F(FileCommands, FileOpenLoadsWithTheChosenOptionsAndCancelChangesNothing)
{
    // 16 data bytes at 0, a gap, 16 more at 0x30: the fill shows in the gap.
    const Bytes low = Counting(16, 0x10), high = Counting(16, 0xA0);
    // One Intel HEX text serves as every case's file: 16 bytes at 0, 16 at 0x30, then the end
    // record.
    std::string hex;
    buffer::WriteIntelHexRecord(hex, 16, 0x00, 0, low.data());
    buffer::WriteIntelHexRecord(hex, 16, 0x30, 0, high.data());
    buffer::WriteIntelHexEnd(hex);
    const Bytes hexBytes(hex.begin(), hex.end());

    // Gives 16 bytes of 0x00 fill, then the 8 even-indexed bytes of high (A0, A2, ..., AE), 24
    // bytes in all.
    Bytes shaped(16, 0x00); // after the offset drops 0x10 bytes: 0x20 bytes of gap, then `high`
    for (std::size_t i = 0; i < high.size(); i += 2)
        shaped.push_back(high[i]); // "Odd Byte": the first of every pair

    // With the Normal fill, the gap from 0x10 to 0x2F reads as 0xFF, 0x40 bytes in all.
    Bytes asHex(0x40, 0xFF);
    std::copy(low.begin(), low.end(), asHex.begin());
    std::copy(high.begin(), high.end(), asHex.begin() + 0x30);

    struct Case {
        const char* name;
        const char* file; // written with the HEX text
        const char* chosen; // "" cancels the file dialog
        std::optional<Options> options;
        std::optional<Bytes> buffer; // nullopt: the buffer is left as it was
    };
    const Case cases[] = {
        // No format chosen: the name decides, in either letter case.
        { "upper-case .HEX, empty format", "A.HEX", "A.HEX", Options { -1 }, asHex },
        { "lower-case .hex, empty format", "b.hex", "b.hex", Options { -1 }, asHex },
        { "other name, empty format: binary", "c.txt", "c.txt", Options { -1 }, hexBytes },
        { "offset -10, Odd Byte, fill 00", "d.dat", "d.dat", Options { 1, 2, 2, "-10" }, shaped },
        { "Cancel in the file dialog", "e.hex", "", Options {}, std::nullopt },
        { "Cancel in the options dialog", "f.hex", "f.hex", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(c.file), hexBytes);
        // Eight 0x5A bytes mark the buffer, so a refused open can be seen to leave it alone.
        Main().assign(8, 0x5A);
        const std::string title = Title();
        const std::string typeBefore = Setting("LastOpenedFileType");
        const std::string nameBefore = Setting("LastOpenedFileName");
        const std::vector<std::string> slotsBefore = Slots();

        // An empty path is the chooser's Cancel, so the options dialog is never reached.
        Open(*c.chosen ? Path(c.chosen) : std::string(), c.options);
        if (!c.buffer) {
            EXPECT_EQ(Main(), Bytes(8, 0x5A));
            EXPECT_EQ(Title(), title);
            EXPECT_EQ(Setting("LastOpenedFileType"), typeBefore);
            EXPECT_EQ(Setting("LastOpenedFileName"), nameBefore);
            EXPECT_EQ(Slots(), slotsBefore);
            continue;
        }
        EXPECT_EQ(Main(), *c.buffer);
        const std::string path = Path(c.chosen);
        EXPECT_EQ(Title(), "Zelvo USB Programmer - " + path);
        EXPECT_EQ(view->m_strFileName, path);
        EXPECT_EQ(view->Buffers().m_strLoadedFileName, path);
        EXPECT_EQ(Setting("LastOpenedFileName"), path);
        EXPECT_EQ(Setting("LastOpenedFileType"), QFileInfo(QString::fromStdString(path)).suffix().toStdString());
        EXPECT_EQ(commands->Tabs()->currentIndex(), CBufferCommands::kBufferTab);
        EXPECT_EQ(g_pStatusBar->GetPaneText(1), buffer::ChecksumText(Main()));
        // The chooser starts at the name the previous case stored, or at whatever was stored
        // before the first one.
        EXPECT_EQ(lastChooserPath, nameBefore); // the dialog starts at the file opened last
    }
    // d.dat is the last case that loads; the two cancels after it leave the stored type alone.
    EXPECT_EQ(Setting("LastOpenedFileType"), "dat");
}

TEST_F(FileCommands, EachPathKeepsItsOwnSlotAndAFullListGivesUpItsLast)
{
    // Two names that differ only in letter case are two files.
    const std::string lower = Path("a.bin"), upper = Path("A.bin");
    WriteAll(lower, Counting(8));
    WriteAll(upper, Counting(8, 0x80));
    // a.bin holds 00..07 and is loaded at offset 2; A.bin holds 80..87, with Fill '00' and offset
    // -4.
    Open(lower, Options { 0, 0, 0, "2" });
    Open(upper, Options { 0, 0, 2, "-4" });
    std::vector<std::string> taken = Slots();
    EXPECT_EQ(taken[0], lower);
    EXPECT_EQ(taken[1], upper);
    EXPECT_EQ(taken[2], "");

    // A drop reloads each with its own options.
    commands->OpenDroppedFiles(std::vector<std::string> { lower });
    EXPECT_EQ(Main(), (Bytes { 0xFF, 0xFF, 0, 1, 2, 3, 4, 5, 6, 7 }));
    commands->OpenDroppedFiles(std::vector<std::string> { upper });
    EXPECT_EQ(Main(), (Bytes { 0x84, 0x85, 0x86, 0x87 }));

    // Reopening rewrites the file's own slot.
    Open(lower, Options { 0, 0, 0, "1" });
    taken = Slots();
    EXPECT_EQ(taken[0], lower);
    EXPECT_EQ(taken[2], "");
    buffer::COpenedFileEntry entry;
    entry.FileName = lower;
    ASSERT_TRUE(buffer::LookupOpenedFile(entry));
    EXPECT_EQ(entry.Offset, "1");

    // All 100 taken taken by other files: the new one goes into slot 99.
    for (int n = 2; n < buffer::kOpenedFileSlots; ++n) {
        buffer::COpenedFileEntry other;
        other.FileName = Path("other" + std::to_string(n) + ".bin");
        ASSERT_EQ(buffer::RememberOpenedFile(other), n);
    }
    const std::string last = Path("last.bin");
    WriteAll(last, Counting(4));
    // With the list full, last takes slot 99 while slots 0 and 1 keep their files; the count shows
    // it is in no other slot.
    Open(last, Options { 0, 0, 0, "0" });
    taken = Slots();
    EXPECT_EQ(taken[99], last);
    EXPECT_EQ(taken[0], lower);
    EXPECT_EQ(taken[1], upper);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), last), 1);
    EXPECT_EQ(Main(), Counting(4));
}

TEST_F(FileCommands, TheOpenDialogLeadsWithTheTypeOpenedLastAndMatchesEitherCase)
{
    struct Case {
        std::optional<std::string> stored; // nullopt: never stored
        const char* first;
    };
    // Never stored leads with bin; a stored empty type leads with "* Files (*.*)"; a stored "mot"
    // leads with its own filter.
    const Case cases[] = {
        { std::nullopt, "bin Files (*.bin)" },
        { std::string(""), "* Files (*.*)" },
        { std::string("mot"), "mot Files (*.mot)" },
    };
    const std::string fixed = "Binary Files (*.bin);;Hex Files (*.hex);;ROM Files (*.rom);;"
                              "Xilinx CPLD STAPL Files (*.stapl);;Altera CPLD JAM Files (*.jam);;"
                              "Altera CPLD JBC Files (*.jbc);;Motorola S Files (*.s *.mot);;JEDEC Files (*.jed);;"
                              "EMC Files (*.cds);;All Files (*)";
    // An empty chosen cancels every open, so only the filter string each run offered is looked at.
    chosen.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // The cases build on one another: the first relies on nothing having been stored yet in
        // this test.
        if (c.stored)
            StoreSetting("LastOpenedFileType", *c.stored);
        ASSERT_TRUE(Execute(ID_FILE_OPEN));
        EXPECT_EQ(lastFilters, std::string(c.first) + ";;" + fixed);
    }

    // The dialog the chooser runs shows "IMAGE.BIN" under "*.bin" as well as "image.bin".
    WriteAll(Path("IMAGE.BIN"), { 1 });
    WriteAll(Path("image.bin"), { 1 });
    WriteAll(Path("image.txt"), { 1 });
    QFileDialog dialog;
    // The dialog leads with the bin filter and starts at image.bin's directory.
    CBufferCommands::PrepareOpenDialog(dialog, CBufferCommands::OpenFilters("bin"), Path("image.bin"));
    EXPECT_EQ(dialog.nameFilters().front().toStdString(), "bin Files (*.bin)");
    // A desktop's own dialog would match by letter case; this one is Qt's.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    bool loaded = false;
    // The model loads directories asynchronously; querying it before the test directory has loaded
    // would find no files.
    QObject::connect(model, &QFileSystemModel::directoryLoaded,
        [&](const QString& path) { loaded |= QDir(path) == QDir(dir.path()); });
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil([&] { return loaded; }));
    // A file counts as shown only if the model lists it and it is enabled, so a file the filter
    // hides and one it greys both count as not shown.
    auto shown = [&](const char* name) {
        const QModelIndex index = model->index(QString::fromStdString(Path(name)));
        return index.isValid() && (model->flags(index) & Qt::ItemIsEnabled);
    };
    EXPECT_TRUE(shown("IMAGE.BIN"));
    EXPECT_TRUE(shown("image.bin"));
    EXPECT_FALSE(shown("image.txt"));
}

TEST_F(FileCommands, OpenOnTheScriptTabOpensAScript)
{
    const std::string script = Path("a.zvs");
    WriteAll(script, { 'L', 'O', 'G', ' ', 'a', '\n' });
    int scriptChooserRuns = 0;
    view->ScriptEditor().SetOpenChooser([&](const std::string&, const std::string&) {
        ++scriptChooserRuns;
        return script;
    });
    // A new script makes the script tab current, so File Open belongs to the script editor's
    // chooser.
    view->OnNewScript();
    ASSERT_TRUE(commands->ScriptTabActive());
    // A real binary as the buffer chooser's answer: a misrouted open would load it and raise
    // chooserRuns.
    chosen = Path("x.bin");
    WriteAll(chosen, { 1, 2 });
    view->OnFileOpen();
    EXPECT_EQ(chooserRuns, 0);
    EXPECT_EQ(scriptChooserRuns, 1);
    EXPECT_EQ(view->ScriptEditor().FileName(), script);
    EXPECT_EQ(commands->Tabs()->tabText(commands->Tabs()->currentIndex()).toStdString(), "ZelvoScript - a.zvs");
    // The script's name has its own setting; the buffer's last-opened name stays empty.
    EXPECT_EQ(Setting("LastOpenedFileName"), "");
    EXPECT_EQ(Setting("LastOpenedScriptFileName"), script);
}

TEST_F(FileCommands, CombinePlacesAFileIntoTheCodeBufferAtItsOffset)
{
    const Bytes file = Counting(4, 0xC0);
    const Bytes data = Counting(0x20, 1);
    // The blank cases show that such a buffer counts as empty: the result is just the file at its
    // offset, not the file inside 0x80000 bytes.
    auto blank = [] { return Bytes(0x80000, 0xFF); }; // the code buffer of a fresh start

    // Grows the image to at least size bytes, padding with 0xFF, then copies the file in at
    // offset: at(Bytes(0x100, 0xFF), 0x104, 0x100) gives 0x104 bytes ending in C0 C1 C2 C3.
    auto at = [&](Bytes image, std::size_t size, std::size_t offset) {
        image.resize(std::max(image.size(), size), 0xFF);
        std::copy(file.begin(), file.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
        return image;
    };
    // 0x7FFFF bytes counting up from 3: data of this size count as data and are kept whole.
    Bytes bigData = Counting(0x7FFFF, 3); // the size a combine once took for blank

    struct Case {
        const char* name;
        std::function<Bytes()> before;
        const char* fileName;
        const char* offset;
        std::optional<Bytes> after; // nullopt: refused, the buffer as before
        const char* box; // the refusal's box
        const char* caption;
    };
    const Case cases[] = {
        { "blank buffer, offset 0: the buffer is the file", blank, "f.bin", "0", file, "", "" },
        { "blank buffer, offset 0x100", blank, "f.bin", "100", at(Bytes(0x100, 0xFF), 0x104, 0x100), "", "" },
        { "empty buffer, offset 2", [] { return Bytes {}; }, "f.bin", "2", at(Bytes(2, 0xFF), 6, 2), "", "" },
        { "a file inside the old data", [&] { return data; }, "f.bin", "4", at(data, 0, 4), "", "" },
        { "a file past the old data", [&] { return data; }, "f.bin", "30", at(data, 0x34, 0x30), "", "" },
        { "a file over the end of the old data", [&] { return data; }, "f.bin", "1E", at(data, 0x22, 0x1E), "", "" },
        { "data of 0x7FFFF bytes are kept", [&] { return bigData; }, "f.bin", "10", at(bigData, 0, 0x10), "", "" },
        { "negative offset", [&] { return data; }, "f.bin", "-10", std::nullopt, "Offset setting wrong.", "Error" },
        { "offset past the size cap", [&] { return data; }, "f.bin", "3FFFFFE", std::nullopt, "Offset setting wrong.",
            "Error" },
        { "a missing file", [&] { return data; }, "missing.bin", "0", std::nullopt, "Error opening file",
            platform::kAppTitle },
    };
    WriteAll(Path("f.bin"), file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Main() = c.before();
        // The flag is cleared first, so a refused combine can be shown to leave it clear.
        view->Buffers().SetModified(buffer::kMainBuffer, false);
        const Bytes before = Main();
        app.MainFrame()->setWindowTitle("before");
        boxes.Clear();
        // The log tab is made current, so the switch to the buffer tab on success can be seen.
        commands->ShowLogTab();
        chosen = Path(c.fileName);
        options = Options { 0, 0, 0, c.offset };

        ASSERT_TRUE(Execute(kCombineFiles));
        // Combine's chooser offers only the binary filter, unlike File Open's list.
        EXPECT_EQ(lastFilters, "Binary Files (*.bin)");
        if (!c.after) {
            EXPECT_EQ(Main(), before);
            EXPECT_EQ(Title(), "before");
            EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, c.box);
            EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
            continue;
        }
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(Main(), *c.after);
        // No file holds what the buffer holds now: it is an edit.
        EXPECT_EQ(Title(), "Zelvo USB Programmer - " + chosen + " *");
        EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
        EXPECT_EQ(commands->Tabs()->currentIndex(), CBufferCommands::kBufferTab);
        // The hex view must point at the buffer's new storage and size; a resize may have moved
        // the data.
        EXPECT_EQ(commands->HexView()->Data(), Main().data());
        EXPECT_EQ(commands->HexView()->Size(), Main().size());
        EXPECT_EQ(g_pStatusBar->GetPaneText(1), buffer::ChecksumText(Main()));
        EXPECT_EQ(view->m_nBufferPos, 0u);
    }
}

TEST_F(FileCommands, CombineWithADeviceSelectedOrACancelChangesNothing)
{
    WriteAll(Path("f.bin"), { 1, 2, 3 });
    Main() = Counting(16);
    app.MainFrame()->setWindowTitle("before");

    // Two cancels: the first at the file dialog, the second at the options dialog, hence two
    // chooser runs and one options run.
    chosen.clear(); // Cancel in the file dialog
    view->OnCombineFiles();
    chosen = Path("f.bin");
    options.reset(); // Cancel in the options dialog
    view->OnCombineFiles();
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_EQ(optionsRuns, 1);
    EXPECT_EQ(Main(), Counting(16));
    EXPECT_EQ(Title(), "before");
    EXPECT_EQ(boxes.Count(), 0u);

    // With a device class set from the table, Combine refuses before the file dialog: chooserRuns
    // stays at 2.
    InitDeviceClassTable();
    g_CurrentDevice = g_DeviceClassTable[k27C256];
    g_nCurrentClass = k27C256;
    options = Options {};
    ASSERT_TRUE(Execute(kCombineFiles));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
        "Device been selected. \r\nTo use this function, please restart software and do not select device.");
    EXPECT_EQ(boxes.Boxes()[0].caption, platform::kAppTitle);
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_EQ(Main(), Counting(16));
    EXPECT_EQ(Title(), "before");
}

TEST_F(FileCommands, FillSetsTheCurrentBufferTo0xFF)
{
    Main() = Counting(0x40);
    view->Buffers().Buffer(buffer::kDataBuffer) = Counting(8, 0x30);
    commands->ShowLogTab();
    // Only the current buffer, main here, is filled: 0x40 bytes of 0xFF give the checksum 0x40 ×
    // 0xFF = 0x3FC0.
    ASSERT_TRUE(Execute(kFillBufferFF));
    EXPECT_EQ(Main(), Bytes(0x40, 0xFF));
    EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), Counting(8, 0x30));
    EXPECT_EQ(commands->Tabs()->currentIndex(), CBufferCommands::kBufferTab);
    EXPECT_EQ(g_pStatusBar->GetPaneText(1), "Checksum: 0x3FC0");

    Main() = Counting(0x40);
    // With the data buffer current, Fill acts on its 8 bytes: the hex view shows 8 and the
    // checksum is 8 × 0xFF = 0x07F8.
    commands->SetBufferIndex(buffer::kDataBuffer);
    view->OnFillBufferFF();
    EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), Bytes(8, 0xFF));
    EXPECT_EQ(Main(), Counting(0x40));
    EXPECT_EQ(commands->HexView()->Size(), 8u);
    EXPECT_EQ(g_pStatusBar->GetPaneText(1), "Checksum: 0x07F8");
}

TEST_F(FileCommands, NoFileCommandTouchesTheBuffersWhileTheLinkIsHeldOrAnOperationRuns)
{
    WriteAll(Path("f.bin"), { 1, 2, 3 });
    chosen = Path("f.bin");
    struct Busy {
        const char* name;
        LeaseHolder holder;
        int state;
    };
    // Three ways of being busy: the link held by an operation with a non-idle state, held by the
    // device setup while idle, and no holder while the state is not idle.
    const Busy busy[] = {
        { "an operation holds the link", LeaseHolder::Operation, 3 },
        { "the device setup holds the link", LeaseHolder::Setup, kStateIdle },
        { "a read runs", LeaseHolder::None, 3 },
    };
    for (const Busy& b : busy) {
        SCOPED_TRACE(b.name);
        if (b.holder != LeaseHolder::None) {
            // The lease is free at the start of each case, so the Take must succeed.
            ASSERT_TRUE(g_LinkLease.Take(b.holder));
        }
        g_nOperationState = b.state;
        Main() = Counting(16);
        view->Buffers().Buffer(buffer::kDataBuffer) = Counting(4);
        app.MainFrame()->setWindowTitle("before");
        const int runs = chooserRuns;

        // Each command runs both through Execute and through its handler, and Execute still
        // reports it as handled though it does nothing.
        for (UINT id : { static_cast<UINT>(ID_FILE_OPEN), kCombineFiles, kFillBufferFF })
            ASSERT_TRUE(Execute(id));
        view->OnFileOpen();
        view->OnCombineFiles();
        view->OnFillBufferFF();

        // The busy check comes before any dialog, so neither chooser nor options runner is asked.
        EXPECT_EQ(chooserRuns, runs); // no dialog even asked
        EXPECT_EQ(optionsRuns, 0);
        EXPECT_EQ(Main(), Counting(16));
        EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), Counting(4));
        EXPECT_EQ(Title(), "before");
        EXPECT_EQ(Setting("LastOpenedFileName"), "");
        EXPECT_EQ(boxes.Count(), 0u);
        // The lease and state go back to free, so the next case starts from nothing held.
        g_LinkLease.Release(b.holder);
        g_nOperationState = kStateIdle;
    }
    EXPECT_NE(Log().find("Open: the programmer is busy with"), std::string::npos);
    EXPECT_NE(Log().find("Fill buffer: an operation is running."), std::string::npos);

    // The link taken while the options dialog is open: nothing is remembered or loaded.
    commands->SetOptionsRunner([](CFileOptionsDlg& dialog) {
        EXPECT_TRUE(g_LinkLease.Take(LeaseHolder::Setup));
        dialog.accept();
        return true;
    });
    for (UINT id : { static_cast<UINT>(ID_FILE_OPEN), kCombineFiles }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Execute(id));
        EXPECT_EQ(Main(), Counting(16));
        EXPECT_EQ(Title(), "before");
        EXPECT_EQ(Setting("LastOpenedFileName"), "");
        // Every slot is still empty: the refused opens remembered no file.
        EXPECT_EQ(Slots(), std::vector<std::string>(buffer::kOpenedFileSlots));
        g_LinkLease.Release(LeaseHolder::Setup);
    }

    // Free again: the same commands act.
    ASSERT_TRUE(Execute(kFillBufferFF));
    EXPECT_EQ(Main(), Bytes(16, 0xFF));
}

} // namespace

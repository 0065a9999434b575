// The program's own TONRIG_USB=virtual run, offscreen: the box it plugs, the chip its socket gets
// for the device chosen in the selection, a HEX file opened by name, then Write, Verify and Read
// through the Device menu's commands. No chip is built by hand.

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceSelection.h"
#include "link/LinkLease.h"
#include "link/ProgrammerLink.h"
#include "link/ProgrammerModel.h"
#include "operations/OperationControl.h"
#include "operations/OperationState.h"
#include "operations/ui/EraseOptionsDlg.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/ViewSetup.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/GuiThread.h"
#include "platform/TextFormat.h"
#include "platform/usb/UsbProviders.h"
#include "sim/VirtualProgrammer.h"
#include "support/LogView.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/ViewGlobalsReset.h"
#include "support/VirtualProgram.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;
using tonrig::test::ProcessEventsUntil;

namespace {

// Intel HEX of `data` from address 0, 32 bytes a record.
std::string IntelHex(const std::vector<std::uint8_t>& data)
{
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, data.size() - at);
        unsigned sum = static_cast<unsigned>(n) + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::string line = platform::Format(":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(at));
        for (std::size_t i = 0; i < n; ++i) {
            line += platform::Format("%02X", data[at + i]);
            sum += data[at + i];
        }
        line += platform::Format("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += line;
    }
    return out + ":00000001FF\n";
}

class ProgramVirtualRun : public testing::Test {
protected:
    void TearDown() override
    {
        app.reset();
        tonrig::test::ResetViewGlobals();
    }
    bool Idle() const
    {
        return !view->Pump().Running() && view->Control().ArmedTimer() == 0 && !g_LinkLease.IsHeld()
            && g_nOperationState <= kStateIdle;
    }
    std::vector<std::uint8_t> Chip()
    {
        std::lock_guard lock(box->Mutex());
        return box->ChipSocket().Get()->Contents(sim::ChipMemory::Main);
    }
    // The program started on its virtual programmer, idle.
    void StartProgram()
    {
        ASSERT_TRUE(platform::usb::VirtualUsbRequested());
        app = std::make_unique<CTonrigApp>();
        ASSERT_TRUE(app->InitInstance(false));
        view = app->MainFrame()->MainView();
        ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle && box; }, 60s))
            << view->MessageLog().GetText();
    }
    // The device `name` chosen as a person chooses it: its selection model finds the part, the
    // dialog's answer sets it up, and the socket holds its chip.
    void ChooseDevice(const std::string& name)
    {
        const std::optional<DeviceSelectEntry> found = tonrig::test::SelectionEntryNamed(name);
        ASSERT_TRUE(found) << name;
        const DeviceSelectEntry entry = *found;
        app->SetDeviceSelector([entry] {
            CTonrigApp::DeviceChoice choice;
            choice.cancelled = !SelectDeviceEntry(entry);
            choice.selectedClass = entry.classIndex;
            return choice;
        });
        app->OnDeviceList();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->DeviceSetupOwner().Setup().Busy() && Idle(); }, 60s));
        ASSERT_EQ(g_CurrentDevice.m_strName, name);
        ASSERT_FALSE(box->ChipSocket().Empty());
    }
    // A device command from the menu, run to its end.
    void Run(void (CTonrigView::*command)())
    {
        (view->*command)();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << view->MessageLog().GetText();
    }

    tonrig::test::ScopedSettingsFile settings;
    tonrig::test::RecordingMessageBox boxes;
    platform::ScopedClock clock { platform::MakeScaledClock(20) };
    std::shared_ptr<sim::Box> box;
    tonrig::test::ScopedVirtualProgram program { box };
    std::unique_ptr<CTonrigApp> app;
    CTonrigView* view = nullptr;
};

TEST_F(ProgramVirtualRun, A27C256ChosenInTheSelectionTakesAHexFileAndReadsItBack)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(ChooseDevice("27C256"));
    ASSERT_EQ(g_CurrentDevice.m_nCodeSize, 0x8000);

    std::vector<std::uint8_t> file(0x8000);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 7));
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("image.hex").toStdString();
    tonrig::test::WriteFileText(path, IntelHex(file));
    view->OpenFileByName(path);
    ASSERT_TRUE(view->m_CodeBuffer == file);

    view->OnDeviceWrite();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << view->MessageLog().GetText();
    view->OnDeviceVerify();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << view->MessageLog().GetText();
    view->m_CodeBuffer.assign(view->m_CodeBuffer.size(), 0x00);
    view->OnDeviceRead();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << view->MessageLog().GetText();

    const std::string log = view->MessageLog().GetText();
    EXPECT_NE(log.find("Device write completed"), std::string::npos) << log;
    EXPECT_NE(log.find("Device is verified"), std::string::npos) << log;
    EXPECT_NE(log.find("Read completed."), std::string::npos) << log;
    EXPECT_TRUE(Chip() == file);
    EXPECT_TRUE(view->m_CodeBuffer == file);
    EXPECT_TRUE(box->ProtocolErrors().empty());
}

// A first start where a file stands in the place of the description files' folder: the log says so
// once, in red, with the folder and the system's reason; the file stays as it is; and a PIC whose
// description could not be installed is set up from the program's own, without a box.
TEST_F(ProgramVirtualRun, AFirstStartWithAFileForTheDescriptionsFolderSaysSoOnceAndAPicIsStillSetUp)
{
    const QString data = QString::fromStdString(GetAppDataFolder());
    const QString devices = data + "/devices";
    QDir(devices).removeRecursively();
    for (const char* name : { "devices.txt", "devicesQ8U.txt", "customdevices.txt" })
        QFile::remove(data + "/" + name);
    const std::string mine = "the person's own file\n";
    tonrig::test::WriteFileText(devices.toStdString(), mine);

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(ChooseDevice("PIC18F4550"));

    const std::string log = view->MessageLog().GetText();
    const std::string line = "#ERROR# Cannot create " + devices.toStdString() + ": Not a directory";
    EXPECT_EQ(tonrig::test::Occurrences(log, "Cannot create"), 1u) << log;
    const qsizetype at = view->MessageLog().document()->toPlainText().indexOf(QString::fromStdString(line + "\n"));
    ASSERT_GE(at, 0) << log;
    EXPECT_EQ(tonrig::test::LogColourAt(view->MessageLog(), static_cast<int>(at)), RGB(192, 0, 0));
    EXPECT_EQ(tonrig::test::FileSnapshot(devices.toStdString()), mine);

    EXPECT_EQ(g_CurrentDevice.m_strName, "PIC18F4550");
    EXPECT_TRUE(view->DeviceSetupOwner().GridLoaded());
    EXPECT_TRUE(view->DeviceSetupOwner().Setup().NotReadyReason().empty()) << log;
    EXPECT_EQ(view->m_CodeBuffer.size(), 32768u);
    EXPECT_EQ(tonrig::test::Occurrences(log, "PIC18F4550.dev is not installed; the built-in description is used."), 1u)
        << log;
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;

    app.reset();
    QFile::remove(devices);
}

// PIC12F508 and PIC12F509 keep their factory calibration in their last program word; PIC16F628A
// keeps none. Each chosen from the shipped list, its chip programmed, then erased through the
// options dialog: the dialog shows the word the chip holds and offers to write it back only where
// there is one. Afterwards program memory is blank and the calibration word is the one read
// before the erase, or blank where the dialog was told not to write it back; a Read shows the same.
TEST_F(ProgramVirtualRun, AnEraseOfAPicKeepsItsCalibrationWordUnlessTheDialogSaysNot)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    struct Row {
        const char* part;
        std::optional<std::uint32_t> calibration; // word address
        bool restore; // the dialog's "Restore OSCCAL after erase"
    };
    const Row rows[] = {
        { "PIC12F508", 0x1FF, true },
        { "PIC12F508", 0x1FF, false },
        { "PIC12F509", 0x3FF, true },
        { "PIC12F509", 0x3FF, false },
        { "PIC16F628A", std::nullopt, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.part << (row.restore ? ", restored" : ", not restored"));
        ASSERT_NO_FATAL_FAILURE(ChooseDevice(row.part));
        const std::uint8_t high = g_CurrentDevice.m_pPicConfig->m_nCoreBits == 12 ? 0x0F : 0x3F;
        const std::size_t size = static_cast<std::size_t>(g_CurrentDevice.m_nCodeSize);
        std::vector<std::uint8_t> blank(size, 0xFF);
        for (std::size_t i = 0; i < size; i += 2)
            blank[i] = high;
        const std::size_t at = 2 * row.calibration.value_or(0);

        // The chip holds a program in every word but the last, as another tool left it.
        std::vector<std::uint8_t> before;
        {
            std::lock_guard lock(box->Mutex());
            std::vector<std::uint8_t>& code = box->ChipSocket().Get()->Contents(sim::ChipMemory::Main);
            ASSERT_EQ(code.size(), size);
            for (std::size_t i = 0; i + 2 < size; ++i)
                code[i] = static_cast<std::uint8_t>((i * 37 + 11) & (i % 2 ? 0xFF : high));
            before = code;
        }
        const std::vector<std::uint8_t> word(
            before.begin() + static_cast<std::ptrdiff_t>(at), before.begin() + static_cast<std::ptrdiff_t>(at) + 2);
        if (row.calibration) {
            ASSERT_NE(word, (std::vector<std::uint8_t> { high, 0xFF })) << "the chip comes with its calibration";
        }

        struct Shown {
            std::string note, edit;
            bool noteVisible = false, restoreChecked = false, restoreEnabled = false;
        } shown;
        int dialogs = 0;
        view->SetEraseOptionsRunner([&](CEraseOptionsDlg& dialog) {
            ++dialogs;
            shown = { dialog.NoteLabel()->text().toStdString(), dialog.OsccalEdit()->text().toStdString(),
                dialog.NoteLabel()->isVisibleTo(&dialog), dialog.RestoreBox()->isChecked(),
                dialog.RestoreBox()->isEnabled() };
            dialog.RestoreBox()->setChecked(row.restore);
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        });
        view->MessageLog().clear();
        ASSERT_NO_FATAL_FAILURE(Run(&CTonrigView::EraseDevice));
        ASSERT_EQ(dialogs, 1);
        EXPECT_EQ(shown.noteVisible, row.calibration.has_value());
        EXPECT_EQ(shown.restoreChecked, row.calibration.has_value());
        EXPECT_EQ(shown.restoreEnabled, row.calibration.has_value());
        if (row.calibration) {
            EXPECT_EQ(shown.note, platform::Format("0x%02x%02x at address 0x%04x", word[0], word[1], *row.calibration));
            EXPECT_EQ(shown.edit, platform::Format("%02x%02x", word[0], word[1]));
        }

        std::vector<std::uint8_t> expected = blank;
        if (row.calibration && row.restore)
            std::copy(word.begin(), word.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_TRUE(Chip() == expected);
        ASSERT_NO_FATAL_FAILURE(Run(&CTonrigView::OnDeviceRead));
        EXPECT_TRUE(view->m_CodeBuffer == expected);
        const std::string log = view->MessageLog().GetText();
        EXPECT_NE(log.find("Erase completed."), std::string::npos) << log;
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Boxes()[0].text : "");
        EXPECT_TRUE(box->ProtocolErrors().empty());
    }
}

} // namespace

// The view's command buttons and its Setting commands on the virtual programmer: each button runs
// its command as the menu does, Background Color colours the log for this run, Others stores the
// two start-up options.

#include "operations/ui/TonrigView.h"

#include "app/TonrigApp.h"
#include "catalogue/ui/DeviceIdDlg.h"
#include "controls/ui/IconButton.h"
#include "link/ProgrammerCommand.h"
#include "operations/CommandChannelPump.h"
#include "operations/DeviceSetup.h"
#include "operations/ui/ViewSetup.h"
#include "platform/GuiThread.h"
#include "platform/SettingsStore.h"
#include "platform/usb/UsbProviders.h"
#include "shell/RegistryKey.h"
#include "shell/ui/OthersDlg.h"

#include "TapChannel.h"
#include "ViewOnBoxFixture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::Count;
using tonrig::test::Pattern;
using tonrig::test::ProcessEventsUntil;

namespace {

// Settings key that BackgroundColorColoursTheLogOnOkOnly and the Others tests read value names and
// values under.
constexpr const char* kSettingsKey = "Software\\Zelvo USB Programmer\\Settings";

// Adds to the view-on-box fixture a USB provider over the fixture's bus, an application whose
// device selection and the view's ID dialog are answered by the test, and a tap on the view's
// command channel.
class ViewSettingsOnBox : public tonrig::test::ViewOnBoxFixture {
protected:
    void SetUp() override
    {
        // The base SetUp plugs the box and makes the view; if that failed fatally nothing below
        // may touch the view.
        ViewOnBoxFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Unchecks every header box, so a command like Auto Mode only runs the steps a test names.
        CheckOnly();
        // The tap lets a test react to each command code as it passes, by code and by how many
        // times it has come.
        tonrig::test::TapViewChannel(*view, pumpChannel, tap);
        view->ApplyLanguage();
        // The Device button reaches the selection through the application.
        g_pMainView = view.get();
        // Stands in for the device selection: counts each call in `selections` and answers with
        // `choice`, so a test sets `choice` before clicking and reads `selections` after.
        app.SetDeviceSelector([this] {
            ++selections;
            return choice;
        });
        // Each ID dialog the view would run only has its device ID recorded in `shownIds`.
        view->SetDeviceIdDialogRunner([this](CDeviceIdDlg& dialog) { shownIds.push_back(dialog.m_strDeviceId); });
    }
    void TearDown() override
    {
        // Cleared before the base TearDown destroys the view, so the global never points at a
        // freed view.
        g_pMainView = nullptr;
        ViewOnBoxFixture::TearDown();
    }
    // qobject_cast gives nullptr when the item is missing or is not a CIconButton, which the first
    // test asserts against.
    CIconButton* Button(int id) const { return qobject_cast<CIconButton*>(view->GetDlgItem(id)); }
    void RunToEnd()
    {
        // Waits up to 60 s for the fixture's Idle and for g_bSetupIdle to be 1; on timeout the
        // message log is printed and only RunToEnd returns, not the calling test.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Idle() && g_bSetupIdle == 1; }, 60s)) << Log();
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    // Member initialisers run after the base constructor, so `bus` already exists here.
    platform::usb::ScopedUsbProvider usb { bus };
    CTonrigApp app;
    CTonrigApp::DeviceChoice choice;
    int selections = 0;
    std::vector<std::string> shownIds;
    std::unique_ptr<CommandChannelPump> pumpChannel;
    std::unique_ptr<tonrig::test::TapChannel> tap;
};

// First checks that ids 123 to 130 are icon buttons with images and the captions in order, then
// clicks one button per case on a freshly reset view.
TEST_F(ViewSettingsOnBox, EachCommandButtonIsAnIconButtonThatRunsItsCommand)
{
    struct Case {
        int id;
        const char* caption;
        std::function<void()> before;
        std::function<void()> check;
    };
    // Seed 5 gives bytes that differ from the 0xFF fill Select puts in the buffers, so a read or
    // write that did not happen fails the comparison.
    const std::vector<std::uint8_t> image = Pattern(4096, 5);
    const Case cases[] = {
        { 123, "Device", [&] { choice = { false, 8 }; },
            [&] {
                EXPECT_EQ(selections, 1);
                EXPECT_TRUE(Logged("Device: ")) << Log();
                // The class index answered by the selector stub becomes the current class.
                EXPECT_EQ(g_nCurrentClass, 8);
            } },
        { 124, "ID",
            [&] {
                Select(27, 0x800);
                sim::ChipSpec chipSpec = sim::ChipSpec::Make(sim::ChipCategory::Avr, 0x800);
                // The expected ID "1E910A" is these three signature bytes written as upper-case
                // hex, one pair per byte.
                chipSpec.signature = { 0x1E, 0x91, 0x0A };
                Insert(chipSpec);
            },
            [&] {
                // The ID dialog may be reached after the view has gone idle, so the check keeps
                // processing events until it has been recorded.
                ASSERT_TRUE(ProcessEventsUntil([&] { return !shownIds.empty(); }));
                EXPECT_EQ(shownIds.front(), "1E910A");
            } },
        { 125, "Read",
            [&] {
                Select(8, 4096);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
                std::lock_guard lock(box->Mutex());
                // The chip's memory is replaced under the box's mutex, the same lock Insert and
                // Chip take.
                box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = image;
            },
            [&] {
                EXPECT_TRUE(Logged("Read completed.")) << Log();
                EXPECT_TRUE(view->m_CodeBuffer == image);
            } },
        { 128, "Write",
            [&] {
                Select(8, 4096);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
                view->m_CodeBuffer = image;
            },
            [&] {
                EXPECT_TRUE(Logged("Device write completed")) << Log();
                EXPECT_TRUE(Chip() == image);
            } },
        { 129, "Verify",
            [&] {
                Select(8, 4096);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
                view->m_CodeBuffer = image;
                std::lock_guard lock(box->Mutex());
                // Chip and buffer hold the same image, so the verify must pass.
                box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = image;
            },
            [&] { EXPECT_TRUE(Logged("Device is verified")) << Log(); } },
        { 127, "Blank Check",
            [&] {
                Select(8, 4096);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
            },
            [&] { EXPECT_TRUE(Logged("Chip is blank")) << Log(); } },
        { 130, "Auto Mode",
            [&] {
                Select(8, 4096);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
                // Set after the loop's CheckOnly, so Auto Mode runs blank check and verify; the
                // all-0xFF buffer then matches the blank chip.
                header->SetOption(HeaderOption::BlankCheck, true);
                header->SetOption(HeaderOption::Verify, true);
                view->m_CodeBuffer.assign(4096, 0xFF);
            },
            [&] {
                EXPECT_TRUE(Logged("Chip is blank")) << Log();
                EXPECT_TRUE(Logged("Device is verified")) << Log();
                // The blank-check message must come before the verify message in the log.
                EXPECT_EQ(Log().find("Chip is blank") < Log().find("Device is verified"), true);
            } },
    };
    // Indexed by id - 123, so 126 must read Erase and 130 Auto Mode.
    const char* captions[] = { "Device", "ID", "Read", "Erase", "Blank Check", "Write", "Verify", "Auto Mode" };
    for (int id = 123; id <= 130; ++id) {
        CIconButton* button = Button(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text(), captions[id - 123]);
        EXPECT_TRUE(button->HasImages());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each case starts with no header boxes checked, an empty log, zero selections and no
        // recorded IDs, so nothing from the previous case leaks in.
        CheckOnly();
        view->MessageLog().OnClearAll();
        selections = 0;
        shownIds.clear();
        c.before();
        Button(c.id)->click();
        RunToEnd();
        c.check();
        // No case may raise a message box; the texts are printed if one did.
        EXPECT_EQ(boxes.Count(), 0u) << testing::PrintToString(BoxTexts());
        boxes.Clear();
    }
}

TEST_F(ViewSettingsOnBox, TheDeviceButtonOpensNothingDuringAWrite)
{
    Select(8, 4096);
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096));
    view->m_CodeBuffer = Pattern(4096, 3);
    choice = { false, 8 };
    int stateAtClick = -1;
    // Fires on the second P_WRITE_OK, so the Device click lands after the write has started and
    // before it ends.
    tap->Reset([&](std::uint8_t code, int nth) {
        if (code == P_WRITE_OK && nth == 2)
            platform::send([&] {
                stateAtClick = g_nOperationState;
                Button(123)->click();
            });
    });
    Button(128)->click();
    RunToEnd();
    // Operation state 4 at the click is the writing state, so the click really came during the
    // write.
    EXPECT_EQ(stateAtClick, 4); // writing
    EXPECT_EQ(selections, 0);
    EXPECT_TRUE(Logged("Device write completed")) << Log();
    EXPECT_EQ(Count(Log(), "Device: "), 0u);
}

TEST_F(ViewSettingsOnBox, BackgroundColorColoursTheLogOnOkOnly)
{
    CRichEditCtrlExtend& log = view->MessageLog();
    // The log starts in a colour other than black, yet the dialog is expected to open on black.
    log.SetBackColor(RGB(1, 2, 3));
    // Snapshot of the stored value names, compared at the end to show neither dialog run wrote
    // anything.
    const auto values = platform::SettingsStore::Instance().ValueNames(kSettingsKey);
    QColor initial;
    view->SetColorDialogRunner([&](QColorDialog& dialog) {
        initial = dialog.currentColor();
        dialog.setCurrentColor(QColor(10, 20, 30));
        return true;
    });
    view->OnBackgroundColor();
    EXPECT_EQ(initial, QColor(Qt::black));
    EXPECT_EQ(log.BackColor(), RGB(10, 20, 30));

    view->SetColorDialogRunner([](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(200, 0, 0));
        // Returning false is Cancel: the colour picked in the dialog must not reach the log.
        return false;
    });
    view->OnBackgroundColor();
    EXPECT_EQ(log.BackColor(), RGB(10, 20, 30));
    // Nothing is stored.
    EXPECT_EQ(platform::SettingsStore::Instance().ValueNames(kSettingsKey), values);
}

std::optional<DWORD> Stored(const char* name)
{
    const auto value = platform::SettingsStore::Instance().GetValue(kSettingsKey, name);
    // A missing value and a value of another type both give nullopt, so either fails a comparison
    // with a number.
    if (!value || value->type != platform::ValueType::Dword)
        return std::nullopt;
    return value->dword;
}

TEST_F(ViewSettingsOnBox, OthersStoresBothOptionsOnOkAndNothingOnCancel)
{
    // OK unchanged: both written, the key made on the way.
    QTemporaryDir fresh;
    // A fresh store in a temporary folder, so the OK run has to create the key itself.
    platform::SettingsStore::Instance().Open(fresh.filePath("settings.json").toStdString());
    ASSERT_FALSE(platform::SettingsStore::Instance().KeyExists(kSettingsKey));
    view->m_dwLoadLastDevice = 1;
    view->m_dwForgetLoadedFileName = 0;
    // Started at 9 so a runner that never ran cannot pass for the 1 and 0 the dialog should show.
    DWORD shownLoad = 9, shownForget = 9;
    view->SetOthersDialogRunner([&](COthersDlg& dialog) {
        shownLoad = dialog.m_bLoadLastDevice;
        shownForget = dialog.m_bForgetLoadedFile;
        return true;
    });
    view->OnOthers();
    EXPECT_EQ(shownLoad, 1u);
    EXPECT_EQ(shownForget, 0u);
    EXPECT_EQ(Stored("LoadLastDevice"), 1u);
    EXPECT_EQ(Stored("ForgetLoadedFileName"), 0u);

    // Changed, then Cancel: nothing written, flags kept.
    view->SetOthersDialogRunner([](COthersDlg& dialog) {
        dialog.show();
        // Checkboxes are found by object name, the control id written as a number.
        dialog.findChild<QCheckBox*>(QString::number(COthersDlg::IDC_FORGET_LOADED_FILE))->setChecked(true);
        dialog.reject();
        return false;
    });
    view->OnOthers();
    EXPECT_EQ(view->m_dwForgetLoadedFileName, 0u);
    EXPECT_EQ(Stored("ForgetLoadedFileName"), 0u);

    // Changed on screen, then OK.
    view->SetOthersDialogRunner([](COthersDlg& dialog) {
        dialog.show();
        dialog.findChild<QCheckBox*>(QString::number(COthersDlg::IDC_LOAD_LAST_DEVICE))->setChecked(false);
        dialog.findChild<QCheckBox*>(QString::number(COthersDlg::IDC_FORGET_LOADED_FILE))->setChecked(true);
        dialog.accept();
        return true;
    });
    view->OnOthers();
    EXPECT_EQ(view->m_dwLoadLastDevice, 0u);
    EXPECT_EQ(view->m_dwForgetLoadedFileName, 1u);
    EXPECT_EQ(Stored("LoadLastDevice"), 0u);
    EXPECT_EQ(Stored("ForgetLoadedFileName"), 1u);
    // Reopens the fixture's own settings file before the temporary folder is removed at the end of
    // the test.
    platform::SettingsStore::Instance().Open(settings.Path());
}

TEST_F(ViewSettingsOnBox, OthersChangesTheFlagsEvenWhenTheStoreCannotBeWritten)
{
    // A settings file below a plain file can never be written.
    QTemporaryDir dir;
    // An empty plain file whose path is then used as a folder, so the settings file below it can
    // never be created.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::SettingsStore::Instance().Open(dir.filePath("blocker/settings.json").toStdString());
    view->SetOthersDialogRunner([](COthersDlg& dialog) {
        // The runner sets the dialog's members directly and answers OK; the view must take them
        // even though the store write fails, without showing a message box.
        dialog.m_bLoadLastDevice = 1;
        dialog.m_bForgetLoadedFile = 1;
        return true;
    });
    view->OnOthers();
    EXPECT_EQ(view->m_dwLoadLastDevice, 1u);
    EXPECT_EQ(view->m_dwForgetLoadedFileName, 1u);
    EXPECT_EQ(boxes.Count(), 0u);
    platform::SettingsStore::Instance().Open(settings.Path());
}

} // namespace

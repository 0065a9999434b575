// The main view against the virtual programmer, with the program's own monitor and
// identification: start-up with and without the box, unplug and replug, closing at any moment.

#include "controls/ui/ImageButton.h"
#include "operations/ui/TonrigView.h"

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "link/EzUsbFailOver.h"
#include "link/LinkLease.h"
#include "link/ProgrammerLink.h"
#include "link/ProgrammerModel.h"
#include "operations/StartupChecks.h"
#include "platform/GuiThread.h"
#include "platform/OsVersion.h"
#include "platform/ui/GdiShim.h"
#include "platform/usb/UsbProviders.h"
#include "platform/usb/VirtualBus.h"
#include "shell/RegistryKey.h"
#include "shell/ui/StatusBar.h"
#include "sim/Box.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::ProcessEventsUntil;

namespace {

// Runs the whole application against a simulated programmer on a virtual USB bus and checks what
// the main view does with it: identification at start-up, the device-name colour, unplug and
// replug, and closing in the middle of an identification. Before each test the fixture clears the
// connected flag and points the link at its own bus. After each test it destroys the app before
// resetting the link, releases the three lease holders, and restores the idle state and the
// default model, so the next test starts from the same globals. Each test plugs a box first or
// later, calls Start, then processes events until a global operation state is reached. kLost is
// the exact text of the lost-connection message box, which LossBoxes matches.
constexpr const char* kLost = "USB connection lost!\r\nPlease replug the USB cable and restart software again.";

// Restarts each search one character past the last match, so overlapping matches count too: "aaa"
// holds "aa" twice.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MainViewProgrammer : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs before any app exists, so the app created in Start works against this test's bus.
        g_bUsbConnected = 0;
        g_ProgrammerLink.ResetForTest(bus);
    }
    void TearDown() override
    {
        // The app is destroyed first, so it no longer uses the link while the link is reset to its
        // default.
        app.reset();
        g_ProgrammerLink.ResetForTest();
        g_bUsbConnected = 0;
        // Releases all three holders in case a test ended with one still held, for instance after
        // an assertion stopped it mid-operation.
        for (LeaseHolder holder : { LeaseHolder::Operation, LeaseHolder::Setup, LeaseHolder::Identify })
            g_LinkLease.Release(holder);
        g_nOperationState = kStateIdle;
        g_nProgrammerModel = kModelZvC;
    }
    // The serial is given in lower case; the first test expects the view to show it upper-cased.
    // The box is kept in the fixture so a test can unplug and replug its port.
    std::shared_ptr<sim::Box> PlugBox(const std::string& version = "ZV-CQ Re-2.00")
    {
        sim::BoxConfig config;
        config.version = version;
        config.serial = "ab12cd34ef";
        box = sim::Box::PlugInto(*bus, config);
        return box;
    }
    void Start()
    {
        // The view pointer stays valid only until TearDown destroys the app.
        app = std::make_unique<CTonrigApp>();
        ASSERT_TRUE(app->InitInstance(false));
        view = app->MainFrame()->MainView();
    }
    std::string Log() const { return view->MessageLog().GetText(); }
    std::string FirmwarePane() const
    {
        return g_pStatusBar->GetPaneText(g_pStatusBar->CommandToIndex(CStatusBar::ID_INDICATOR_FIRMWARE));
    }
    std::size_t LossBoxes() const
    {
        // Counts only boxes whose text and caption both match, so the start-up "Did not find
        // programmer." box is not counted.
        std::size_t n = 0;
        for (const auto& b : boxes.Boxes())
            n += b.text == kLost && b.caption == "Error";
        return n;
    }
    void RunFor(platform::Duration clockTime)
    {
        // The span is measured on the installed test clock, not in wall time.
        const platform::Duration end = platform::GetClock().Now() + clockTime;
        ProcessEventsUntil([&] { return platform::GetClock().Now() >= end; });
    }

    tonrig::test::ScopedSettingsFile settings;
    // Records every message box, with IDNO as its answer.
    tonrig::test::RecordingMessageBox boxes { IDNO };
    platform::ScopedClock clock { platform::MakeScaledClock(20) }; // slow enough for a loaded machine
    std::shared_ptr<platform::usb::VirtualBus> bus = std::make_shared<platform::usb::VirtualBus>();
    // Routes the app's USB access to the virtual bus for the fixture's lifetime.
    platform::usb::ScopedUsbProvider usb { bus };
    std::shared_ptr<sim::Box> box;
    std::unique_ptr<CTonrigApp> app;
    CTonrigView* view = nullptr;
};

TEST_F(MainViewProgrammer, PluggedStartUpIdentifiesTheBoxOnce)
{
    PlugBox();
    Start();
    // Identification is already under way when Start returns, before any event has been processed.
    EXPECT_EQ(g_nOperationState, kStateIdentifying);
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle; }, 60s)) << Log();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Please wait..."), 1u) << log;
    EXPECT_EQ(Count(log, "Ready\n"), 1u) << log;
    // The line naming the system, followed by "(", must be logged exactly once.
    EXPECT_EQ(Count(log, LinuxSystemName(platform::ProbeOsVersion().prettyName) + "("), 1u) << log;
    EXPECT_EQ(view->m_strHardwareVersion, "ZV-CQ Re-2.00");
    EXPECT_EQ(view->m_strHardwareSerial, "AB12CD34EF");
    EXPECT_EQ(g_nProgrammerModel, kModelZvCQ);
    EXPECT_EQ(FirmwarePane(), "Firmware Rev: ZV-CQ Re-2.00");
    CRegistryKey key;
    DWORD ok = 0;
    // A successful identification stores USBDriverOK as 1 under the settings key.
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings"));
    EXPECT_TRUE(key.ReadDword("USBDriverOK", ok));
    EXPECT_EQ(ok, 1u);
    // Five more seconds pass without a second identification, a second "Ready" or any message box.
    RunFor(5s);
    EXPECT_EQ(view->IdentificationCount(), 1);
    EXPECT_EQ(Count(Log(), "Ready\n"), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Field 131 after an identification: green on the quick models, else the button text colour;
// the caption takes no click.
void CheckDeviceNameColour(CTonrigView* view, COLORREF colour)
{
    auto* name = qobject_cast<CImageButton*>(view->GetDlgItem(CTonrigView::IDC_DEVICE_NAME));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->TextColor(), colour);
    // A press and a release sent at the centre must neither emit clicked nor leave the button
    // down.
    QSignalSpy clicked(name, &QAbstractButton::clicked);
    const QPointF at(name->width() / 2, name->height() / 2);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, name->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, name->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(name, &press);
    QApplication::sendEvent(name, &release);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(name->isDown());
}

TEST_F(MainViewProgrammer, TheDeviceNameIsGreenOnAQuickModel)
{
    PlugBox("ZV-CQ Re-2.00");
    Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle; }, 60s)) << Log();
    CheckDeviceNameColour(view, RGB(0, 144, 0));
}

TEST_F(MainViewProgrammer, TheDeviceNameKeepsTheButtonTextColourOnOtherModels)
{
    PlugBox("ZV-C Re-2.00");
    Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle; }, 60s)) << Log();
    CheckDeviceNameColour(view, GetSysColor(COLOR_BTNTEXT));
}

TEST_F(MainViewProgrammer, UnpluggedStartUpThenPlugUnplugReplug)
{
    Start();
    EXPECT_EQ(g_nOperationState, kStateDisconnected);
    // With no box present, start-up shows a single "Did not find programmer." box.
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.Count() == 1; }));
    EXPECT_EQ(boxes.Boxes()[0].caption, "Did not find programmer.");

    // Plugging the box in after start-up leads to an identification without a restart.
    PlugBox();
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle; }, 60s)) << Log();
    EXPECT_EQ(view->IdentificationCount(), 1);

    box->Port()->Unplug();
    // The unplug must both bring the state to disconnected and show exactly one loss box; the
    // firmware pane then goes back to dashes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateDisconnected && LossBoxes() == 1; }, 60s));
    EXPECT_EQ(FirmwarePane(), "Firmware Rev: ---");
    // Three more seconds do not bring a second loss box.
    RunFor(3s);
    EXPECT_EQ(LossBoxes(), 1u);

    // A replug gives a second identification, and no further loss box.
    box->Port()->Plug();
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return g_nOperationState == kStateIdle && view->IdentificationCount() == 2; }, 60s))
        << Log();
    RunFor(3s);
    EXPECT_EQ(view->IdentificationCount(), 2);
    EXPECT_EQ(LossBoxes(), 1u);
}

TEST_F(MainViewProgrammer, ClosingDuringASlowIdentificationJoinsEverything)
{
    sim::BoxConfig config;
    config.version = "ZV-CQ Re-2.00";
    config.reenumerationDelay = 60s; // the firmware download takes its time to come back
    box = sim::Box::PlugInto(*bus, config);
    Start();
    // Waits until identification holds the link lease, then one second more, so the close lands
    // while the box is still away.
    ASSERT_TRUE(ProcessEventsUntil([&] { return g_LinkLease.Holder() == LeaseHolder::Identify; }, 60s));
    RunFor(1s);
    QElapsedTimer timer;
    timer.start();
    app->MainFrame()->close();
    // Closing must return within ten seconds of real time even though the box would not come back
    // for 60s on the test clock; by then the view is shut down, the identification worker has
    // stopped and the monitor is gone.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(view->IsShutDown());
    EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Identify));
    EXPECT_EQ(view->Monitor(), nullptr);
}

} // namespace

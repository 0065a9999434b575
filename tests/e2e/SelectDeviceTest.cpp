// Choosing a chip the way a user does: Ctrl+D in the main window, type part of its name,
// highlight it, Select (or Cancel), over the shipped device list.

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/DeviceLists.h"
#include "catalogue/ui/DeviceSelectDlg.h"
#include "link/LinkLease.h"
#include "operations/DeviceSetup.h"
#include "operations/OperationState.h"
#include "operations/ui/TonrigView.h"
#include "platform/Folders.h"

#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture for the device-choice tests. Each test starts with the shipped lists loaded fresh, entry
// 44 of the class table as the current device and entry 41 as the previous one. These known
// starting values are what the Cancel test checks against after the dialog closes.
class SelectDevice : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh application-data folder gets the shipped lists installed.
        const QString folder = QString::fromStdString(GetAppDataFolder());
        // Deleting the three list files before InitInstance means the lists loaded below cannot
        // come from copies left by an earlier run.
        for (const char* name : { "/devices.txt", "/devicesQ8U.txt", "/customdevices.txt" })
            QFile::remove(folder + name);
        SetShippedDeviceListSource({});
        ASSERT_TRUE(app.InitInstance(true));
        InitDeviceClassTable();
        LoadDeviceLists(true);
        // Both tests search for 27C256, so a shipped list without it stops the test here rather
        // than inside the dialog.
        ASSERT_NE(g_DeviceLibrary.FindDevice("27C256"), nullptr);
        g_CurrentDevice = g_DeviceClassTable[44];
        g_PreviousDevice = g_DeviceClassTable[41];
        // The main frame is made the active window so that the Ctrl+D sent later reaches its
        // shortcut.
        QApplication::setActiveWindow(app.MainFrame());
    }
    void TearDown() override
    {
        // The library and both device globals are reset, so the next test's SetUp starts from
        // nothing.
        g_DeviceLibrary.FreeAll();
        g_CurrentDevice = CDeviceClass();
        g_PreviousDevice = CDeviceClass();
    }

    // Ctrl+D, then `inDialog` inside the dialog's own event loop.
    void ChooseWith(const std::function<void(CDeviceSelectDlg&)>& inDialog)
    {
        // `ran` shows whether the queued callback ran while Ctrl+D was being handled. An ASSERT
        // inside the lambda only returns from the lambda, so the EXPECT on `ran` is what fails the
        // test when no dialog opened.
        bool ran = false;
        // A zero-delay timer only fires once an event loop runs. Here that loop is the modal
        // dialog's, entered from the key click below, which does not return until the dialog
        // closes.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CDeviceSelectDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ran = true;
            auto* search = static_cast<QLineEdit*>(dlg->GetDlgItem(CDeviceSelectDlg::IDC_SEARCH));
            // The search is typed in lower case, but the row is matched against the upper-case
            // name, so the 27C256 row must still be listed after this search.
            QTest::keyClicks(search, "27c256");
            auto* devices = static_cast<QListView*>(dlg->GetDlgItem(CDeviceSelectDlg::IDC_DEVICES));
            int row = -1;
            // If the name appears more than once, the last matching row is kept. A row of -1 means
            // no match was found.
            for (int r = 0; r < devices->model()->rowCount(); ++r)
                if (devices->model()->index(r, 0).data().toString() == "27C256")
                    row = r;
            ASSERT_GE(row, 0);
            const QModelIndex index = devices->model()->index(row, 0);
            // Scrolling first puts the row's visual rectangle inside the viewport, so the click
            // lands on it.
            devices->scrollTo(index);
            QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualRect(index).center());
            // The callback must close the dialog with OK or Cancel. That ends the dialog's loop
            // and lets the key click return.
            inDialog(*dlg);
        });
        CTonrigView* view = app.MainFrame()->MainView();
        // The log is cleared so that the checks on Log() see only the lines written by this
        // choice.
        view->MessageLog().OnClearAll();
        view->MessageLog().setFocus();
        QTest::keyClick(&view->MessageLog(), Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(ran);
    }
    std::string Log() const { return app.MainFrame()->MainView()->MessageLog().GetText(); }

    // Members are built in declaration order, so the settings file and message-box recorder exist
    // before `app` and are destroyed after it.
    tonrig::test::ScopedSettingsFile settings;
    tonrig::test::RecordingMessageBox boxes; // a setup without a programmer ends with a box
    CTonrigApp app;
};

TEST_F(SelectDevice, SelectMakesTheChipCurrentAndSetsTheProgrammerUpForIt)
{
    ChooseWith(
        [](CDeviceSelectDlg& dlg) { QTest::mouseClick(dlg.GetDlgItem(CDeviceSelectDlg::IDC_OK), Qt::LeftButton); });
    const CDeviceRecord* record = g_DeviceLibrary.FindDevice("27C256");
    // 130 is the class index that the finished setup later reports as current.
    EXPECT_EQ(record->m_nClassIndex, 130);
    EXPECT_EQ(g_CurrentDevice.m_strName, "27C256");
    EXPECT_EQ(g_CurrentDevice.m_nType, 1);
    // A record's own code size wins when it is positive; otherwise the size of class 130 is used.
    EXPECT_EQ(g_CurrentDevice.m_nCodeSize,
        record->m_nCodeSize > 0 ? record->m_nCodeSize : g_DeviceClassTable[130].m_nCodeSize);
    // A field holding "-1" is not compared.
    if (record->m_strManufacturer != "-1") {
        EXPECT_EQ(g_CurrentDevice.m_strManufacturer, record->m_strManufacturer);
    }
    if (record->m_strId != "-1") {
        EXPECT_EQ(g_CurrentDevice.m_strId, record->m_strId);
    }
    EXPECT_EQ(g_PreviousDevice.m_strName, "27C256");
    // Setup carries on after the dialog closes. The test therefore pumps events until the setup
    // reports idle and the link lease is released, and only then checks the class and the log.
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil([] { return g_bSetupIdle == 1 && !g_LinkLease.IsHeld(); }));
    EXPECT_EQ(g_nCurrentClass, 130);
    EXPECT_NE(Log().find("Device: 27C256"), std::string::npos) << Log();
}

TEST_F(SelectDevice, CancelLeavesThePreviousChipAndSetsNothingUp)
{
    ChooseWith([](CDeviceSelectDlg& dlg) {
        ASSERT_EQ(g_CurrentDevice.m_strName, "27C256"); // the highlight made it current meanwhile
        QTest::mouseClick(dlg.GetDlgItem(CDeviceSelectDlg::IDC_CANCEL), Qt::LeftButton);
    });
    // Highlighting had already made 27C256 current. Cancel must put both globals back to the
    // fixture's entries 44 and 41.
    EXPECT_EQ(g_CurrentDevice.m_strName, g_DeviceClassTable[44].m_strName);
    EXPECT_EQ(g_PreviousDevice.m_strName, g_DeviceClassTable[41].m_strName);
    // The predicate is never true, so this only pumps events for 20 ms. That gives any queued
    // setup a chance to log, which makes the absence check below meaningful.
    tonrig::test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(Log().find("Device: "), std::string::npos) << Log();
}

} // namespace

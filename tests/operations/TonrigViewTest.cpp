/*
 * The main view under test, on a virtual USB bus with no programmer and a scoped settings file.
 * Each test builds its own view and checks what one call does: construction and OnInitialUpdate
 * set globals and read stored settings, and buttons, tabs and buffers are found by id. Commands
 * check the operation state, the link lease and the current device before they act. Message boxes
 * go to a recorder, and posted events are delivered by hand. Tests that change the device table,
 * the language or the current device restore them before they end.
 */
#include "operations/ui/TonrigView.h"

#include "catalogue/ChipPicture.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/ui/ChipLocationDlg.h"
#include "controls/ui/ImageButton.h"
#include "link/LinkLease.h"
#include "operations/ui/View2Header.h"
#include "operations/ui/ViewSetup.h"
#include "shell/Language.h"
#include "shell/LanguageLoader.h"

#include "platform/OsVersion.h"
#include "platform/usb/UsbProviders.h"
#include "platform/usb/VirtualBus.h"
#include "shell/RegistryKey.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include <QCheckBox>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// Counts occurrences by searching again one character past each match, so overlaps count: "aa"
// occurs twice in "aaa". Tests use a count of 1 to show that a line was logged once and not twice.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MainView : public testing::Test {
protected:
    void TearDown() override
    {
        // Tests change the operation state and the language texts, and these outlive the view, so
        // each test starts from idle and the default texts.
        g_nOperationState = kStateIdle;
        g_Language.Reset();
    }
    // No USB devices of the host, no programmer: the default hooks.
    platform::usb::ScopedUsbProvider usb { std::make_shared<platform::usb::VirtualBus>() };
    tonrig::test::ScopedSettingsFile settings;
};

TEST_F(MainView, ConstructionAndStartUpSetTheGlobalsAndReadTheFlags)
{
    {
        CRegistryKey key;
        // Create then Open: the values are written under the same key the view reads at start-up.
        key.Create(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings");
        key.Open(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings");
        key.WriteDword("LoadLastDevice", 1);
        key.WriteDword("ForgetLoadedFileName", 1);
    }
    g_nOperationState = 4;
    g_nCurrentClass = 12;
    {
        CTonrigView view;
        // The constructor sets the state to 1 and clears the class, but leaves g_pMainView null:
        // only OnInitialUpdate publishes the view.
        EXPECT_EQ(g_nOperationState, 1);
        EXPECT_EQ(g_nCurrentClass, kNoDeviceClass);
        EXPECT_EQ(g_pMainView, nullptr);
        EXPECT_TRUE(view.m_strHardwareVersion.empty());
        EXPECT_TRUE(view.m_strHardwareSerial.empty());

        view.OnInitialUpdate();
        EXPECT_EQ(g_pMainView, &view);
        EXPECT_EQ(view.m_dwLoadLastDevice, 1u);
        EXPECT_EQ(view.m_dwForgetLoadedFileName, 1u);
        EXPECT_EQ(view.m_strOffsetTitle, "OFFSET");
        EXPECT_EQ(view.m_CodeBuffer.size(), CTonrigView::kCodeBufferSize);
        EXPECT_EQ(&view.m_CodeBuffer, &view.Buffers().Buffer(0));
        EXPECT_EQ(view.m_CodeBuffer.front(), 0xFF);
    }
    // The destructor unpublishes the view, so nothing is left pointing at a dead object.
    EXPECT_EQ(g_pMainView, nullptr);
}

TEST_F(MainView, PanesByIdWithTheirTextsAndTheFourBuffers)
{
    CTonrigView view;
    view.OnInitialUpdate();
    const char* buttons[] = { "Device", "ID", "Read", "Erase", "Blank Check", "Write", "Verify", "Auto Mode" };
    // Ids 123 to 130 are the eight command buttons in the order of buttons, so buttons[id - 123]
    // is the caption for id.
    for (int id = 123; id <= 130; ++id) {
        auto* button = qobject_cast<QPushButton*>(view.GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text().toStdString(), buttons[id - 123]);
    }
    auto* tab = qobject_cast<QTabBar*>(view.GetDlgItem(CTonrigView::IDC_TAB));
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->count(), 2);
    EXPECT_EQ(tab->tabText(0), "Message Log");
    EXPECT_EQ(tab->tabText(1), "Buffer");
    EXPECT_EQ(tab->font().pixelSize(), 16);
    EXPECT_EQ(view.GetDlgItem(CTonrigView::IDC_MESSAGE_LOG), &view.MessageLog());
    // The script pane shows only with its tab; the command line sits under the log.
    for (int id : { 101, 133, 134 })
        EXPECT_TRUE(view.GetDlgItem(id)->isHidden()) << id;
    for (int id : { 121, 131, 132, 135 })
        EXPECT_FALSE(view.GetDlgItem(id)->isHidden()) << id;
    auto* name = qobject_cast<CImageButton*>(view.GetDlgItem(131));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "-");
    EXPECT_FALSE(name->IsMouseEnabled());
    EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view.GetDlgItem(999), nullptr);

    struct Buffer {
        const std::vector<BYTE>& bytes;
        const std::vector<BYTE>& model; // the buffer model's
        std::size_t expected;
    };
    buffer::CBufferModel& model = view.Buffers();
    const Buffer buffers[]
        = { { view.m_CodeBuffer, model.Buffer(0), 524288 }, { view.m_DataBuffer, model.Buffer(1), 4096 },
              { view.m_ConfigBuffer, model.Buffer(2), 16 }, { view.m_ConfigWordBuffer, model.ConfigWord(), 16 } };
    for (const Buffer& b : buffers) {
        EXPECT_EQ(b.bytes.size(), b.expected);
        // The view's buffer members are the model's buffers themselves, not copies, so a write
        // through either one shows in the other.
        EXPECT_EQ(&b.bytes, &b.model);
        EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](BYTE x) { return x == 0xFF; }));
    }
    ASSERT_NE(view.m_hPaused, nullptr);
    ASSERT_NE(view.m_hCommandReady, nullptr);
    EXPECT_FALSE(view.m_hPaused->IsSet());
    EXPECT_FALSE(view.m_hCommandReady->IsSet());
    EXPECT_EQ(CTonrigView::kProgramVersion, 741);
    EXPECT_EQ(view.m_dwStepDelay, 59u);
}

TEST_F(MainView, StoredPaneFontsReplaceTheDefaults)
{
    {
        CRegistryKey key;
        key.Create(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings\\MessageLogFont");
        key.WriteString("FaceName", "DejaVu Sans Mono");
        key.WriteDword("PointSize", 11);
        key.Create(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings");
        key.WriteString("LastOpenedScriptFileName", "/scripts/a.txt");
    }
    CTonrigView view;
    view.OnInitialUpdate();
    EXPECT_EQ(view.MessageLog().GetFontSize(), 11);
    EXPECT_EQ(view.m_strLastOpenedScriptFileName, "/scripts/a.txt");
    auto* script = qobject_cast<CRichEditCtrlExtend*>(view.GetDlgItem(CTonrigView::IDC_SCRIPT_PANE));
    ASSERT_NE(script, nullptr);
    // Only the message log font was stored, so the script pane keeps its size of 10.
    EXPECT_EQ(script->GetFontSize(), 10);
}

TEST_F(MainView, ByteSwapActsOnlyWhileNoOperationRuns)
{
    CTonrigView view;
    view.m_CodeBuffer = { 1, 2, 3, 4, 5 };

    struct Case {
        int state;
        std::vector<BYTE> after;
    };
    // The cases run in order on the same buffer, so the third case undoes the swap of the second.
    const Case cases[] = {
        { 3, { 1, 2, 3, 4, 5 } }, // reading: untouched
        { 1, { 2, 1, 4, 3, 5 } }, // idle: pairs swapped, the odd fifth byte stays
        { 0, { 1, 2, 3, 4, 5 } }, // disconnected is not busy: swapped back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        g_nOperationState = c.state;
        view.OnByteSwap();
        EXPECT_EQ(view.m_CodeBuffer, c.after);
    }
}

TEST_F(MainView, OpenFileRequestsStoreThePathAndNeedALiveView)
{
    tonrig::test::RecordingMessageBox boxes; // the files do not exist
    // With no live view the request is refused at once rather than queued.
    EXPECT_FALSE(CTonrigView::PostOpenFile("/nowhere.bin")); // no view
    auto view = std::make_unique<CTonrigView>();
    view->OnInitialUpdate();
    ASSERT_TRUE(CTonrigView::PostOpenFile("/data/a.bin"));
    // The path is stored only when the posted event is delivered, not when it is posted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->m_strFileName, "/data/a.bin");

    ASSERT_TRUE(CTonrigView::PostOpenFile("/data/b.bin"));
    view.reset();
    // The view is destroyed while its request is still queued; delivering the request afterwards
    // must neither crash nor bring back a main view.
    QCoreApplication::sendPostedEvents(); // the request finds no view and is dropped
    EXPECT_EQ(g_pMainView, nullptr);
}

// The rest of the program holds the view as an IMainView: made as a child its parent owns, it
// is TheMainView() from its start-up on, and no longer once its parent has deleted it.
TEST_F(MainView, TheInterfacesViewIsOwnedByItsParentAndKnownOnlyWhileItLives)
{
    auto parent = std::make_unique<QWidget>();
    IMainView* view = CreateMainView(parent.get());
    const QPointer<QWidget> widget = view->Widget();
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget->parentWidget(), parent.get());
    // Creating the view does not publish it; TheMainView follows OnInitialUpdate and the widget's
    // lifetime.
    EXPECT_EQ(TheMainView(), nullptr);

    view->OnInitialUpdate();
    EXPECT_EQ(TheMainView(), view);
    view->Log("Through the interface.\r\n", IMainView::kLogError);
    EXPECT_EQ(Count(view->MessageLog().GetText(), "Through the interface."), 1u);

    parent.reset();
    // The QPointer becomes null, which shows the parent deleted the view; no test code deletes it.
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(TheMainView(), nullptr);
}

// A second view (a test's, a dialog's) that comes and goes leaves the main view's log fed with
// the catalogue's lines.
TEST_F(MainView, AnotherViewThatEndsLeavesTheCatalogueLinesToTheMainView)
{
    InitLanguageForView();
    CTonrigView main;
    main.OnInitialUpdate();
    {
        // This view is never set up, and its destructor must not take the catalogue log away from
        // main.
        CTonrigView other;
    }
    DeviceListLog("A catalogue line.", RGB(0, 0, 0));
    EXPECT_EQ(Count(main.MessageLog().GetText(), "A catalogue line."), 1u);
}

TEST_F(MainView, DeviceCommandsWithoutADeviceShowTheNoDeviceBox)
{
    InitLanguageForView();
    tonrig::test::RecordingMessageBox boxes;
    CTonrigView view;
    view.OnRead();
    view.OnWrite();
    // Each command without a device shows its own box, and neither one leaves the idle state.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "No device selected.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    EXPECT_EQ(g_nOperationState, kStateIdle);
}

TEST_F(MainView, CommandsAndLoadsRefuseWhileAWorkerHoldsTheLink)
{
    InitLanguageForView();
    tonrig::test::RecordingMessageBox boxes;
    CTonrigView view;
    // While the setup holds the lease, commands and loads only log a wait line: no box, and no
    // stored file name.
    ASSERT_TRUE(g_LinkLease.Take(LeaseHolder::Setup));
    view.OnRead();
    view.OnWrite();
    view.OpenFileByName("/data/c.bin");
    g_LinkLease.Release(LeaseHolder::Setup);
    const std::string log = view.MessageLog().GetText();
    EXPECT_EQ(Count(log, "Please wait..."), 2u) << log;
    EXPECT_NE(log.find("Open: the programmer is busy with the device setup."), std::string::npos) << log;
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(view.m_strFileName.empty());
    // With the lease released the same command gets past the lease check and stops at the missing
    // device, which shows one box.
    view.OnRead(); // free again: on to the device check
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(MainView, BufferRefreshDeviceSetupAndScriptTextMessages)
{
    tonrig::test::RecordingMessageBox boxes;
    CTonrigView view;
    // Set by hand rather than by OnInitialUpdate, so the messages find a main view; it is cleared
    // at the end so no later test sees a dead view.
    g_pMainView = &view;
    EXPECT_EQ(view.OnMessage(WM_BUFFER_REFRESH, 0, 0), 0);
    EXPECT_FALSE(view.GetDlgItem(CTonrigView::IDC_HEX_VIEW)->isHidden());
    // No device: nothing to set up.
    EXPECT_EQ(view.OnMessage(WM_DEVICE_SETUP, 0, 0), 0);
    EXPECT_FALSE(view.DeviceSetupOwner().Setup().Busy());
    view.OnRunScriptText("LOG typed");
    // The script text runs on a worker thread and its log line arrives through the event loop, so
    // the test polls events until it appears.
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil(
        [&] { return view.MessageLog().GetText().find("typed\n") != std::string::npos; }));
    EXPECT_EQ(view.MessageLog().GetText().find("LOG typed"), std::string::npos) << "a LOG line is not echoed";
    g_pMainView = nullptr;
}

TEST_F(MainView, HeaderPicturesAndCaptionsFollowTheLanguage)
{
    CTonrigView view;
    view.OnInitialUpdate();
    CView2Header header;
    EXPECT_EQ(g_pView2Header, &header);
    header.setJumperPicture(kNoDeviceClass);
    g_nCurrentClass = 239;
    g_CurrentDevice = g_DeviceClassTable[239];
    g_CurrentDevice.m_strPackage = "PLCC32";
    // The header reads the current device again on Refresh; its texts change only after this call.
    header.Refresh();
    EXPECT_EQ(header.AdapterText(), "Adapter: No adapter required for DIP chip.");
    EXPECT_EQ(header.PackageText(), "Package: PLCC32");
    EXPECT_EQ(header.PinPatternText(), "DIP Setting: ");
    EXPECT_EQ(header.OptionBox(HeaderOption::IdCheck)->text(), "ID Check");
    EXPECT_EQ(header.OptionBox(HeaderOption::TempUnprotect)->text(), "Temp. Unprotect");
    const auto label = [&](const char* name) { return header.findChild<QLabel*>(name)->text().toStdString(); };
    EXPECT_EQ(label("FileOffsetLabel"), "File Offset(Hex)");
    EXPECT_EQ(label("DeviceOffsetLabel"), "Device Offset(Hex)");
    EXPECT_EQ(label("DelayFactorLabel"), "Delay Factor");

    g_CurrentDevice.m_strAdapter = "ADP-8";
    header.Refresh();
    const CDeviceClass saved = g_DeviceClassTable[5];
    g_DeviceClassTable[5].m_strCpldDip = "101010101010";
    header.setJumperPicture(5);
    // The table entry is restored straight after setJumperPicture, yet the pin pattern still shows
    // the changed value, so the header took the text when setJumperPicture was called.
    g_DeviceClassTable[5] = saved;
    EXPECT_EQ(header.AdapterText(), "Adapter: ADP-8");
    EXPECT_EQ(header.PinPatternText(), "DIP Setting: 101010101010");

    // Another language: every caption follows.
    std::vector<std::string> texts(g_LanguageDefaults.begin(), g_LanguageDefaults.end());
    texts[37] = "Adapteur";
    texts[42] = "Controle ID";
    texts[132] = "Decalage fichier";
    texts[170] = "Boitier";
    g_Language.Reset();
    // A full copy of the defaults with four entries changed, so every other caption keeps its
    // default text.
    g_Language.SetTexts(texts.data(), static_cast<int>(texts.size()));
    header.ApplyLanguage();
    view.ApplyLanguage();
    EXPECT_EQ(header.AdapterText(), "Adapteur: ADP-8");
    EXPECT_EQ(header.PackageText(), "Boitier: PLCC32");
    EXPECT_EQ(header.OptionBox(HeaderOption::IdCheck)->text(), "Controle ID");
    EXPECT_EQ(label("FileOffsetLabel"), "Decalage fichier(Hex)");
    // The default language and an empty current device are restored so later tests do not inherit
    // this one's globals.
    InitLanguageForView();
    g_nCurrentClass = kNoDeviceClass;
    g_CurrentDevice = CDeviceClass();
}

TEST_F(MainView, HeaderPaneHasTheChipLocationButton)
{
    CTonrigView view;
    view.OnInitialUpdate();
    CView2Header header;
    auto* button = qobject_cast<QPushButton*>(header.GetDlgItem(CView2Header::IDC_CHIP_LOCATION));
    ASSERT_NE(button, nullptr);
    button->setText("changed");
    // ApplyLanguage sets the caption again, replacing the text the test put there.
    header.ApplyLanguage();
    EXPECT_EQ(button->text(), "Chip Location");
    // The button opens the chip location dialog on the current device's picture.
    g_nCurrentClass = 200;
    g_CurrentDevice = g_DeviceClassTable[200];
    g_CurrentDevice.m_strPackage = "DIP24";
    g_CurrentDevice.m_strAdapter.clear();
    std::vector<int> shown;
    // The runner takes the place of showing the dialog, so the click returns at once and the test
    // can read which picture the dialog was given.
    header.SetChipLocationRunner([&shown](CChipLocationDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Chip Location");
        shown.push_back(dialog.ShownPicture());
    });
    button->click();
    // Exactly one dialog opened, showing the DIP24 picture for this device's package.
    EXPECT_EQ(shown, std::vector<int> { chip_picture::kDip24 });
    g_nCurrentClass = kNoDeviceClass;
    g_CurrentDevice = CDeviceClass();
}

TEST_F(MainView, TheWindowsQuestionIsNoHereAndAFailedDetectionSaysSoOnce)
{
    tonrig::test::RecordingMessageBox boxes;
    CTonrigView view;
    // On this platform the answer is no, and no box is shown.
    EXPECT_FALSE(view.GetWindowsVersion());
    EXPECT_EQ(boxes.Count(), 0u);

    // A probe that returns empty facts counts as a failed detection, which shows one box with this
    // caption.
    const platform::ScopedOsVersionProbe failing([] { return platform::OsFacts {}; });
    EXPECT_FALSE(view.GetWindowsVersion());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Failed in call to detect OS Version\n");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Tonrig");
}

} // namespace

#pragma once
// The whole program without a programmer, for the tests of edits never dropped unasked: started
// afresh with a.bin loaded, edits made as a person makes them, and the questions the boxes got.

#include "operations/ui/BufferCommands.h"

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "buffer/BufferModel.h"
#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/ui/DeviceSelectDlg.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/ConfigGrid.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/ViewSetup.h"
#include "platform/GuiThread.h"
#include "shell/MenuTable.h"
#include "shell/RegistryKey.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include "support/ViewGlobalsReset.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tonrig::test::unsaved {

using Bytes = std::vector<std::uint8_t>;
using tonrig::test::ProcessEventsUntil;

constexpr int k27C256 = 130; // 32 KB EPROM
constexpr std::size_t kSize = 0x8000;

inline Bytes Image(unsigned seed)
{
    Bytes bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 13);
    return bytes;
}

using tonrig::test::Occurrences;
using tonrig::test::WriteFileText;

class UnsavedChanges : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No programmer here, and none is looked for: the installer's question would otherwise come
        // whenever its timer gets there first and take a test's answer.
        CRegistryKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zelvo USB Programmer\\Settings"));
        ASSERT_TRUE(key.WriteDword("USBDriverOK", 1));
        a = Path("a.bin");
        b = Path("b.bin");
        saved = Path("saved.bin");
        for (const auto& [path, seed] : { std::pair { a, 1u }, std::pair { b, 2u } }) {
            const Bytes image = Image(seed);
            WriteFileText(path, std::string(image.begin(), image.end()));
        }
    }
    void TearDown() override
    {
        app.reset();
        tonrig::test::ResetViewGlobals();
    }

    // The program afresh, 32 KB EPROM selected, a.bin loaded.
    void Start()
    {
        app.reset();
        platform::ResetShutdownForTest();
        boxes.Clear();
        app = std::make_unique<CTonrigApp>();
        ASSERT_TRUE(app->InitInstance(false));
        view = app->MainFrame()->MainView();
        commands = &view->BufferCommands();
        InitDeviceClassTable();
        g_CurrentDevice = g_DeviceClassTable[k27C256];
        g_nCurrentClass = k27C256;
        commands->SetSaveFileChooser([this](const std::string&, const std::string&) {
            ++saveAsRuns;
            return CBufferCommands::FileChoice { saveAsAnswer, "" };
        });
        commands->SetOpenFileChooser([this](const std::string&, const std::string&) {
            return CBufferCommands::FileChoice { b, "" };
        });
        commands->SetOptionsRunner([](CFileOptionsDlg& dialog) {
            dialog.accept();
            return true;
        });
        saveAsRuns = 0;
        view->OpenFileByName(a);
        ASSERT_EQ(Main(), Image(1));
        ASSERT_EQ(boxes.Count(), 0u);
    }
    // Types "AB" over byte `at` (the first) of the code buffer in the hex editor.
    void TypeEdit(std::size_t at = 0)
    {
        commands->ShowBufferTab(1);
        commands->HexView()->SetCursor(at);
        for (char c : std::string("AB")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(c)));
            QApplication::sendEvent(commands->HexView(), &press);
        }
        ASSERT_EQ(Main()[at], 0xAB);
    }
    // Makes buffer `index` the current one and shows it, as a click on its option does.
    void Show(int index)
    {
        view->m_nBufferIndex = index;
        commands->SetBufferIndex(index);
        commands->ShowBufferTab(1);
    }
    // Picks RC for the one field of the GRIDTEST PIC in the configuration grid.
    void PickRc()
    {
        Show(buffer::kConfigWord);
        ASSERT_TRUE(view->ConfigGridShown());
        CConfigGrid& grid = view->ConfigGrid();
        grid.SetFocusCell(1, CConfigGrid::kSettingColumn);
        grid.OnGridClick(1);
    }
    // The program afresh with the GRIDTEST PIC current and `file` opened.
    void ReopenOnGridPic(const std::string& file)
    {
        Start();
        g_nCurrentClass = 321;
        g_CurrentDevice = g_DeviceClassTable[321];
        g_CurrentDevice.m_strName = "GRIDTEST";
        view->OpenFileByName(file);
    }
    Bytes Edited() const
    {
        Bytes bytes = Image(1);
        bytes[0] = 0xAB;
        return bytes;
    }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    Bytes& Main() { return view->Buffers().Buffer(buffer::kMainBuffer); }
    std::string Log() const { return view->MessageLog().GetText(); }
    std::string Title() const { return app->MainFrame()->windowTitle().toStdString(); }
    bool Execute(UINT id) { return app->MainFrame()->Commands().Execute(id); }
    // The boxes that asked about edited buffers.
    std::size_t Asked() const
    {
        std::size_t n = 0;
        for (const auto& box : boxes.Boxes())
            n += box.text == CUnsavedEditsGuard::kEditsQuestion;
        return n;
    }

    tonrig::test::ScopedSettingsFile settings;
    tonrig::test::RecordingMessageBox boxes { IDOK };
    QTemporaryDir dir;
    std::string a, b, saved;
    std::string saveAsAnswer; // what Save As is given: empty cancels it
    int saveAsRuns = 0;
    std::unique_ptr<CTonrigApp> app;
    CTonrigView* view = nullptr;
    CBufferCommands* commands = nullptr;
};

// The answers to "save the buffer first?" and what each must lead to.
struct SaveAnswer {
    const char* name;
    int answer;
    std::string saveAs; // what Save As is given; empty: it is cancelled
    bool goesOn;
};
inline const SaveAnswer kSaveAnswers[] = {
    { "Yes", IDYES, "saved.bin", true },
    { "Yes, Save As cancelled", IDYES, "", false },
    { "No", IDNO, "", true },
    { "Cancel", IDCANCEL, "", false },
};

enum class Way { Open, RecentFile, LaterRecentFile, Exit, WindowClose };

class UnsavedBuffer : public UnsavedChanges {
protected:
    // Goes the way: a load of b.bin, or the program's end.
    void Go(Way way)
    {
        switch (way) {
        case Way::Open:
            ASSERT_TRUE(Execute(ID_FILE_OPEN));
            break;
        case Way::RecentFile:
            app->AddToRecentFileList(b);
            ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1));
            break;
        case Way::LaterRecentFile:
            app->AddToRecentFileList(b);
            app->AddToRecentFileList(Path("other.bin"));
            ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1 + 1));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents(); // the request is posted
            break;
        case Way::Exit:
            ASSERT_TRUE(Execute(ID_APP_EXIT));
            break;
        case Way::WindowClose:
            app->MainFrame()->close();
            break;
        }
    }
};

// Device changes over the buffers: chosen as a person chooses (through the selection dialog or
// a typed DEVICE line) or by a script, each waited for to its setup's end.
class UnsavedBufferDevice : public UnsavedBuffer {
protected:
    void TearDown() override
    {
        UnsavedBuffer::TearDown();
        g_DeviceLibrary.FreeAll();
        g_PreviousDevice = CDeviceClass();
    }

    enum class Choice { SelectCommand, DeviceButton, TypedLine };
    static const char* Name(Choice way)
    {
        switch (way) {
        case Choice::SelectCommand:
            return "the Select Device command";
        case Choice::DeviceButton:
            return "the Device button";
        case Choice::TypedLine:
            return "a typed DEVICE line";
        }
        return "";
    }
    // Chooses the device as a person does (the two commands through the selection dialog), and
    // waits for its setup.
    void Choose(Choice way, const std::string& name)
    {
        bool ran = way == Choice::TypedLine;
        if (!ran) {
            // In the dialog: the search, a click on the device (which makes it current), Select.
            QTimer::singleShot(0, [&] {
                auto* dlg = qobject_cast<CDeviceSelectDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                ran = true;
                QTest::keyClicks(static_cast<QLineEdit*>(dlg->GetDlgItem(CDeviceSelectDlg::IDC_SEARCH)), name.c_str());
                auto* devices = static_cast<QListView*>(dlg->GetDlgItem(CDeviceSelectDlg::IDC_DEVICES));
                int row = -1;
                for (int r = 0; r < devices->model()->rowCount(); ++r)
                    if (devices->model()->index(r, 0).data().toString().toStdString() == name)
                        row = r;
                if (row < 0)
                    dlg->reject();
                ASSERT_GE(row, 0);
                const QModelIndex index = devices->model()->index(row, 0);
                devices->scrollTo(index);
                QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualRect(index).center());
                EXPECT_EQ(g_CurrentDevice.m_strName, name); // the click made it current
                QTest::mouseClick(dlg->GetDlgItem(CDeviceSelectDlg::IDC_OK), Qt::LeftButton);
            });
        }
        switch (way) {
        case Choice::SelectCommand:
            ASSERT_TRUE(Execute(ID_SELECT_DEVICE));
            break;
        case Choice::DeviceButton:
            view->OnDeviceButton();
            break;
        case Choice::TypedLine:
            view->OnRunScriptText("DEVICE " + name);
            break;
        }
        EXPECT_TRUE(ran);
        WaitForSetup();
    }
    void WaitForSetup()
    {
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->DeviceSetupOwner().Setup().Busy() && g_bSetupIdle == 1; }));
        QCoreApplication::processEvents();
    }
    std::size_t DeviceLines() const { return Occurrences(Log(), "Device: "); }
    // Runs `text` as a script file to its end and waits for the setups it asked for.
    void RunScriptToEnd(const std::string& text)
    {
        const std::string script = Path("s.zvs");
        WriteFileText(script, text);
        view->StartScriptThread(script, {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->WorkerRunning(WorkerSlot::Script) && !g_bScriptRunning; }));
        WaitForSetup();
    }
};

} // namespace tonrig::test::unsaved

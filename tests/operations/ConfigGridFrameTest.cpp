// The configuration grid inside the program's main window, whose command table puts Stop Script
// on Esc: Esc in an open setting list ends that edit and never reaches the window's command.

#include "operations/ui/ConfigGrid.h"

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "catalogue/DeviceClassTable.h"
#include "controls/ui/grid/GridInPlaceList.h"
#include "operations/OperationState.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/ViewSetup.h"
#include "platform/Folders.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include "OneFieldPic.h"
#include "support/ViewGlobalsReset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The command id bound on the frame's command table below; the bound lambda counts each time a key
// press reaches it.
constexpr UINT kStopScript = 32963;

// Typing 'R' opens the in-place list in the setting cell, and Esc goes to the list's own edit. The
// count must stay 0 and the edit must end with the cell reading "HS". A second Esc on the grid,
// with no editor open, must raise the count to exactly 1, which shows the binding works.
TEST(ConfigGridFrame, EscInAnOpenSettingListEndsTheEditAndNeverStopsAScript)
{
    // Declared outside the inner block so that the app is destroyed while the settings file and
    // the box recorder still exist.
    tonrig::test::ScopedSettingsFile settings;
    tonrig::test::RecordingMessageBox boxes;
    {
        CTonrigApp app;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        CTonrigView* view = frame->MainView();
        QCoreApplication::processEvents();

        tonrig::test::SetUpOneFieldPic(*view, "ESCTEST");
        // SetUpOneFieldPic reports through gtest assertions, and a fatal one there returns only
        // from the helper, so the test checks for it here and stops.
        if (HasFatalFailure())
            return;
        view->BufferCommands().SetBufferIndex(3);
        view->BufferCommands().ShowBufferTab(1);

        int stops = 0;
        frame->Commands().Bind(kStopScript, [&] { ++stops; });
        frame->show();
        // The frame is shown and made active before any key click, so the clicks go to the focused
        // widget inside an active window.
        QApplication::setActiveWindow(frame);
        QCoreApplication::processEvents();
        CConfigGrid& grid = view->ConfigGrid();
        ASSERT_TRUE(grid.isVisible());

        grid.SetFocusCell(1, CConfigGrid::kSettingColumn);
        grid.setFocus();
        grid.BeginCellEdit(1, CConfigGrid::kSettingColumn, QPoint(-1, -1), GridEditStart::Char('R'));
        // The list is looked up among the viewport's children; a null result means BeginCellEdit
        // opened no list.
        auto* list = grid.viewport()->findChild<CGridInPlaceList*>();
        ASSERT_NE(list, nullptr);
        QTest::keyClick(list->Edit(), Qt::Key_Escape);
        EXPECT_EQ(stops, 0);
        EXPECT_FALSE(grid.IsItemEditing(1, CConfigGrid::kSettingColumn));
        EXPECT_EQ(grid.GetItemText(1, CConfigGrid::kSettingColumn), "HS");
        // Deletions posted with deleteLater are flushed here, so the closed editor is gone before
        // the second Esc.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        // With no editor open Esc is the window's.
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Escape);
        EXPECT_EQ(stops, 1);

        // Removes the description file written for "ESCTEST" and resets the shared operation
        // state, because both outlive the app.
        QFile::remove(QString::fromStdString(GetAppDataFolder() + "/devices/ESCTEST.dev"));
        g_nOperationState = kStateIdle;
    }
    // Runs after the app's scope has closed, so the view globals are reset only once the view is
    // gone.
    tonrig::test::ResetViewGlobals();
}

} // namespace

/*
 * Keeps one main window pointer and one application pointer in file-local globals. Register
 * overwrites any earlier entry, and Unregister clears only its own, so a late unregister of a
 * replaced object leaves the new one registered.
 */
#include "shell/ui/AppFrame.h"

namespace {

IMainWindow* g_pMainWindow = nullptr;
IApplication* g_pApplication = nullptr;

} // namespace

IMainWindow* TheMainWindow()
{
    return g_pMainWindow;
}

void RegisterMainWindow(IMainWindow* window)
{
    g_pMainWindow = window;
}

void UnregisterMainWindow(IMainWindow* window)
{
    if (g_pMainWindow == window)
        g_pMainWindow = nullptr;
}

IApplication* TheApplication()
{
    return g_pApplication;
}

void RegisterApplication(IApplication* app)
{
    g_pApplication = app;
}

void UnregisterApplication(IApplication* app)
{
    if (g_pApplication == app)
        g_pApplication = nullptr;
}

#pragma once
// The program's main window and its application object, as the code below the program reaches
// them. The program's own classes implement these and register themselves while they live; each
// accessor is null outside that lifetime, and in a run that builds a view without them.

#include <string>

class CRecentFileList;
class QMainWindow;
namespace platform {
class CommandTable;
}

class IMainWindow {
public:
    // The window itself: its title, its menu bar, the parent of dialogs.
    virtual QMainWindow* Window() = 0;
    // The commands of its menus, toolbar and shortcuts.
    virtual platform::CommandTable& Commands() = 0;

protected:
    ~IMainWindow() = default;
};

class IApplication {
public:
    virtual void AddToRecentFileList(const std::string& path) = 0;
    // The list, or null before the application has read it.
    virtual CRecentFileList* RecentFileList() const = 0;
    // The device selection, with its gate (idle, link free).
    virtual void OnDeviceList() = 0;

protected:
    ~IApplication() = default;
};

// The registered main window, or null.
IMainWindow* TheMainWindow();
void RegisterMainWindow(IMainWindow* window);
// Clears the registration only when `window` holds it.
void UnregisterMainWindow(IMainWindow* window);

// The registered application object, or null.
IApplication* TheApplication();
void RegisterApplication(IApplication* app);
// Clears the registration only when `app` holds it.
void UnregisterApplication(IApplication* app);

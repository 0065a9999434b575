// The view's side of the device description files: which file a PIC reads, and what of it the
// current device keeps.

#include "operations/ui/TonrigView.h"

#include "catalogue/DeviceClass.h"
#include "operations/LogColours.h"
#include "operations/ui/ConfigGrid.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

#include <QFileInfo>

namespace {

constexpr const char* kCannotOpenLine = "Description file %s cannot be opened: %s.";
constexpr const char* kBuiltInUsedLine
    = "Description file %s is empty or unreadable; the built-in description is used.";
constexpr const char* kNotSetUpLine
    = "Description file %s is empty or unreadable and %s has no built-in description; the device is not set up.";
constexpr const char* kNotInstalledLine = "Description file %s is not installed; the built-in description is used.";

// Nothing at all at the path (a link that leads nowhere is something: the person's).
bool NothingThere(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return !path.empty() && !info.exists() && !info.isSymLink();
}

bool ClassHasConfigWords(int index)
{
    if (index < 0 || index >= kNoDeviceClass)
        return false;
    const CPicConfigInfo* info = g_DeviceClassTable[static_cast<std::size_t>(index)].m_pPicConfig.get();
    return info && info->m_nConfigBytes > 0;
}

// The name a device's description file has when its record names none: the device name up to
// its first "*" or blank, and ".dev".
std::string DerivedDeviceFileName(const std::string& deviceName)
{
    return deviceName.substr(0, deviceName.find_first_of("* ")) + ".dev";
}

} // namespace

bool CTonrigView::LoadDeviceFile(std::string* refusal)
{
    CDeviceClass& device = g_CurrentDevice;
    CPicConfigInfo* info = device.m_pPicConfig.get();
    if (!info)
        return false;

    CConfigDescription& description = m_ConfigGrid->Description();
    const bool derived = device.m_strDeviceFile.empty();
    if (derived)
        device.m_strDeviceFile = DerivedDeviceFileName(device.m_strName);
    const std::string path = CConfigDescription::DeviceFilePath(device.m_strDeviceFile);
    // What the file sets reaches the device only once the file is taken.
    CDeviceClass read = device;
    // A file the program ships that is not there (its install failed; the next start installs it
    // again): the program's own description stands in, without a box.
    const bool standIn = NothingThere(path) && description.LoadBuiltInDeviceFile(read);
    // One there that cannot be opened is read as an empty one: the built-in description stands in.
    if (derived && !standIn && (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))) {
        const std::string shown = path.empty() ? GetAppDataFolder() + "/devices/" + device.m_strDeviceFile : path;
        MessageBox(platform::Format("File open error: %s device file", shown.c_str()), platform::kAppTitle, MB_OK);
        device.m_strDeviceFile.clear();
    }

    const std::uint8_t programLatch = info->m_nProgramLatch;
    const std::uint8_t dataLatch = info->m_nDataLatch;
    const std::uint8_t configLatch = info->m_nConfigLatch;
    const std::int32_t codeSize = device.m_nCodeSize;

    bool loaded = false;
    if (standIn) {
        loaded = true;
        Log(platform::Format(kNotInstalledLine, path.c_str()) + "\r\n", log_colours::kWarning);
    } else if (!device.m_strDeviceFile.empty()) {
        loaded = description.LoadDeviceFile(read);
        if (!description.OpenError().empty())
            Log(platform::Format(kCannotOpenLine, path.c_str(), description.OpenError().c_str()) + "\r\n", kLogError);
        if (loaded && description.WordCount() == 0 && ClassHasConfigWords(g_nCurrentClass)) {
            read = device;
            if (!description.LoadBuiltInDeviceFile(read) || description.WordCount() == 0) {
                description.ResetRecords();
                const std::string line = platform::Format(kNotSetUpLine, path.c_str(), device.m_strName.c_str());
                Log(line + "\r\n", kLogError);
                if (refusal)
                    *refusal = line;
                return false;
            }
            Log(platform::Format(kBuiltInUsedLine, path.c_str()) + "\r\n", kLogError);
        }
    }
    if (loaded) {
        CConfigDescription::TakeFileValues(read, device);
        if (info->m_bConfigSupplied) {
            // Words someone gave (a file, a read, the grid) stay; the records follow them.
            description.LoadFromDevice(device);
        } else if (description.StoreWords(*info)) {
            // The file's defaults are words a write may program.
            info->m_bConfigSupplied = true;
        }
    }

    if (g_nCurrentClass < 321) {
        info->m_nProgramLatch = programLatch;
        info->m_nDataLatch = dataLatch;
        info->m_nConfigLatch = configLatch;
        if (codeSize % 64 != 0)
            device.m_nCodeSize = codeSize;
    }
    return loaded;
}

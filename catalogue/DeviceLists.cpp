#include "catalogue/DeviceLists.h"

#include "catalogue/DeviceLibrary.h"
#include "link/ProgrammerModel.h"
#include "platform/Folders.h"
#include "platform/SafeSave.h"
#include "platform/TextFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace {

ShippedDeviceListSource g_source;

// GUI thread only, like the rest of the loader.
bool g_loading = false;
int g_deferrals = 0;
bool g_pending = false;
bool g_pendingFree = false;
ShippedDeviceList g_standIn; // for the main list of the last load, when one stood in
// The files whose install failed and was said: a reload tries again, and says it again only once
// the file has been installed in between.
std::set<std::string> g_installFailuresSaid;

std::vector<ShippedDeviceList> ResourceLists()
{
    std::vector<ShippedDeviceList> lists;
    for (const char* name : { "devices.txt", "devicesQ8U.txt" }) {
        QFile file(QString(":/devices/") + name);
        if (file.open(QIODevice::ReadOnly))
            lists.push_back({ name, file.readAll() });
    }
    return lists;
}

constexpr COLORREF kNoticeColour = RGB(192, 96, 0);
constexpr COLORREF kErrorColour = RGB(192, 0, 0);
// A list that is NUL bytes where its text should be: the path, and what is done instead.
constexpr const char* kNotTextLine = "#ERROR# %s is not a text file (it is full of NUL bytes); %s.";

std::vector<ShippedDeviceList> ShippedLists()
{
    return g_source ? g_source() : ResourceLists();
}

// The shipped list of that name, if the program ships one.
std::optional<ShippedDeviceList> ShippedList(const std::string& fileName)
{
    for (ShippedDeviceList& list : ShippedLists())
        if (list.fileName == fileName)
            return std::move(list);
    return std::nullopt;
}

// Makes `path` a file of the program's own, whole or not at all: a disk that fills up or a size
// limit halfway leaves no cut file that a later start would take for the user's. A file that is
// already there (it may have appeared since the caller looked) is the user's and stays.
void InstallFile(const QString& path, const QByteArray& contents, const char* failure)
{
    std::string why;
    const std::string name = path.toStdString();
    const int error = platform::CreateFileBytes(
        name, std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())), &why);
    if (error == 0 || error == EEXIST)
        g_installFailuresSaid.erase(name);
    else if (g_installFailuresSaid.insert(name).second)
        DeviceListLog(platform::Format("#ERROR# %s %s: %s", failure, name.c_str(), why.c_str()), kErrorColour);
}

void LoadNow(bool freeFirst)
{
    const std::string folder = GetAppDataFolder();
    if (freeFirst)
        g_DeviceLibrary.FreeAll();
    const char* main = g_nProgrammerModel.load() == kModelZvD ? "devicesQ8U.txt" : "devices.txt";
    const std::string mainPath = folder + "/" + main;
    const ShippedDeviceList standIn = std::exchange(g_standIn, {});
    const QFileInfo mainInfo(QString::fromStdString(mainPath));
    // The shipped lists are read only when one has to stand in.
    const std::optional<ShippedDeviceList> missing
        = mainInfo.exists() || mainInfo.isSymLink() ? std::nullopt : ShippedList(main);
    DeviceListLoad load;
    if (missing) {
        // Not there though it was just installed: the install failed (a full disk) and said why.
        // The program's own list stands in for this run; the next start installs it again.
        if (standIn.fileName != main)
            DeviceListLog(
                platform::Format("%s is not installed; the program's own list is used.", main), kNoticeColour);
        g_DeviceLibrary.LoadDeviceListText(missing->contents, main);
        g_standIn = *missing;
    } else if (g_DeviceLibrary.LoadDeviceList(mainPath, &load) && load.deviceLines == 0) {
        // Emptied, cut to nothing or left as NUL bytes (a crash while it was written): the
        // shipped list stands in for this run, and the user's file is left as it is.
        if (load.notText)
            DeviceListLog(
                platform::Format(kNotTextLine, mainPath.c_str(), "the program's own list is used"), kErrorColour);
        else
            DeviceListLog(
                platform::Format("%s holds no devices; the program's own list is used.", main), kNoticeColour);
        if (std::optional<ShippedDeviceList> ours = ShippedList(main)) {
            g_DeviceLibrary.LoadDeviceListText(ours->contents, main);
            g_standIn = std::move(*ours);
        }
    }

    const QString custom = QString::fromStdString(folder + "/customdevices.txt");
    if (!QFileInfo::exists(custom)) {
        InstallFile(custom, {}, "Cannot create");
        return;
    }
    QFile probe(custom);
    if (!probe.open(QIODevice::ReadOnly)) {
        DeviceListLog(
            platform::Format("#ERROR# Cannot read %s; the file is left as it is", custom.toStdString().c_str()),
            kErrorColour);
        return;
    }
    probe.close();
    DeviceListLoad customLoad;
    if (g_DeviceLibrary.LoadDeviceList(custom.toStdString(), &customLoad) && customLoad.notText)
        DeviceListLog(
            platform::Format(kNotTextLine, custom.toStdString().c_str(), "no device is taken from it"), kErrorColour);
}

void RunPending()
{
    while (g_pending && g_deferrals == 0 && !g_loading) {
        const bool freeFirst = g_pendingFree;
        g_pending = false;
        g_pendingFree = false;
        LoadDeviceLists(freeFirst);
    }
}

// The description files the program ships, into "<appdata>/devices/": a file that is there in
// any letter case is the user's and stays.
void InstallShippedDeviceDescriptions(const QString& folder)
{
    const QString devices = folder + "/devices";
    const QDir shipped(":/devices/descriptions");
    const QStringList names = shipped.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty() || !QDir().mkpath(devices))
        return;
    for (const QString& name : names) {
        if (!ResolveFileCaseInsensitive(devices.toStdString(), name.toStdString()).empty())
            continue;
        QFile source(shipped.filePath(name));
        if (source.open(QIODevice::ReadOnly))
            InstallFile(devices + "/" + name, source.readAll(), "Cannot install");
        else
            DeviceListLog(platform::Format("#ERROR# Cannot install %s: %s",
                              (devices + "/" + name).toStdString().c_str(), source.errorString().toStdString().c_str()),
                kErrorColour);
    }
}

} // namespace

void SetShippedDeviceListSource(ShippedDeviceListSource source)
{
    g_source = std::move(source);
}

void InstallShippedDeviceLists()
{
    const QString folder = QString::fromStdString(GetAppDataFolder());
    InstallShippedDeviceDescriptions(folder);
    const std::vector<ShippedDeviceList> lists = ShippedLists();
    if (lists.empty())
        return;
    for (const ShippedDeviceList& list : lists) {
        const QString path = folder + "/" + QString::fromStdString(list.fileName);
        if (!QFileInfo::exists(path))
            InstallFile(path, list.contents, "Cannot install");
    }
}

void LoadDeviceLists(bool freeFirst)
{
    InstallShippedDeviceLists();
    if (g_loading || g_deferrals > 0) {
        g_pending = true;
        g_pendingFree = g_pendingFree || freeFirst;
        return;
    }
    g_loading = true;
    LoadNow(freeFirst);
    g_loading = false;
    RunPending();
}

QByteArray StandInDeviceList(const std::string& fileName)
{
    return g_standIn.fileName == fileName ? g_standIn.contents : QByteArray();
}

DeferDeviceListReloads::DeferDeviceListReloads()
{
    ++g_deferrals;
}

DeferDeviceListReloads::~DeferDeviceListReloads()
{
    if (--g_deferrals == 0)
        RunPending();
}

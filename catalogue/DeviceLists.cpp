#include "catalogue/DeviceLists.h"

#include "catalogue/DeviceLibrary.h"
#include "link/ProgrammerModel.h"
#include "platform/Folders.h"
#include "platform/SafeSave.h"
#include "platform/TextFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

ShippedDeviceListSource g_source;

// GUI thread only, like the rest of the loader.
bool g_loading = false;
int g_deferrals = 0;
bool g_pending = false;
bool g_pendingFree = false;
ShippedDeviceList g_standIn; // for the main list of the last load, when one stood in
// The files and folders whose install failed and was said: a reload tries again, and says it
// again only once one has been there in between (installed, or put there by the person).
std::set<std::string> g_installFailuresSaid;

// A notice about a list the loads gave, with the state of the file it was about.
struct NoticeSaid {
    std::string line;
    std::string stamp;
    bool operator==(const NoticeSaid&) const = default;
};
// By the list's path. The start loads the lists twice (the second time once the programmer is
// identified), and a replug loads them again: a notice is said again only once the file changed,
// or once it was read fine in between.
std::map<std::string, NoticeSaid> g_noticesSaid;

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

// What tells one state of a file (or of what stands at its name) from another.
std::string FileStamp(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() && !info.isSymLink())
        return {};
    return platform::Format("%lld %lld %lld %d%s", static_cast<long long>(info.size()),
        static_cast<long long>(info.lastModified().toMSecsSinceEpoch()),
        static_cast<long long>(info.metadataChangeTime().toMSecsSinceEpoch()), static_cast<int>(info.permissions()),
        info.isDir() ? " folder" : "");
}

// Says `line` about the list at `path` unless the last load said it about the file as it is.
void Notice(const std::string& path, const std::string& line, COLORREF colour)
{
    NoticeSaid now { line, FileStamp(path) };
    const auto [it, added] = g_noticesSaid.try_emplace(path, now);
    if (!added && it->second == now)
        return;
    it->second = std::move(now);
    DeviceListLog(line, colour);
}

// The list at `path` was read fine: what goes wrong with it next is said.
void ReadFine(const std::string& path)
{
    g_noticesSaid.erase(path);
}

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
    g_standIn = {};
    const QFileInfo mainInfo(QString::fromStdString(mainPath));
    // The shipped lists are read only when one has to stand in.
    const std::optional<ShippedDeviceList> missing
        = mainInfo.exists() || mainInfo.isSymLink() ? std::nullopt : ShippedList(main);
    DeviceListLoad load;
    if (missing) {
        // Not there though it was just installed: the install failed (a full disk) and said why.
        // The program's own list stands in for this run; the next start installs it again.
        Notice(mainPath, platform::Format("%s is not installed; the program's own list is used.", main), kNoticeColour);
        g_DeviceLibrary.LoadDeviceListText(missing->contents, main);
        g_standIn = *missing;
    } else if (g_DeviceLibrary.LoadDeviceList(mainPath, &load) && load.deviceLines == 0) {
        // Emptied, cut to nothing or left as NUL bytes (a crash while it was written): the
        // shipped list stands in for this run, and the user's file is left as it is.
        if (load.notText)
            Notice(mainPath, platform::Format(kNotTextLine, mainPath.c_str(), "the program's own list is used"),
                kErrorColour);
        else
            Notice(mainPath, platform::Format("%s holds no devices; the program's own list is used.", main),
                kNoticeColour);
        if (std::optional<ShippedDeviceList> ours = ShippedList(main)) {
            g_DeviceLibrary.LoadDeviceListText(ours->contents, main);
            g_standIn = std::move(*ours);
        }
    } else {
        ReadFine(mainPath);
    }

    const std::string customPath = folder + "/customdevices.txt";
    const QString custom = QString::fromStdString(customPath);
    if (!QFileInfo::exists(custom)) {
        ReadFine(customPath);
        InstallFile(custom, {}, "Cannot create");
        return;
    }
    QFile probe(custom);
    if (!probe.open(QIODevice::ReadOnly)) {
        Notice(customPath, platform::Format("#ERROR# Cannot read %s; the file is left as it is", customPath.c_str()),
            kErrorColour);
        return;
    }
    probe.close();
    DeviceListLoad customLoad;
    if (g_DeviceLibrary.LoadDeviceList(customPath, &customLoad) && customLoad.notText)
        Notice(
            customPath, platform::Format(kNotTextLine, customPath.c_str(), "no device is taken from it"), kErrorColour);
    else
        ReadFine(customPath);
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
    if (names.isEmpty())
        return;
    const std::string path = devices.toStdString();
    if (!QDir().mkpath(devices)) {
        // A file of that name, or a data folder that takes no folder: said once, and each
        // description the program ships stands in for its file when a PIC asks for it.
        if (g_installFailuresSaid.insert(path).second) {
            const int obstacle = platform::SaveObstacle(path + "/" + names.first().toStdString());
            const std::string why = obstacle ? std::generic_category().message(obstacle) : "it cannot be made";
            DeviceListLog(platform::Format("#ERROR# Cannot create %s: %s", path.c_str(), why.c_str()), kErrorColour);
        }
        return;
    }
    g_installFailuresSaid.erase(path);
    for (const QString& name : names) {
        if (!ResolveFileCaseInsensitive(path, name.toStdString()).empty()) {
            g_installFailuresSaid.erase(path + "/" + name.toStdString());
            continue;
        }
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
        else
            g_installFailuresSaid.erase(path.toStdString());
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

/*
 * Gives each test program a private temporary home: SetUp creates the folder, keeps its path for
 * Root(), points the settings and data variables into it and opens the settings store there, and
 * TearDown deletes it. ScopedSettingsFile moves the store to a per-test file and back. The other
 * functions pump the Qt event queue against a deadline and read, write or count file contents.
 */
#include "support/TestEnvironment.h"

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>

namespace tonrig::test {

namespace {
// Kept at namespace level so the static Root() can return it; it stays empty until SetUp runs.
std::string g_root;
}

void IsolatedEnvironment::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    g_root = m_dir->path().toStdString();
    setenv("APPDATA", (g_root + "/appdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    setenv("TONRIG_SETTINGS", (g_root + "/config/settings.json").c_str(), 1);
    // The store opens the same path that TONRIG_SETTINGS names.
    platform::SettingsStore::Instance().Open(g_root + "/config/settings.json");
}

void IsolatedEnvironment::TearDown()
{
    // Deleting the QTemporaryDir removes the folder, but g_root still holds the old path.
    m_dir.reset();
}

std::string IsolatedEnvironment::Root()
{
    return g_root;
}

// m_dir is declared before m_path, so the folder exists when m_path is built; the earlier store
// path is read before Open replaces it.
ScopedSettingsFile::ScopedSettingsFile()
    : m_path(m_dir.path().toStdString() + "/settings.json")
    , m_previous(platform::SettingsStore::Instance().FilePath())
{
    platform::SettingsStore::Instance().Open(m_path);
}

ScopedSettingsFile::~ScopedSettingsFile()
{
    platform::SettingsStore::Instance().Open(m_previous);
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // done is checked first, so a condition that already holds returns true without processing any
    // events.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

std::string FileSnapshot(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    if (QFileInfo(name).isDir())
        return "a folder of " + std::to_string(QDir(name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size())
            + " entries";
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "nothing readable";
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return { bytes.begin(), bytes.end() };
}

void WriteFileText(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one past each hit, so "aa" is counted 3 times in "aaaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(TONRIG_TEST_SOURCE_DIR) + "/" + relative;
}

} // namespace tonrig::test

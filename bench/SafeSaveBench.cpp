// What the safe save costs over the plainest save that still reaches the disk: the same bytes
// written over the same file by open(O_TRUNC) + write + fsync + close, against platform::SafeSave
// (temporary file, checked writes, fsync, rename, folder fsync), once in one write and once in 4 KiB
// writes that go through its buffer. Median of several runs per size; the ratio reads "safe save /
// plain save". The file lives in a temporary folder of its own, made in the system's temporary folder
// or in the folder named by the first argument (to try another file system), and removed with it.

#include "BenchUtil.h"

#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool PlainSave(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool SafeSaveIn(const std::string& path, const std::string& bytes, std::size_t piece)
{
    platform::SafeSave file;
    if (!file.Open(path))
        return false;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        if (!file.Write(bytes.data() + at, std::min(piece, bytes.size() - at)))
            return false;
    return file.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::PrintMachine();
    // Never a file of the named folder: only what this run made there.
    QTemporaryDir dir = argc > 1 ? QTemporaryDir(QString::fromLocal8Bit(argv[1]) + "/safesave_bench-XXXXXX")
                                 : QTemporaryDir();
    if (!dir.isValid()) {
        std::printf("cannot make a folder to save in: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/bench.out";
    std::printf("folder: %s\n", folder.c_str());
    struct Size {
        const char* name;
        std::size_t bytes;
        int runs;
    };
    const Size sizes[] = { { "1 KiB (settings)", 1024, 41 }, { "64 KiB (script, grid)", 64 * 1024, 41 },
        { "1 MiB", 1 << 20, 21 }, { "16 MiB (image)", 16u << 20, 7 }, { "46 MiB (16 MiB as HEX)", 46u << 20, 5 } };
    std::mt19937 random(1);
    for (const Size& size : sizes) {
        std::string bytes(size.bytes, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::vector<double> plain, safeOne, safePieces;
        bool ok = true;
        for (int i = 0; i < size.runs && ok; ++i) {
            // Interleaved, so that whatever else the machine does falls on all three alike.
            plain.push_back(bench::Seconds([&] { ok = ok && PlainSave(target, bytes); }));
            safeOne.push_back(bench::Seconds([&] { ok = ok && SafeSaveIn(target, bytes, bytes.size()); }));
            safePieces.push_back(bench::Seconds([&] { ok = ok && SafeSaveIn(target, bytes, 4096); }));
        }
        if (!ok) {
            std::printf("%-24s a save failed\n", size.name);
            continue;
        }
        const double p = bench::Median(plain), s1 = bench::Median(safeOne), s4 = bench::Median(safePieces);
        std::printf("%-24s plain write+fsync %8.3f ms | safe save, one write %8.3f ms (%.2fx) | in 4 KiB writes "
                    "%8.3f ms (%.2fx)\n",
            size.name, p * 1e3, s1 * 1e3, s1 / p, s4 * 1e3, s4 / p);
    }
    return 0;
}

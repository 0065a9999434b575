// The message log control at the main view's limit of 200,000 lines with its slack of 10,000
// (offscreen platform, the control shown, as the view's log pane is):
// - filling it to the limit, with the process's memory before and after;
// - appended lines at the limit, where the oldest lines go a slack's worth at once, beside lines
//   appended to a log of as many lines without a limit, and the longest single append (one that
//   drops the slack); target: under 1 ms a line on average, and a drop under 1 s;
// - the end mark an operation's end takes, and the text with the mark's offset a failure reads.

#include "BenchUtil.h"

#include "controls/ui/RichEditCtrlExtend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kLimit = 200000;
constexpr int kSlack = 10000;
constexpr int kAppends = 20000;

// Resident memory of the process, in MiB.
double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

std::string Line(int i)
{
    return "Device write completed, Address=0x" + std::to_string(100000 + i) + " in 0.84 s (cycle " + std::to_string(i)
        + ")\r\n";
}

void Fill(CRichEditCtrlExtend& log, int lines)
{
    for (int i = 0; i < lines; ++i)
        log.AppendText(Line(i), i % 3 ? RGB(0, 0, 0) : RGB(200, 0, 0));
    QCoreApplication::processEvents();
}

struct Appends {
    double perLine = 0; // seconds
    double longest = 0;
};

// Appended lines, with the events a running program would process between them.
Appends Append(CRichEditCtrlExtend& log, int first)
{
    Appends result;
    const double total = bench::Seconds([&] {
        for (int i = 0; i < kAppends; ++i) {
            result.longest = std::max(result.longest, bench::Seconds([&] {
                log.AppendText(Line(first + i), RGB(0, 128, 0));
                if (i % 20 == 0)
                    QCoreApplication::processEvents();
            }));
        }
        QCoreApplication::processEvents();
    });
    result.perLine = total / kAppends;
    return result;
}

CRichEditCtrlExtend& Shown(CRichEditCtrlExtend& log)
{
    log.setReadOnly(true);
    log.resize(640, 400);
    log.show();
    return log;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::PrintMachine();

    const double before = ResidentMiB();
    CRichEditCtrlExtend limited;
    Shown(limited).SetMaxLines(kLimit, kSlack);
    const double fill = bench::Seconds([&] { Fill(limited, kLimit); });
    const double filled = ResidentMiB();
    std::printf("fill to %d lines: %.2f s, memory %.1f MiB -> %.1f MiB (%.2f KiB a line)\n", kLimit, fill, before,
        filled, (filled - before) * 1024.0 / kLimit);

    const Appends atLimit = Append(limited, kLimit);
    std::printf("%d lines at the limit:   %8.3f ms a line, longest %8.1f ms; %d lines kept, memory %.1f MiB\n",
        kAppends, atLimit.perLine * 1e3, atLimit.longest * 1e3, limited.LineCount(), ResidentMiB());

    CRichEditCtrlExtend unlimited;
    Fill(Shown(unlimited), kLimit);
    const Appends without = Append(unlimited, kLimit);
    std::printf("%d lines without limit:  %8.3f ms a line, longest %8.1f ms; %d lines\n", kAppends,
        without.perLine * 1e3, without.longest * 1e3, unlimited.LineCount());
    std::printf("ratio limited / unlimited: %.2f\n", without.perLine > 0 ? atLimit.perLine / without.perLine : 0.0);

    QTextCursor mark;
    const double marked = bench::Seconds([&] { mark = limited.EndMark(); });
    limited.AppendText(Line(0), RGB(0, 0, 0));
    std::size_t offset = 0;
    std::string text;
    const double read = bench::Seconds([&] { text = limited.GetText(mark, offset); });
    bench::Keep(text);
    std::printf("end mark: %.3f ms; the text with the mark's offset: %.1f ms\n", marked * 1e3, read * 1e3);
    return 0;
}

/*
 * Runs one byte-code image from start to end. It checks for a program and prints the banner,
 * parses the arguments, reserves any workspace and loads the image through the host. It then
 * powers the port on, checks the CRC, and either lists the image (verbose) or executes it through
 * an interpreter on a JtagLayer. Last it prints the result, the elapsed time and powers the port
 * off. Once the port is powered on, no path returns early, so every such run powers it off again.
 * Further helpers turn result and exit codes into texts and classify log lines for the hosts.
 */
#include "jtag/player/StaplPlayer.h"

#include "jtag/JtagLayer.h"
#include "jtag/player/PlayerTexts.h"
#include "jtag/player/StaplInterpreter.h"
#include "jtag/player/StaplResult.h"
#include "link/ProgrammerCommand.h"
#include "platform/Clock.h"
#include "platform/FileToRead.h"
#include "platform/TextFormat.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>

using platform::Format;

namespace {

// A format's text up to its first conversion.
std::string_view Lead(std::string_view format)
{
    // A format with no '%' is returned whole, because substr with npos takes the rest.
    return format.substr(0, format.find('%'));
}

// A define is NAME=decimal: a non-empty name, and an optionally signed run of digits.
bool IsDefine(std::string_view text)
{
    // Examples: "N=-12" and "N=+3" pass; "=5", "N", "N=", "N=+" and "N=1a" fail. Only the first
    // '=' splits the text, so "A=B=1" fails on its value.
    const std::size_t eq = text.find('=');
    if (eq == 0 || eq == std::string_view::npos)
        return false;
    std::string_view value = text.substr(eq + 1);
    if (!value.empty() && (value[0] == '-' || value[0] == '+'))
        value.remove_prefix(1);
    if (value.empty())
        return false;
    for (const char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Splits a text at its line breaks, one callback per line.
void Lines(const std::function<void(const std::string&)>& sink, const std::string& text)
{
    // "a\nb" gives "a" and "b"; "a\n" gives "a" and then an empty line; "" gives one empty line.
    // Carriage returns are kept in the pieces.
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        sink(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            return;
        start = nl + 1;
    }
}

void Power(IJtagPort& port, bool on)
{
    // A two-byte P_VCC packet whose second byte is 1 for on and 0 for off.
    const std::uint8_t packet[2] = { P_VCC, static_cast<std::uint8_t>(on ? 1 : 0) };
    port.Send(packet);
}

} // namespace

StaplArguments ParseStaplArguments(
    const std::vector<std::string>& argv, const std::function<void(const std::string&)>& console)
{
    StaplArguments args;
    const auto illegal = [&](const std::string& arg) {
        console(Format(kPlayerIllegalArgument, arg.c_str()));
        args.help = true;
    };
    // Element 0 is skipped, matching the filler slot the hosts put there.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A lone "-" or "/" is illegal. Any other bare word is the program, but only the first
        // one; a second is illegal. Only the flag hasProgram is recorded, never the name.
        if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) {
            if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
                illegal(arg);
            else if (args.hasProgram)
                illegal(arg);
            else
                args.hasProgram = true;
            continue;
        }
        // The text after the two-character switch, for example "PROGRAM" from "-aPROGRAM".
        const std::string rest = arg.substr(2);
        // Switch letters are matched without regard to case, so "-A" equals "-a".
        switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
        case 'a':
            // The first non-empty -a wins; a repeat or an empty action is illegal.
            if (args.hasAction || rest.empty()) {
                illegal(arg);
            } else {
                args.hasAction = true;
                args.action = rest;
            }
            break;
        case 'd': {
            // One leading double quote is dropped, so -d"N=5 gives N=5; a trailing quote would
            // still fail IsDefine.
            const std::string define = !rest.empty() && rest[0] == '"' ? rest.substr(1) : rest;
            // The tenth define is illegal once kStaplMaxDefines (9) are held.
            if (args.defines.size() >= kStaplMaxDefines || !IsDefine(define))
                illegal(arg);
            else
                args.defines.push_back(define);
            break;
        }
        case 'h':
            args.help = true;
            break;
        case 'i':
        case 'v':
            args.verbose = true;
            break;
        case 'm': {
            char* end = nullptr;
            errno = 0;
            // errno is cleared first so an overflow (ERANGE) is caught. "-m12k" fails on the end
            // check, "-m0" on the sign check, and a second -m as a repeat.
            const long size = std::strtol(rest.c_str(), &end, 10);
            if (rest.empty() || *end != '\0' || errno != 0 || size <= 0 || args.hasWorkspace) {
                illegal(arg);
            } else {
                args.hasWorkspace = true;
                args.workspaceSize = size;
            }
            break;
        }
        case 'r':
            args.noReset = true;
            break;
        // -s is accepted and has no effect.
        case 's':
            break;
        default:
            illegal(arg);
        }
    }
    return args;
}

std::string StaplErrorText(int result)
{
    // Negative or out-of-table results get the unknown-error text with the number filled in.
    if (result < 0 || static_cast<std::size_t>(result) >= kPlayerErrorTexts.size())
        return Format(kPlayerUnknownError, static_cast<long>(result));
    return kPlayerErrorTexts[static_cast<std::size_t>(result)];
}

std::string StaplExitText(int version, int exitCode)
{
    // Version 2 reads the STAPL table; every other version reads the Jam 1.1 table; an
    // out-of-range code gives the unknown-exit text.
    if (version == 2) {
        if (exitCode >= 0 && static_cast<std::size_t>(exitCode) < kPlayerStaplExitTexts.size())
            return kPlayerStaplExitTexts[static_cast<std::size_t>(exitCode)];
    } else if (exitCode >= 0 && static_cast<std::size_t>(exitCode) < kPlayerJam11ExitTexts.size()) {
        return kPlayerJam11ExitTexts[static_cast<std::size_t>(exitCode)];
    }
    return kPlayerUnknownExit;
}

bool StaplFailureLine(std::string_view line)
{
    // An exit-code line counts only if an integer follows the format's lead, "..." follows the
    // integer, and the integer is not 0. So lead+"0..." is false and lead+"3..." is true.
    // from_chars accepts no leading '+' or space.
    if (line.starts_with("Error") || line.starts_with(Lead(kPlayerUnknownError)))
        return true;
    if (!line.starts_with(Lead(kPlayerExitCode)))
        return false;
    line.remove_prefix(Lead(kPlayerExitCode).size());
    int exitCode = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), exitCode);
    return error == std::errc() && std::string_view(end, line.data() + line.size()).starts_with("...") && exitCode != 0;
}

bool StaplCrcMismatchLine(std::string_view line)
{
    return line.starts_with(Lead(kPlayerCrcMismatch));
}

IStaplInterpreter& DefaultStaplInterpreter()
{
    // A function-local static built on first use and shared by every run that passes no
    // interpreter.
    static StaplInterpreter interpreter;
    return interpreter;
}

bool StaplLoadFile(const std::string& path, std::vector<std::uint8_t>& image, std::string& error)
{
    // Anything but a regular file (a folder, a named pipe, a device) is refused, saying what it is.
    QFile file;
    const platform::FileToRead opened = platform::OpenFileToRead(file, path);
    if (!opened) {
        // A path that opens but is not a regular file gets the read-error text plus the reason;
        // any other open failure gets the can't-open text.
        error = opened.notRegular ? Format(kPlayerReadError, path.c_str()) + ": " + opened.why
                                  : Format(kPlayerCantOpen, path.c_str());
        return false;
    }
    const qint64 length = file.size();
    // The size is cast to unsigned before the compare. Too large an image is reported in KiB: a 70
    // MiB file gives 71680.
    if (static_cast<std::uint64_t>(length) > kStaplMaxImageBytes) {
        error = Format(kPlayerNoMemory, static_cast<int>(length / 1024));
        return false;
    }
    image.assign(static_cast<std::size_t>(length), 0);
    // A short read clears the image so no partial data is left behind.
    if (file.read(reinterpret_cast<char*>(image.data()), length) != length) {
        image.clear();
        error = Format(kPlayerReadError, path.c_str());
        return false;
    }
    return true;
}

PlayerOutcome RunStaplPlayer(
    IStaplHost& host, const std::vector<std::string>& arguments, IStaplInterpreter* interpreter)
{
    PlayerOutcome outcome;
    // With no program the run ends at once: status -1, no line printed and the port untouched.
    if (host.ProgramName().empty()) {
        outcome.status = -1;
        outcome.end = PlayerEnd::NoProgram;
        return outcome;
    }
    const auto console = [&](const std::string& line) { host.Console(line); };
    // Output text is split at '\n', so the host receives each line without a newline.
    const auto output = [&](const std::string& line) { Lines([&](const std::string& l) { host.Output(l); }, line); };

    // 1-2: banner, arguments, workspace.
    console(kPlayerBanner);
    // Illegal arguments are only reported; the run goes on with what was parsed.
    const StaplArguments args = ParseStaplArguments(arguments, console);
    std::vector<std::uint8_t> workspace;
    if (args.hasWorkspace) {
        // Too large a workspace is refused before the image is loaded. It is reported in KiB:
        // -m20000000 gives 19531.
        if (args.workspaceSize > kStaplMaxWorkspace) {
            console(Format(kPlayerNoMemory, static_cast<int>(args.workspaceSize / 1024)));
            outcome.status = 1;
            outcome.end = PlayerEnd::Failed;
            return outcome;
        }
        workspace.assign(static_cast<std::size_t>(args.workspaceSize), 0);
    }

    // 3: the image.
    std::vector<std::uint8_t> image;
    std::string loadError;
    // An image over the limit is refused even when the loader succeeded; with no text from the
    // host, the no-memory line names its size.
    if (!host.LoadImage(image, loadError) || image.size() > kStaplMaxImageBytes) {
        if (loadError.empty())
            loadError = Format(kPlayerNoMemory, static_cast<int>(image.size() / 1024));
        console(loadError);
        outcome.status = 1;
        outcome.end = PlayerEnd::Failed;
        return outcome;
    }

    // 4-5: power, CRC.
    IJtagPort& port = host.Port();
    // Power goes on before the CRC check; everything below reaches the Power(false) at the end.
    Power(port, true);
    std::uint16_t expected = 0;
    std::uint16_t actual = 0;
    // 2 means the image is not recognised and nothing is opened. 9 reports the mismatch but still
    // opens and can run the image. Any other value counts as a match.
    const int crc = StaplCheckCrc(image, expected, actual);
    std::optional<StaplImage> view;
    // `view` stays empty, so both the listing and the run are skipped, and the elapsed time stays
    // 0.
    if (crc == 2) {
        output(kPlayerNotRecognised);
        outcome.end = PlayerEnd::Unrecognised;
        outcome.result = 2;
    } else {
        view = StaplImage::Open(image);
        if (crc == 9)
            output(Format(kPlayerCrcMismatch, expected, actual));
        else if (args.verbose)
            output(Format(kPlayerCrcMatched, actual));
    }

    // 6: the listing.
    if (view && args.verbose) {
        const int version = view->Version();
        output(Format(kPlayerFileFormat, version == 2 ? kPlayerStaplFormat : kPlayerJam11Format));
        std::string key;
        std::string value;
        for (int index = 0; StaplGetNote(*view, index, key, value) == 0;)
            output(Format(kPlayerNote, key.c_str(), value.c_str()));
        // Actions are listed only for version 2 images that declare at least one.
        if (version == 2 && view->actionCount > 0) {
            output("");
            output(kPlayerActionsHeading);
            std::string name;
            std::string description;
            bool hasDescription = false;
            std::vector<StaplProcedureInfo> procedures;
            for (int index = 0; StaplGetActionInfo(*view, index, name, description, hasDescription, procedures) == 0;
                 ++index) {
                output(hasDescription ? Format(kPlayerActionWithDescription, name.c_str(), description.c_str()) : name);
                // Only the low two bits matter: 0 hides the procedure, 1 marks it optional, and 2
                // or 3 mark it recommended.
                for (const StaplProcedureInfo& p : procedures)
                    if ((p.attribute & 3) != 0)
                        output(Format(kPlayerProcedure, p.name.c_str(),
                            (p.attribute & 3) == 1 ? kPlayerOptional : kPlayerRecommended));
            }
        }
        // A verbose run ends here as Listed; the execution block below needs a non-verbose run.
        outcome.end = PlayerEnd::Listed;
    }

    // 7-9: the run and its result.
    std::chrono::nanoseconds elapsed { 0 };
    if (view && !args.verbose) {
        // A valid image without the marker note is refused and never touches the JTAG chain.
        if (!StaplHasMarker(*view)) {
            output(kPlayerForeignImage);
            outcome.end = PlayerEnd::Refused;
        } else {
            StaplRunOptions options;
            options.hasAction = args.hasAction;
            options.action = args.action;
            options.defines = args.defines;
            options.noReset = args.noReset;
            // The layer reads the host's speed level at each wait and stops on the host's cancel
            // token.
            JtagLayer layer(
                port, [&host] { return host.SpeedLevel(); }, host.Cancel());
            IStaplInterpreter& run = interpreter != nullptr ? *interpreter : DefaultStaplInterpreter();
            // Only the interpreter call is timed, so listings and refusals report zero time.
            const auto start = platform::GetClock().Now();
            const StaplExecution e = run.Execute(*view, workspace, options, layer, output, host.Cancel());
            elapsed = platform::GetClock().Now() - start;
            outcome.end = PlayerEnd::Ran;
            outcome.result = e.result;
            outcome.exitCode = e.exitCode;
            outcome.offset = e.offset;
            if (e.result != 0) {
                // A version 2 action-not-found gets its own text. Positive results inside the
                // table print with the failing offset. Negative or out-of-table results print only
                // their text.
                if (view->Version() == 2 && e.result == bytecode::kActionNotFound)
                    output(args.hasAction ? Format(kPlayerActionNotSupported, args.action.c_str()) : kPlayerNoAction);
                else if (e.result > 0 && static_cast<std::size_t>(e.result) < kPlayerErrorTexts.size())
                    output(Format(kPlayerErrorAt, static_cast<long>(e.offset), StaplErrorText(e.result).c_str()));
                else
                    output(StaplErrorText(e.result));
            } else {
                platform::GetClock().SleepFor(std::chrono::milliseconds(100));
                output(Format(kPlayerExitCode, e.exitCode, StaplExitText(view->Version(), e.exitCode).c_str()));
            }
        }
    }

    // 10: elapsed time, power down.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    output(Format(kPlayerElapsed, static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
        static_cast<unsigned>(seconds % 60)));
    Power(port, false);
    // Status is 0 whenever the image was loaded, whatever the result; PlayerOutcome::Succeeded is
    // what tells a good run.
    outcome.status = 0;
    return outcome;
}

/*
 * Hosts the byte-code player for two image sources: a named file, or a numbered program fetched by
 * a loader whose default reads the compiled-in "CPLDF" resource. RunPlayer builds the argument
 * list, gives the run a fresh stop source and calls RunStaplPlayer with the host itself. The
 * player then calls back into the host for ProgramName, LoadImage, Port, SpeedLevel and Cancel.
 * Every Output and Console line is appended to one shared log and also handed to onLine, if one is
 * set. The last outcome is kept for Outcome().
 */
#include "jtag/player/PlayerHosts.h"

#include "jtag/player/PlayerTexts.h"
#include "platform/Resources.h"
#include "platform/TextFormat.h"

#include <stop_token>

CStaplPlayerHost::CStaplPlayerHost(IJtagPort& port, std::function<int()> speedLevel)
    : m_port(port)
    , m_speedLevel(std::move(speedLevel))
{
}

int CStaplPlayerHost::RunPlayer(const std::vector<std::string>& arguments)
{
    // ParseStaplArguments starts reading at index 1, so the caller's arguments are placed after
    // this filler slot.
    std::vector<std::string> argv { "not used" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A new source for each run, so a cancel requested during an earlier run does not end this
    // one; RequestCancel and Cancel() both use this member.
    m_stop = std::stop_source();
    // A stop of the caller's ends this run as a cancel would.
    std::optional<std::stop_callback<std::function<void()>>> forward;
    // A default-constructed token cannot be stopped and gets no callback; an already-stopped token
    // runs the callback at once, so the run starts cancelled. The callback is destroyed when
    // `forward` goes out of scope, which unlinks it after the run.
    if (m_linked.stop_possible())
        forward.emplace(m_linked, std::function<void()>([source = m_stop]() mutable { source.request_stop(); }));
    m_outcome = RunStaplPlayer(*this, argv);
    return m_outcome.status;
}

void CStaplPlayerHost::Output(const std::string& line)
{
    m_log += line + "\r\n";
    if (onLine)
        onLine(line, false);
}

void CStaplPlayerHost::Console(const std::string& line)
{
    m_log += line + "\r\n";
    if (onLine)
        onLine(line, true);
}

int CStaplPlayerHost::SpeedLevel()
{
    // With no speed function the level is 5, the value the header documents for that case.
    return m_speedLevel ? m_speedLevel() : 5;
}

bool CStaplFileHost::LoadImage(std::vector<std::uint8_t>& image, std::string& error)
{
    return StaplLoadFile(m_strFileName, image, error);
}

CCpldUpdateDlg::CCpldUpdateDlg(int program, IJtagPort& port, std::function<int()> speedLevel, ResourceLoader loader)
    : CStaplPlayerHost(port, std::move(speedLevel))
    , m_program(program)
    , m_loader(loader ? std::move(loader) : ResourceLoader(&CCpldUpdateDlg::LoadCompiledIn))
{
}

std::string CCpldUpdateDlg::ProgramName() const
{
    // For example, program 3 gives "CPLDF/3", the name used in the can't-open line.
    return platform::Format("CPLDF/%d", m_program);
}

bool CCpldUpdateDlg::LoadImage(std::vector<std::uint8_t>& image, std::string& error)
{
    auto bytes = m_loader(m_program);
    if (!bytes) {
        error = platform::Format(kPlayerCantOpen, ProgramName().c_str());
        return false;
    }
    image = std::move(*bytes);
    return true;
}

std::optional<std::vector<std::uint8_t>> CCpldUpdateDlg::LoadCompiledIn(int program)
{
    const auto bytes = platform::LoadResource("CPLDF", program);
    if (!bytes)
        return std::nullopt;
    // The resource bytes are copied into a vector the caller owns.
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

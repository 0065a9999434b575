/*
 * Runs the three chip-bit dialogs: configuration words, AVR fuses and the EEPROM address. Each
 * builds a ChipBits from what the chip or the current device holds, then gives the dialog an onOk
 * handler that writes through an exchange on the view and checks the result. Await blocks in a
 * local event loop until the view's exchange reports back, and AwaitWrite wraps it with the
 * "writing" log line and the dialog's busy state. A handler that returns without closing the
 * dialog leaves it open for another try. CloseUnchanged or CloseChanged ends it, and Show then
 * reports ChipChanged.
 */
#include "operations/ui/ChipDialogs.h"

#include "buffer/BufferModel.h"
#include "catalogue/DeviceClass.h"
#include "operations/LogColours.h"
#include "operations/StepExchange.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/ChipBitsDlg.h"
#include "operations/ui/MainView.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "shell/Language.h"

#include <QEventLoop>

#include <optional>

namespace {

// Text numbers passed to g_Language.GetText for the reading, writing, completion, warning and
// not-supported messages.
constexpr int kTextNotSupported = 65;
constexpr int kTextReading = 75;
constexpr int kTextWriting = 76;
constexpr int kTextWriteCompleted = 157;
constexpr int kTextWarning = 159;

// Fixed messages: kAddressRefused and kChipHolds are format strings for platform::Format, the
// first taking one byte and the second one C string.
constexpr const char* kReadConfigFailed = "Reading the configuration words failed.";
constexpr const char* kReadFusesFailed = "Reading the fuses failed.";
constexpr const char* kFuseWriteFailed = "Fuse write failed.";
constexpr const char* kAddressRefused = "The programmer refused the EEPROM address 0x%02x.";
constexpr const char* kEraseOnly = ": a programmed bit returns to 1 only when the chip is erased.";
constexpr const char* kChipHolds = "The chip holds %s.";

// Adds the CRLF line end the log entries here take, e.g. Line("* END *") gives "* END *\r\n".
std::string Line(const std::string& text)
{
    return text + "\r\n";
}

// Puts ", " between names and nothing before the first: {"A", "B"} gives "A, B", and an empty list
// gives an empty string.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

} // namespace

// By default the dialog is shown modally with exec(); SetRunner can replace this.
CChipDialogs::CChipDialogs(IMainView& view)
    : m_view(view)
    , m_runner([](CChipBitsDlg& dialog) { dialog.exec(); })
{
}

namespace {

// Runs one exchange on the view's helper and waits for its result; nullopt when it did not start
// or the link was lost.
template <typename T>
std::optional<T> Await(IMainView& view, std::function<T(ExchangeLink&, std::stop_token)> work)
{
    std::optional<T> result;
    bool finished = false;
    bool lost = false;
    QEventLoop loop;
    // The callback may run before RunExchangeFor returns, and finished records that. The loop is
    // entered only when the result is still to come, because a quit() made before exec() would not
    // end a loop started afterwards.
    const bool started = view.RunExchangeFor<T>(std::move(work), [&](T value, bool linkLost) {
        result = std::move(value);
        lost = linkLost;
        finished = true;
        loop.quit();
    });
    // Not started: there is nothing to wait for and no result.
    if (!started)
        return std::nullopt;
    if (!finished)
        loop.exec();
    // The link may go before its watch has noticed: the exchange's own kind says so too.
    if (lost || !result || result->kind == StepKind::LinkLost)
        return std::nullopt;
    return result;
}

// A write from an open dialog: logged as started, the dialog busy while it runs, and closed
// unchanged when the exchange did not start or the link was lost.
template <typename T>
std::optional<T> AwaitWrite(IMainView& view, CChipBitsDlg& dlg, std::function<T(ExchangeLink&, std::stop_token)> work)
{
    view.Log(Line(g_Language.GetText(kTextWriting)), log_colours::kInfo);
    // The dialog stays busy for the whole wait and is freed before CloseUnchanged may run.
    dlg.SetBusy(true);
    std::optional<T> result = Await<T>(view, std::move(work));
    dlg.SetBusy(false);
    if (!result)
        dlg.CloseUnchanged();
    return result;
}

// The chip now holds what the dialog shows.
void WriteCompleted(IMainView& view, CChipBitsDlg& dlg, const std::string& values)
{
    view.Log(Line(values), log_colours::kInfo);
    view.Log(Line(g_Language.GetText(kTextWriteCompleted)), log_colours::kSuccess);
    view.Log(Line("* END *"), log_colours::kInfo);
    // CloseChanged is what makes the dialog's ChipChanged true, and Show returns that value.
    dlg.CloseChanged();
}

} // namespace

bool CChipDialogs::Run(Dialog dialog)
{
    switch (dialog) {
    case Dialog::Configuration:
        return RunConfiguration();
    case Dialog::AvrFuse:
        return RunFuses();
    case Dialog::EepromAddress:
        return RunAddress();
    }
    // Reached only for a value outside the three cases of the switch.
    return false;
}

bool CChipDialogs::Show(CChipBitsDlg& dialog)
{
    // With the default runner this returns only once the dialog has closed, so ChipChanged is read
    // after every OK attempt.
    m_runner(dialog);
    return dialog.ChipChanged();
}

bool CChipDialogs::AskRisks(const ChipBits& bits)
{
    const std::vector<std::string> risks = bits.Risks();
    // No risks: the write goes ahead without a question.
    if (risks.empty())
        return true;
    std::string text;
    for (const std::string& risk : risks)
        text += risk + "\n";
    text += RiskQuestion(bits.GetKind());
    // MB_DEFBUTTON2 makes No the default button, so Enter does not confirm a risky write; only Yes
    // returns true.
    return MessageBox(text, g_Language.GetText(kTextWarning), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool CChipDialogs::RunConfiguration()
{
    // Without PIC configuration data on the current device there is nothing to read or show.
    CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
    if (!pic)
        return false;
    // An empty refusal means the length is accepted; otherwise the refusal is logged as it is,
    // without Line's line end.
    const std::string refusal = ConfigLengthRefusal(pic->m_nConfigBytes);
    if (!refusal.empty()) {
        m_view.Log(refusal, IMainView::kLogError);
        return false;
    }
    if (!ChipBits::Configuration(*pic).Supported()) {
        MessageBox(g_Language.GetText(kTextNotSupported));
        return false;
    }
    m_view.Log(Line(g_Language.GetText(kTextReading)), log_colours::kInfo);
    // The job is built once: the read uses it, and the OK handler copies it for the write, so both
    // address the same words.
    const ConfigWordsJob job = MakeConfigWordsJob(*pic);
    const std::optional<ConfigWordsOutcome> read = Await<ConfigWordsOutcome>(m_view,
        [job](ExchangeLink& link, std::stop_token stop) { return RunConfigWords(ConfigWordsAction::Read, link, job, stop); });
    if (!read)
        return false;
    // A short read is a failure too, because fewer than m_nConfigBytes bytes would leave part of
    // the copy below without data.
    if (read->kind != StepKind::Done || static_cast<int>(read->bytes.size()) < pic->m_nConfigBytes) {
        m_view.Log(Line(kReadConfigFailed), IMainView::kLogError);
        return false;
    }
    // Works on a copy so the device's own values stay as they were until a write is confirmed.
    CPicConfigInfo chip = *pic;
    std::copy_n(read->bytes.begin(), pic->m_nConfigBytes, chip.m_ConfigValue.begin());
    ChipBits bits = ChipBits::Configuration(chip);
    m_view.Log(Line(bits.ValuesLine()), log_colours::kInfo);

    CConfigWordDlg dialog(std::move(bits), g_CurrentDevice.m_strName, m_view.Widget());
    // Runs on each OK press. Returning before AwaitWrite or WriteCompleted keeps the dialog open,
    // e.g. after an error box or a No to the risk question.
    dialog.onOk = [this, job](CChipBitsDlg& dlg) {
        const ChipBits& shown = dlg.Bits();
        const std::vector<std::string> unprogrammable = shown.UnprogrammableBits();
        // Bits that would have to go back to 1 cannot be written without an erase, so the write is
        // refused before the link is used.
        if (!unprogrammable.empty()) {
            MessageBox(JoinNames(unprogrammable) + kEraseOnly, platform::kAppTitle, MB_OK | MB_ICONERROR);
            return;
        }
        if (!AskRisks(shown))
            return;
        ConfigWordsJob write = job;
        const std::vector<std::uint8_t> bytes = shown.ConfigBytes();
        // Copies only as many bytes as both the dialog and the job hold, and marks each one
        // present so the write includes it.
        for (std::size_t i = 0; i < bytes.size() && i < write.values.size(); ++i) {
            write.values[i] = bytes[i];
            write.present[i] = 1;
        }
        const std::optional<ConfigWordsOutcome> written
            = AwaitWrite<ConfigWordsOutcome>(m_view, dlg, [write](ExchangeLink& link, std::stop_token stop) {
                  ConfigWordsOutcome out = RunConfigWords(ConfigWordsAction::Write, link, write, stop);
                  if (out.kind != StepKind::Done)
                      return out;
                  return RunConfigWords(ConfigWordsAction::Read, link, write, stop);
              });
        if (!written)
            return;
        // Every bit the user could change counts, not only those under the descriptor's mask
        // (on 14-bit cores that leaves out bits 6 and 7 of the low byte).
        const std::vector<std::uint8_t> editable = shown.ConfigEditableMask();
        // Needs a Done result with at least as many bytes as were written before any byte is
        // compared.
        bool same = written->kind == StepKind::Done && written->bytes.size() >= bytes.size();
        for (std::size_t i = 0; same && i < bytes.size(); ++i) {
            // Example: a mask byte of 0x3F and an editable byte of 0xC0 give 0xFF, so bits 6 and 7
            // are compared as well; where editable is shorter, only the mask counts.
            const std::uint8_t checked = write.mask[i] | (i < editable.size() ? editable[i] : 0);
            same = (written->bytes[i] & checked) == (bytes[i] & checked);
        }
        if (!same) {
            // Shows what the chip holds after the failed write, laying the read-back bytes over a
            // copy of the device's descriptor.
            if (!written->bytes.empty()) {
                CPicConfigInfo held = *g_CurrentDevice.m_pPicConfig;
                std::copy_n(written->bytes.begin(), std::min<std::size_t>(written->bytes.size(), 32),
                    held.m_ConfigValue.begin());
                m_view.Log(Line(platform::Format(kChipHolds, ChipBits::Configuration(held).ValuesLine().c_str())),
                    IMainView::kLogError);
            }
            MessageBox(kConfigWriteFailedText, platform::kAppTitle, MB_OK | MB_ICONERROR);
            return;
        }
        // Fetched again when OK is pressed; without configuration data at that point the dialog
        // closes unchanged.
        CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
        if (!pic) {
            dlg.CloseUnchanged();
            return;
        }
        for (std::size_t i = 0; i < bytes.size() && i < pic->m_ConfigValue.size(); ++i) {
            pic->m_ConfigValue[i] = bytes[i];
            pic->m_ConfigPresent[i] = 1;
        }
        // The device now counts as having supplied configuration, and the config-word view and the
        // config buffer are rebuilt from it before the buffers are reported changed.
        pic->m_bConfigSupplied = true;
        ShowConfigWords(*pic, m_view.Buffers().ConfigWord());
        PutConfigWordsInConfigMemory(*pic, m_view.Buffers().Buffer(buffer::kConfigBuffer));
        m_view.BufferCommands().BuffersChanged();
        WriteCompleted(m_view, dlg, shown.ValuesLine());
    };
    return Show(dialog);
}

bool CChipDialogs::RunFuses()
{
    // Checked with no fuse values, since the chip has not been read yet.
    if (!ChipBits::AvrFuses(g_CurrentDevice, {}).Supported()) {
        MessageBox(g_Language.GetText(kTextNotSupported));
        return false;
    }
    m_view.Log(Line(g_Language.GetText(kTextReading)), log_colours::kInfo);
    const std::optional<FuseExchange> read = Await<FuseExchange>(
        m_view, [](ExchangeLink& link, std::stop_token) { return ReadFusesExchange(link); });
    if (!read)
        return false;
    if (read->kind != StepKind::Done) {
        m_view.Log(Line(kReadFusesFailed), IMainView::kLogError);
        return false;
    }
    // The fuses as read become the dialog's starting values.
    ChipBits bits = ChipBits::AvrFuses(g_CurrentDevice, read->fuses);
    m_view.Log(Line(bits.ValuesLine()), log_colours::kInfo);

    CAvrFuseDlg dialog(std::move(bits), g_CurrentDevice.m_strName, m_view.Widget());
    dialog.onOk = [this](CChipBitsDlg& dlg) {
        const ChipBits& shown = dlg.Bits();
        if (!AskRisks(shown))
            return;
        const std::array<std::uint8_t, 3> fuses = shown.FuseBytes();
        const std::optional<FuseExchange> written = AwaitWrite<FuseExchange>(
            m_view, dlg, [fuses](ExchangeLink& link, std::stop_token) { return WriteFusesExchange(link, fuses); });
        if (!written)
            return;
        // Only the bytes the dialog shows count: a chip may have fewer than three.
        ChipBits back = ChipBits::AvrFuses(g_CurrentDevice, written->fuses);
        // A nonzero answer fails the check, as does any kind other than Done, before the read-back
        // is compared.
        bool same = written->kind == StepKind::Done && written->answer == 0;
        for (std::size_t v = 0; same && v < shown.Values().size(); ++v)
            same = back.Values()[v].read == shown.Values()[v].shown;
        if (!same) {
            // The read-back is logged only when the exchange reports that the fuses were read
            // after the write.
            if (written->fusesRead)
                m_view.Log(Line(platform::Format(kChipHolds, back.ValuesLine().c_str())), IMainView::kLogError);
            MessageBox(kFuseWriteFailed, platform::kAppTitle, MB_OK | MB_ICONERROR);
            return;
        }
        WriteCompleted(m_view, dlg, shown.ValuesLine());
    };
    return Show(dialog);
}

bool CChipDialogs::RunAddress()
{
    // Built from the current device class and the address stored on the device, without reading
    // the chip.
    ChipBits bits = ChipBits::EepromAddress(g_nCurrentClass, g_CurrentDevice.m_nDeviceAddress);
    if (!bits.Supported()) {
        MessageBox(g_Language.GetText(kTextNotSupported));
        return false;
    }
    CEepromAddressDlg dialog(std::move(bits), g_CurrentDevice.m_strName, m_view.Widget());
    dialog.onOk = [this](CChipBitsDlg& dlg) {
        // The byte the dialog's bits make; it is sent and, on success, stored as the device
        // address.
        const std::uint8_t control = dlg.Bits().ControlByte();
        const std::optional<ExchangeResult> set = AwaitWrite<ExchangeResult>(m_view, dlg,
            [control](ExchangeLink& link, std::stop_token) { return SetEepromAddressExchange(link, control); });
        if (!set)
            return;
        // Refused when the exchange failed, the reply is empty, or its first byte is nonzero; the
        // same message goes to both the log and a box.
        if (set->kind != StepKind::Done || set->reply.empty() || set->reply[0] != 0) {
            m_view.Log(Line(platform::Format(kAddressRefused, control)), IMainView::kLogError);
            MessageBox(platform::Format(kAddressRefused, control), platform::kAppTitle, MB_OK | MB_ICONERROR);
            return;
        }
        // Stored only after the programmer accepted it, so the next run of this dialog starts from
        // this address.
        g_CurrentDevice.m_nDeviceAddress = control;
        WriteCompleted(m_view, dlg, dlg.Bits().ValuesLine());
    };
    return Show(dialog);
}

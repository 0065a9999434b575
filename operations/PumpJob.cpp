/*
 * Turns a PumpSnapshot of the chosen device, buffer and operation into a PumpJob for the pump, or
 * into a PumpRefusal when it cannot run. MakePumpJob clamps the block and step sizes, picks
 * voltages per operation, chooses the buffer's read and write command codes, and works out the
 * device region and start address. It then marks the bytes a compare skips or masks and bounds the
 * end position by region, offset and buffer size. The name helpers turn enums into log words, and
 * ToStepResult copies a PumpResult field by field into a StepResult.
 */
#include "operations/PumpJob.h"

#include "link/ProgrammerCommand.h"
#include "operations/ChipBits.h"
#include "platform/TextFormat.h"

#include <algorithm>

namespace {

constexpr int kLargestBlock = 32768;
// The data room of one 64-byte packet less 5 bytes; the write step is clamped to at most this.
constexpr int kPacketData = 64 - 5;

struct BufferCodes {
    std::uint8_t read;
    std::uint8_t write;
    std::uint8_t writeOk;
};

// Buffer 1 takes the data codes, 2 the configuration codes and any other index the main memory
// codes; index 3 never reaches here because it is refused first.
BufferCodes CodesFor(int bufferIndex)
{
    switch (bufferIndex) {
    case 1:
        return { P_READ_DATA, P_WRITE_DATA, P_WRITE_DATA_OK };
    case 2:
        return { P_READ_CFG, P_WRITE_CFG, P_WRITE_CFG_OK };
    default:
        return { P_READ, P_WRITE, P_WRITE_OK };
    }
}

// Classes whose blocks the programmer protects unless a write starts with the unprotect flag.
bool HasTempUnprotect(int classIndex)
{
    const auto in = [classIndex](int first, int last) { return classIndex >= first && classIndex <= last; };
    // All ranges are inclusive at both ends.
    return classIndex == 242 || in(256, 260) || in(264, 276) || in(278, 289) || classIndex == 300;
}

PumpRefusal Refuse(std::string text, std::string caption)
{
    // A refusal carrying its own text and caption, with both numbered-text fields left 0;
    // RefuseOffset instead gives only numbered texts.
    return PumpRefusal { std::move(text), 0, std::move(caption), 0, true };
}

PumpRefusal RefuseOffset()
{
    return PumpRefusal { "", kTextOffsetBeyond, "", kTextPumpCaption, true };
}

} // namespace

const char* PumpOperationName(PumpOperation operation)
{
    switch (operation) {
    case PumpOperation::Read:
        return "read";
    case PumpOperation::Write:
        return "write";
    case PumpOperation::Erase:
        return "erase";
    case PumpOperation::Verify:
        return "verify";
    case PumpOperation::BlankCheck:
        return "blank check";
    }
    // Reached only by a value outside the enum's named cases.
    return "operation";
}

const char* PumpKindName(PumpKind kind)
{
    switch (kind) {
    case PumpKind::Done:
        return "done";
    case PumpKind::Failed:
        return "failed";
    case PumpKind::Cancelled:
        return "cancelled";
    case PumpKind::LinkLost:
        return "link lost";
    }
    return "?";
}

PumpPlan MakePumpJob(const PumpSnapshot& s)
{
    PumpJob job;
    job.operation = s.operation;
    job.classIndex = s.classIndex;
    // An index outside 0 to 3 falls back to buffer 0.
    job.bufferIndex = (s.bufferIndex >= 0 && s.bufferIndex <= 3) ? s.bufferIndex : 0;
    job.class90 = s.classIndex == 90;
    // Example: a block size of 0 becomes 1 and 40000 becomes 32768; a write step of 100 becomes
    // 59; the write block is at least 64.
    job.m_nBlockSize = std::clamp(s.blockSize, 1, kLargestBlock);
    job.m_nWriteStep = std::clamp(s.writeStep, 1, kPacketData);
    job.m_nWriteBlockSize = std::max(64, s.writeBlockSize);
    job.wordMode = s.classEntry.m_nBusWidth == 2;
    // A word-addressed device, and a PIC (programmed a word at a time), take whole words: a
    // packet must not split one.
    const bool picWords = s.classIndex >= kFirstPicClass && s.classIndex <= kLastPicClass;
    // Example: a step of 59 in word mode drops to 58; a step of 1 is left alone so it never
    // reaches 0.
    if ((job.wordMode || picWords) && job.m_nWriteStep % 2 && job.m_nWriteStep > 1)
        --job.m_nWriteStep;
    // Forced address bits are set only on a model above 3, and only for these two package and code
    // pairs.
    if (s.model > 3) {
        if (s.classEntry.m_strPackage == "DIP24" && s.classEntry.m_nPackageCode == 2)
            job.forcedAddressBits = 0x2000;
        else if (s.classEntry.m_strPackage == "DIP28" && s.classEntry.m_nPackageCode == 4)
            job.forcedAddressBits = 0x20000;
    }

    const CDeviceClass& d = s.device;
    if (IsTwoWireEepromClass(s.classIndex))
        job.eepromAddress = TwoWireDeviceAddress(d.m_nDeviceAddress);
    // A read Vpp of 0xFF is sent as 0.
    const std::uint8_t readVpp = d.m_nReadVpp == 0xFF ? 0 : d.m_nReadVpp;
    job.voltages.vccSwitch = d.m_nVccSwitch;
    job.voltages.vppSwitch = d.m_nVppSwitch;
    job.voltages.switchA = d.m_nSwitchA;

    switch (s.operation) {
    case PumpOperation::Read:
    case PumpOperation::Verify:
        // Read, verify and write pause 250 ms; blank check and erase keep the job's default pause.
        job.pauseMs = 250;
        job.programDelay = true;
        job.voltages.vcc = d.m_nVcc;
        job.voltages.vpp = readVpp;
        break;
    case PumpOperation::BlankCheck:
        job.programDelay = true;
        job.voltages.vcc = d.m_nBlankVcc != 0xFF ? d.m_nBlankVcc : d.m_nVcc;
        job.voltages.vpp = readVpp;
        break;
    case PumpOperation::Write:
        job.pauseMs = 250;
        job.setupHasFlag = true;
        // The flag is 1 only when the snapshot asks for it and the class is one of
        // HasTempUnprotect's.
        job.setupFlag = (s.tempUnprotect && HasTempUnprotect(s.classIndex)) ? 1 : 0;
        job.voltages.vcc = d.m_nWriteVcc;
        job.voltages.vpp = d.m_nVpp;
        break;
    // An erase takes its own voltages, with 0xFF falling back to the write values, and returns
    // here without command codes, region or end position.
    case PumpOperation::Erase:
        job.voltages.vcc = d.m_nEraseVcc != 0xFF ? d.m_nEraseVcc : d.m_nWriteVcc;
        job.voltages.vpp = d.m_nEraseVpp != 0xFF ? d.m_nEraseVpp : d.m_nVpp;
        job.eraseOption = s.eraseOption;
        return job;
    }

    // Checked after the erase return, so an erase on buffer 3 still yields a job.
    if (job.bufferIndex == 3)
        return Refuse("The configuration words are read and written with their own commands.", "error");

    const BufferCodes codes = CodesFor(job.bufferIndex);
    job.readCommand = codes.read;
    job.writeCommand = codes.write;
    job.writeOkCommand = codes.writeOk;

    // The device region the buffer maps to, and where the buffer's offset 0 lies in it.
    const CPicConfigInfo* pic = d.m_pPicConfig.get();
    std::int64_t region = 0;
    std::int64_t offset = 0;
    // For a PIC the configuration region starts at its ID address. Example: ID at 0x2000 and
    // device ID at 0x2006 give byte offset 12, so bytes 12 and 13 are skipped by a verify or blank
    // check when they fit.
    if (job.bufferIndex == 2) {
        if (pic) {
            region = pic->ConfigMemoryBytes();
            job.m_nStartAddress = static_cast<std::uint32_t>(pic->m_nIdAddress);
            const std::int64_t id = 2 * (static_cast<std::int64_t>(pic->m_nDeviceIdAddress) - pic->m_nIdAddress);
            const bool compares = s.operation == PumpOperation::BlankCheck || s.operation == PumpOperation::Verify;
            if (compares && id >= 0 && id + 2 <= region) {
                job.skipFrom = static_cast<int>(id);
                job.skipCount = 2;
            }
            // The configuration words where configuration memory holds them; the descriptor's
            // mask keeps low byte first, the buffer holds each word high byte first.
            const std::int64_t words = 2 * (static_cast<std::int64_t>(pic->m_nConfigAddress) - pic->m_nIdAddress);
            // The configuration byte count is held to the mask's length and made even, so whole
            // words are swapped below.
            const int wordBytes = std::clamp(pic->m_nConfigBytes, 0, static_cast<int>(pic->m_ConfigMask.size())) & ~1;
            if (s.operation == PumpOperation::Verify && wordBytes > 0 && words >= 0 && words < region) {
                job.maskFrom = static_cast<int>(words);
                job.maskCount = static_cast<int>(std::min<std::int64_t>(wordBytes, region - words)) & ~1;
                // Each mask pair (low, high) is stored as (high, low) to match the buffer's byte
                // order.
                for (int k = 0; k < job.maskCount; k += 2) {
                    job.maskBytes[static_cast<std::size_t>(k)] = pic->m_ConfigMask[static_cast<std::size_t>(k + 1)];
                    job.maskBytes[static_cast<std::size_t>(k + 1)] = pic->m_ConfigMask[static_cast<std::size_t>(k)];
                }
            }
        } else {
            // Without a PIC descriptor the region is the buffer's own size.
            region = static_cast<std::int64_t>(s.bufferBytes);
        }
    } else {
        // A blank check ignores the device offset, so it always starts at device address 0.
        region = job.bufferIndex == 1 ? d.m_nDataSize : d.m_nCodeSize;
        if (s.operation != PumpOperation::BlankCheck)
            offset = s.deviceOffset;
        job.m_nStartAddress = static_cast<std::uint32_t>(offset);
    }
    // Held to the int range, since regionBytes and the positions are ints.
    region = std::clamp<std::int64_t>(region, 0, 0x7FFFFFFF);
    job.regionBytes = static_cast<int>(region);

    // The OSCCAL word holds the chip's calibration, not the buffer's data: after an erase it is
    // written back, so neither a blank check nor a verify of program memory looks at it.
    if (job.bufferIndex == 0 && s.classIndex >= kFirstPicClass && s.classIndex <= kLastPicClass && pic
        && pic->m_bHasOscCal && (s.operation == PumpOperation::BlankCheck || s.operation == PumpOperation::Verify)) {
        // The OSCCAL byte offset is taken relative to the device offset. Example: OSCCAL at word
        // 0x3FF with offset 0 gives bytes 0x7FE and 0x7FF, skipped only when both lie inside the
        // region.
        const std::int64_t osccal = 2 * static_cast<std::int64_t>(pic->m_nOscCalAddress) - offset;
        if (osccal >= 0 && osccal + 2 <= region - offset) {
            job.skipFrom = static_cast<int>(osccal);
            job.skipCount = 2;
        }
    }

    // Set only on a PIC of 12- or 14-bit core, and never for the data buffer.
    if (s.classIndex >= kFirstPicClass && pic && job.bufferIndex != 1
        && (pic->m_nCoreBits == 12 || pic->m_nCoreBits == 14))
        job.blankEvenAlternative = pic->m_nCoreBits == 12 ? 0x0F : 0x3F;

    const auto bufferBytes = static_cast<std::int64_t>(s.bufferBytes);
    // A verify or write of an empty buffer is refused before any offset check.
    if (s.operation == PumpOperation::Verify && bufferBytes == 0)
        return Refuse(kNoVerifyDataText, "error");
    if (s.operation == PumpOperation::Write && bufferBytes == 0)
        return PumpRefusal { kNoWriteDataText, 0, "", kTextPumpCaption, true };
    // An offset of 0 passes; a positive offset must lie inside the region and, for a write, inside
    // the buffer.
    if (offset > 0 && (offset >= region || (s.operation == PumpOperation::Write && offset >= bufferBytes)))
        return RefuseOffset();

    // Example: region 0x20000, offset 0x100 and buffer 0x20000 give end 0x1FF00 for a write,
    // leaving 0x100 buffer bytes out.
    std::int64_t end = region - offset;
    if (s.operation == PumpOperation::Verify || s.operation == PumpOperation::Write)
        end = std::min(end, bufferBytes);
    job.m_nEndPosition = static_cast<int>(std::max<std::int64_t>(end, 0));
    if (s.operation == PumpOperation::Write && offset > 0 && bufferBytes > end)
        job.bufferBytesLeftOut = static_cast<int>(std::min<std::int64_t>(bufferBytes - end, 0x7FFFFFFF));
    // An empty range is refused with a formatted text, its last field false unlike the other
    // refusals.
    if (job.m_nEndPosition == 0)
        return PumpRefusal { platform::Format(
                                 "Nothing to %s: the selected memory is empty.", PumpOperationName(s.operation)),
            0, "", 0, false };
    return job;
}

StepResult ToStepResult(const PumpResult& r)
{
    StepResult s;
    // The operation is carried over by its numeric value, so StepOperation must list its values in
    // PumpOperation's order.
    s.operation = static_cast<StepOperation>(static_cast<int>(r.operation));
    // Kinds are mapped case by case, each PumpKind to the StepKind of the same name.
    switch (r.kind) {
    case PumpKind::Done:
        s.kind = StepKind::Done;
        break;
    case PumpKind::Failed:
        s.kind = StepKind::Failed;
        break;
    case PumpKind::Cancelled:
        s.kind = StepKind::Cancelled;
        break;
    case PumpKind::LinkLost:
        s.kind = StepKind::LinkLost;
        break;
    }
    s.address = r.address;
    s.deviceByte = r.deviceByte;
    s.bufferByte = r.bufferByte;
    s.addressInBuffer = r.addressInBuffer;
    s.unansweredAddress = r.unansweredAddress;
    return s;
}

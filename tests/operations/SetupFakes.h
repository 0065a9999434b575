/*
 * A fake programmer link and a fake view for the device setup tests. FakeBox records every packet,
 * firmware load and class file under one mutex, and gives fixed replies: zero bytes, except the
 * firmware ID, which it reads from a field. FakeView counts and stores each call, and latches
 * whether any call came from a thread other than the GUI thread. It also keeps buffer sizes that
 * its resets change, which HeldBuffers then returns. A test sets the result fields first, runs the
 * setup, then reads the records.
 */
#pragma once
// A programmer as the command channel and the device setup see it, for the operations tests:
// the images it was given, the packets it got, the replies it gives.

#include "buffer/BufferTypes.h"
#include "link/ProgrammerCommand.h"
#include "operations/SetupLinkPort.h"
#include "platform/GuiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tonrig::test {

using Bytes = std::vector<std::uint8_t>;

// The programmer as setup sees it: images it runs, packets it got, replies it gives.
struct FakeBox : ISetupLinkPort {
    // Guards the containers and pendingReply, which the setup's worker thread changes while the
    // test thread reads them through PacketsOf and Running.
    mutable std::mutex mutex;
    std::vector<int> loads;
    std::vector<std::string> classFiles;
    std::vector<Bytes> packets;
    std::map<int, FirmwareLoad> loadResult;
    bool classFileLoads = true;
    std::uint16_t firmwareId = 0;
    // Set by Send and emptied by the next Read, so each acknowledgement gets one reply byte and a
    // second Read gets 0.
    int pendingReply = 0; // bytes a read may take
    int invalidations = 0;
    std::vector<std::string> switchesFor;
    std::atomic<int> speed { 5 };
    // Called before the mutex is taken, so the callback can call Running or PacketsOf without a
    // deadlock on the non-recursive mutex.
    std::function<void(int)> onLoad;

    bool Send(const std::uint8_t* data, int length) override
    {
        std::lock_guard lock(mutex);
        packets.emplace_back(data, data + length);
        // An acknowledgement is the only packet that queues a reply: Read then returns one zero
        // byte, where it returns 0 after any other packet.
        if (data[0] == P_ACK)
            pendingReply = 1;
        return true;
    }
    int Read(std::uint8_t* buffer, int size) override
    {
        std::lock_guard lock(mutex);
        // With pendingReply 1 and size 64 this fills one zero byte and returns 1; the next call
        // returns 0.
        const int n = std::min(pendingReply, size);
        std::fill_n(buffer, n, 0);
        pendingReply = 0;
        return n;
    }
    bool Open() override { return true; }
    int TransportMode() const override { return 2; }
    int UsbChipType() const override { return 2; }

    int Exchange(const std::uint8_t* packet, int length, std::uint8_t* reply, int size) override
    {
        {
            std::lock_guard lock(mutex);
            packets.emplace_back(packet, packet + length);
        }
        std::fill_n(reply, size, 0);
        // The firmware ID goes out high byte first: with firmwareId 0x1234, reply[0] is 0x12 and
        // reply[1] is 0x34. Every other reply stays all zero and reports the full size.
        if (packet[0] == P_FIRMWARE_ID_GET) {
            reply[0] = static_cast<std::uint8_t>(firmwareId >> 8);
            reply[1] = static_cast<std::uint8_t>(firmwareId);
        }
        return size;
    }
    FirmwareLoad LoadFirmware(int number) override
    {
        if (onLoad)
            onLoad(number);
        std::lock_guard lock(mutex);
        loads.push_back(number);
        const auto it = loadResult.find(number);
        // A number with no entry in loadResult loads. Each call is recorded, whatever the result.
        return it == loadResult.end() ? FirmwareLoad::Loaded : it->second;
    }
    bool LoadClassFile(const std::string& path) override
    {
        std::lock_guard lock(mutex);
        classFiles.push_back(path);
        return classFileLoads;
    }
    void InvalidateSentCache() override { ++invalidations; }
    void ApplySwitches(const CDeviceClass& device) override
    {
        std::lock_guard lock(mutex);
        switchesFor.push_back(device.m_strName);
    }
    int SpeedLevel() override { return speed; }
    void SetSpeedLevel(int level) override { speed = level; }

    // Matches on the first byte of each recorded packet and returns copies, so the caller may keep
    // them after more packets arrive.
    std::vector<Bytes> PacketsOf(std::uint8_t code) const
    {
        std::lock_guard lock(mutex);
        std::vector<Bytes> out;
        for (const Bytes& p : packets) {
            if (p[0] == code)
                out.push_back(p);
        }
        return out;
    }
    // The image the box runs: the last one that loaded (355 counts here: it is what runs).
    int Running() const
    {
        std::lock_guard lock(mutex);
        // Returns the last number passed to LoadFirmware, whatever result was configured for it;
        // -1 before any load.
        return loads.empty() ? -1 : loads.back();
    }
};

struct FakeView : ISetupView {
    std::vector<std::string> log;
    std::map<int, std::string> fields;
    int progressStarts = 0;
    int progressHides = 0;
    int gridCleared = 0;
    int deviceFileLoads = 0;
    int gridFills = 0;
    std::vector<std::pair<int, int>> bufferResets;
    std::vector<std::vector<int>> replacedBuffers; // what each reset was told to replace
    HeldBufferSizes held; // the buffers' sizes as the resets left them
    int sockets = 0;
    int jumpers = 0;
    std::string lastDevice;
    bool guiOnly = true;

    // Once a call comes from another thread guiOnly stays false, so a single stray call fails the
    // test's final check.
    void Check() { guiOnly = guiOnly && platform::IsGuiThread(); }
    void Log(const std::string& text) override
    {
        Check();
        log.push_back(text);
    }
    void SetField(int id, const std::string& text) override
    {
        Check();
        fields[id] = text;
    }
    void ProgressStart(const std::string&, int range) override
    {
        Check();
        // Each progress bar the setup starts must have a range of exactly 5.
        EXPECT_EQ(range, 5);
        ++progressStarts;
    }
    void ProgressHide() override
    {
        Check();
        ++progressHides;
    }
    void ClearGridLoaded() override { Check(), ++gridCleared; }
    std::string LoadDeviceFile() override
    {
        Check();
        ++deviceFileLoads;
        return {};
    }
    void FillGrid() override { Check(), ++gridFills; }
    HeldBufferSizes HeldBuffers() override
    {
        Check();
        return held;
    }
    void ResetBuffers(int code, int data, const std::vector<int>& replaced) override
    {
        Check();
        bufferResets.emplace_back(code, data);
        replacedBuffers.push_back(replaced);
        // Replaced buffers take the sizes, the others only grow to them.
        const auto fit = [&](std::size_t& size, int wanted, int index) {
            // A negative size is taken as 0.
            const std::size_t to = static_cast<std::size_t>(std::max(0, wanted));
            // With held.code at 100 and code 50, the main buffer stays at 100 unless it is listed
            // in replaced, in which case it drops to 50; with code 200 it grows to 200 either way.
            if (std::find(replaced.begin(), replaced.end(), index) != replaced.end() || to > size)
                size = to;
        };
        fit(held.code, code, buffer::kMainBuffer);
        fit(held.data, data, buffer::kDataBuffer);
    }
    void SetSocketPicture(const CDeviceClass&) override { Check(), ++sockets; }
    void SetJumperPicture(const CDeviceClass&) override { Check(), ++jumpers; }
    void SaveLastDevice(const std::string& name) override
    {
        Check();
        lastDevice = name;
    }
};

} // namespace tonrig::test

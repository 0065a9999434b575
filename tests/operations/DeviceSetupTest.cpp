// Device setup against recording collaborators: what it loads, sends and shows for each kind of
// row, the request slot and the link lease, and every way it can end.

#include "operations/DeviceSetup.h"

#include "SetupFakes.h"
#include "buffer/BufferTypes.h"
#include "catalogue/DeviceClassTable.h"
#include "link/LinkLease.h"
#include "link/ProgrammerCommand.h"
#include "link/ProgrammerModel.h"
#include "operations/CommandChannel.h"
#include "operations/OperationState.h"
#include "platform/Clock.h"
#include "platform/GuiThread.h"
#include "shell/Language.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using tonrig::test::Bytes;
using tonrig::test::FakeBox;
using tonrig::test::FakeView;

// Stands in for the configuration updater. It records each call's configuration number and
// expected code, and checks that setup never forces the update. With a box attached it lowers the
// box's speed, so a test can see whether setup puts the earlier level back afterwards.
struct RecordingUpdater : IProgrammerConfigUpdater {
    // Configuration number and expected code for each call, in call order. The row table compares
    // only the numbers; the speed test compares the codes.
    std::vector<std::pair<int, std::string>> calls;
    FakeBox* box = nullptr;
    void UpdateProgrammerConfig(int configuration, bool forced, const std::string& expected) override
    {
        EXPECT_FALSE(forced);
        calls.emplace_back(configuration, expected);
        if (box)
            box->speed = 1; // the JTAG player runs at level 1
    }
};

// SetUp resets the shared globals before each test. TearDown shuts the setup down first, so its
// checks see the state after any worker has stopped: idle flag 1, no lease, view back to GUI-only.
// Only then does it restore the globals.
class Setup : public testing::Test {
protected:
    void SetUp() override
    {
        // Request reads rows from g_DeviceClassTable, so the table must be filled before any test
        // builds one.
        InitDeviceClassTable();
        // Some tests overwrite the global current device, so it is saved here and restored in
        // TearDown.
        savedDevice = g_CurrentDevice;
        g_nCurrentClass = kNoDeviceClass;
        g_nOperationState = kStateIdle;
        // Without the box attached, the updater could not lower the speed level that the updater
        // test expects to come back.
        updater.box = &box;
    }
    void TearDown() override
    {
        setup.Shutdown();
        EXPECT_EQ(g_bSetupIdle.load(), 1);
        EXPECT_FALSE(g_LinkLease.IsHeld());
        EXPECT_TRUE(view.guiOnly);
        g_CurrentDevice = savedDevice;
        g_nCurrentClass = kNoDeviceClass;
        g_nProgrammerModel = kModelZvC;
        g_nOperationState = kStateIdle;
        // Frees any lease a failed test left behind, one holder at a time, so the next test does
        // not start blocked.
        while (g_LinkLease.IsHeld())
            g_LinkLease.Release(g_LinkLease.Holder());
    }

    // The index is clamped only for the table lookup. For example, -5 reads row 0 and 100000 reads
    // row kNoDeviceClass, while classIndex keeps the raw value the setup must refuse. The
    // operation state is copied when the request is built, so tests set g_nOperationState before
    // calling this.
    SetupRequest Request(int index, int model, std::string version, std::uint8_t mode = 1)
    {
        SetupRequest r;
        r.classIndex = index;
        r.mode = mode;
        r.device = g_DeviceClassTable[static_cast<std::size_t>(std::clamp(index, 0, kNoDeviceClass))];
        r.model = model;
        r.version = std::move(version);
        r.operationState = g_nOperationState;
        return r;
    }
    // Pumps GUI events until the setup is no longer busy. It returns false if the helper stops
    // waiting first.
    bool WaitIdle()
    {
        return tonrig::test::ProcessEventsUntil([&] { return !setup.Busy(); });
    }
    // An ASSERT in a void helper ends only this helper, so a timed-out run records a failure and
    // the calling test carries on.
    void Run(SetupRequest request)
    {
        setup.Start(std::move(request));
        ASSERT_TRUE(WaitIdle());
    }
    // Gives the sub-code byte of each P_DEVICE packet in sending order. A packet that is not
    // exactly two bytes long shows as -1, so it fails the comparison instead of being skipped.
    std::vector<int> SubCodes() const
    {
        std::vector<int> out;
        for (const Bytes& p : box.PacketsOf(P_DEVICE))
            out.push_back(p.size() == 2 ? p[1] : -1);
        return out;
    }

    // Members are initialised in declaration order, so the clock exists before ScopedClock
    // installs it for the fixture's lifetime.
    std::shared_ptr<platform::Clock> clock = platform::MakeScaledClock(1000);
    platform::ScopedClock scoped { clock };
    tonrig::test::RecordingMessageBox boxes;
    FakeBox box;
    FakeView view;
    RecordingUpdater updater;
    // channel, view, box and updater are declared before setup. They are built before the
    // DeviceSetup that refers to them and destroyed after it.
    CommandChannel channel { box };
    // The updater is passed by pointer. The last test builds a DeviceSetup without one to show the
    // configuration step is skipped.
    DeviceSetup setup { channel, view, box, &updater };
    CDeviceClass savedDevice;
};

// One expected outcome of setting up a class row on a given programmer model and revision string.
struct RowCase {
    int index;
    int model;
    const char* version;
    int image; // the image running after setup (-1: none loaded by the row, 355 stays)
    std::vector<int> subCodes;
    const char* box; // nullptr: none
    // Configuration numbers passed to the updater, in order; empty when the updater is not called.
    std::vector<int> configurations;
};

// Each case clears the records but not the running image. An image of 355 therefore means the row
// left the base image in place; 355 is the base image loaded first in the class-file and
// worker-slot tests. For example, class 3 on ZV-C sends sub-code 0, asks for configurations 482
// then 486, and ends on image 483.
TEST_F(Setup, RowsByModelAndRevision)
{
    const RowCase cases[] = {
        { 175, 5, "ZV-C Re-2.00", 228, { 0 }, nullptr, {} },
        { 175, 7, "ZV-CQ Re-1.00", 356, { 0 }, nullptr, { 385 } },
        { 175, 8, "ZV-D Re-1.00", 454, { 0 }, nullptr, { 452 } },
        { 9, 8, "ZV-D Re-1.00", 355, { 1 }, nullptr, {} },
        { 16, 5, "ZV-C Re-2.00", 355, {}, "Error 1011!", {} },
        { 16, 8, "ZV-D Re-1.00", 464, { 0 }, nullptr, { 463 } },
        { 45, 8, "ZV-D Re-1.00", 453, { 4 }, nullptr, { 452 } },
        { 70, 4, "ZV-B Re-1.20", 284, { 3 }, nullptr, {} },
        { 70, 4, "ZV-B Re-1.30", 291, { 3 }, nullptr, {} },
        { 70, 2, "ZV-A Re-1.10", 355, {}, "ST95P08, Please update software #001", {} },
        { 70, 7, "ZV-CQ Re-1.00", 366, { 3 }, nullptr, { 385 } },
        { 100, 5, "ZV-C Re-2.00", 172, { 6 }, nullptr, {} },
        { 188, 5, "ZV-C Re-2.00", 179, { 2, 2 }, nullptr, {} },
        { 3, 5, "ZV-C Re-2.00", 483, { 0 }, nullptr, { 482, 486 } },
        { 24, 5, "ZV-C Re-2.00", 355, {}, "This device not supported yet.", {} },
        { 90, 7, "ZV-CQ Re-1.00", 355, {}, "%s, Please update software #001", {} },
        { 91, 5, "ZV-C Re-2.00", 355, {}, "%s, #001", {} },
        { 300, 5, "ZV-C Re-2.00", 355, {}, "Wrong programmer!", {} },
        { 308, 5, "ZV-C Re-2.00", 171, { 0 }, nullptr, {} },
        { 310, 5, "ZV-C Re-2.00", 288, {}, nullptr, { 385 } },
        { 310, 8, "ZV-D Re-1.00", 355, {}, nullptr, { 385 } },
        { 320, 7, "ZV-CQ Re-1.00", 239, { 0 }, nullptr, {} },
        { 325, 5, "ZV-C Re-2.00", 355, {}, "Not supported ZV-C V1 and ZV-B!", {} },
        { 2, 5, "ZV-C Re-2.00", 355, { 2 }, "Load firmware file now...", { 385 } },
        { 2, 8, "ZV-D Re-1.00", 355, { 2 }, nullptr, {} },
        { 170, 7, "ZV-CQ Re-1.00", 355, { 0 }, nullptr, {} },
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.index << " on " << c.version);
        box.loads.clear();
        box.packets.clear();
        boxes.Clear();
        updater.calls.clear();
        // The global programmer model is set to match the request before each run.
        g_nProgrammerModel = c.model;
        Run(Request(c.index, c.model, c.version));
        EXPECT_EQ(box.Running(), c.image);
        // In every case here, including those that end with a box, the first image loaded is the
        // base firmware.
        EXPECT_EQ(box.loads.front(), kBaseFirmware);
        EXPECT_EQ(SubCodes(), c.subCodes);
        std::vector<int> configurations;
        for (const auto& call : updater.calls)
            configurations.push_back(call.first);
        EXPECT_EQ(configurations, c.configurations);
        if (c.box) {
            ASSERT_EQ(boxes.Count(), 1u);
            std::string text = c.box;
            // Only the first %s is replaced, with the name of the row at c.index; every index in
            // this table is in range.
            if (text.find("%s") != std::string::npos)
                text.replace(text.find("%s"), 2, g_DeviceClassTable[static_cast<std::size_t>(c.index)].m_strName);
            EXPECT_EQ(boxes.Boxes()[0].text, text);
            // Of these texts, only "Load firmware file now..." lets the setup go on with no
            // not-ready reason. Every other box leaves its text as the reason.
            const bool goesOn = text == "Load firmware file now...";
            EXPECT_EQ(setup.NotReadyReason().empty(), goesOn);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_TRUE(setup.NotReadyReason().empty());
        }
        // The class is recorded as current even when the row ends with a box.
        EXPECT_EQ(g_nCurrentClass, c.index);
        EXPECT_EQ(g_bSetupIdle.load(), 1);
        EXPECT_FALSE(g_LinkLease.IsHeld());
    }
}

TEST_F(Setup, SpecialStepsAfterTheDevicePacket)
{
    // P_ACK with the sub-code and its one-byte reply.
    Run(Request(45, kModelZvC, "ZV-C Re-2.00"));
    // After class 45's device packet, a P_ACK carrying sub-code 4 is sent. The fake's pending
    // one-byte reply is consumed, leaving 0.
    EXPECT_EQ(box.PacketsOf(P_ACK), (std::vector<Bytes> { { P_ACK, 4 } }));
    EXPECT_EQ(box.pendingReply, 0);

    // Port B read, written 0x2D, read again on models other than 7 and 8.
    box.packets.clear();
    // For class 70 on ZV-B, port B is read, written with 0x2D (bytes 0 and 5 precede it), then
    // read again: two reads and one write. On ZV-CQ no write is sent.
    Run(Request(70, kModelZvB, "ZV-B Re-1.20"));
    EXPECT_EQ(box.PacketsOf(P_8051_PORT_READ).size(), 2u);
    EXPECT_EQ(box.PacketsOf(P_8051_PORT_WRITE), (std::vector<Bytes> { { P_8051_PORT_WRITE, 0, 5, 0x2D } }));
    box.packets.clear();
    Run(Request(70, kModelZvCQ, "ZV-CQ Re-1.00"));
    EXPECT_TRUE(box.PacketsOf(P_8051_PORT_WRITE).empty());

    // Pulse mode on every model named ZV-C..., ZV-CQ included; the byte is the mode flag.
    for (const char* version : { "ZV-C Re-2.00", "ZV-CQ Re-1.00", "ZV-D Re-1.00" }) {
        box.packets.clear();
        // Picks the model from the text: 'Q' at position 4 gives 7, 'D' at position 3 gives 8,
        // otherwise 5. For example, "ZV-D Re-1.00"[3] is 'D', so it becomes 8 and gets no pulse
        // packet.
        const int model = version[4] == 'Q' ? 7 : version[3] == 'D' ? 8 : 5;
        // Mode 0 is passed so the pulse-mode byte expected below is 0.
        Run(Request(100, model, version, 0));
        const auto pulses = box.PacketsOf(P_2051_PulseMode);
        if (model == 8) {
            EXPECT_TRUE(pulses.empty()) << version;
        } else {
            EXPECT_EQ(pulses, (std::vector<Bytes> { { P_2051_PulseMode, 0 } })) << version;
        }
    }

    // Classes 3 and 4: the jig's bracket around configuration 486.
    box.packets.clear();
    // The view's jumper count is read before the run, so only this run's additions are compared.
    const int jumpers = view.jumpers;
    Run(Request(4, kModelZvC, "ZV-C Re-2.00"));
    // Class 4 brackets its step with P_ACK 0x89 and 0x8A and sends one P_VCC with 1. Its single
    // device packet carries sub-code 1.
    EXPECT_EQ(box.PacketsOf(P_ACK), (std::vector<Bytes> { { P_ACK, 0x89 }, { P_ACK, 0x8A } }));
    EXPECT_EQ(box.PacketsOf(P_VCC), (std::vector<Bytes> { { P_VCC, 1 } }));
    EXPECT_EQ(view.jumpers, jumpers + 2); // the bracket's and the tail's
    EXPECT_EQ(SubCodes(), std::vector<int> { 1 });
}

TEST_F(Setup, PicStepsAndTheTail)
{
    Run(Request(313, kModelZvC, "ZV-C Re-2.00"));
    // The class's PIC configuration from the table; its 14-bit core width is checked before the
    // packets are compared with it.
    const auto& pic = *g_DeviceClassTable[313].m_pPicConfig;
    ASSERT_EQ(pic.m_nCoreBits, 14);
    EXPECT_EQ(box.PacketsOf(P_CORE_WORD_LENGTH), (std::vector<Bytes> { { P_CORE_WORD_LENGTH, 14 } }));
    EXPECT_EQ(box.PacketsOf(P_DEVICE_PACKAGE), (std::vector<Bytes> { { P_DEVICE_PACKAGE, 18 } }));
    EXPECT_EQ(box.PacketsOf(P_PIC_INFO),
        (std::vector<Bytes> { { P_PIC_INFO, 14, static_cast<std::uint8_t>(pic.m_nConfigBytes) } }));
    EXPECT_EQ(view.deviceFileLoads, 1);
    EXPECT_EQ(view.gridFills, 1);
    // The first run resets the buffers once to this class's code size 4096 and data size 128.
    EXPECT_EQ(view.bufferResets, (std::vector<std::pair<int, int>> { { 4096, 128 } }));
    // Code, data and the configuration memory blanked (masked) and the class's word.
    EXPECT_EQ(view.replacedBuffers,
        (std::vector<std::vector<int>> {
            { buffer::kMainBuffer, buffer::kDataBuffer, buffer::kConfigBuffer, buffer::kConfigWord } }));
    EXPECT_EQ(box.switchesFor, std::vector<std::string> { "PIC16F628A" });
    EXPECT_EQ(view.lastDevice, "PIC16F628A");
    EXPECT_EQ(view.fields[kFieldDevice], "Device: PIC16F628A");
    // After the tail, the status field holds language text 51 and the device is switched on the
    // box by name.
    EXPECT_EQ(view.fields[kFieldStatus], g_LanguageDefaults[51]);
    EXPECT_EQ(view.progressStarts, 1);
    EXPECT_EQ(view.progressHides, 1);
    EXPECT_EQ(box.invalidations, 1);

    // The same class again without reload: the buffers stay, nothing reloads.
    auto again = Request(313, kModelZvC, "ZV-C Re-2.00");
    // With reload 0 the same class keeps its buffers: no second reset and no second device file
    // load.
    again.reload = 0;
    Run(again);
    EXPECT_EQ(view.bufferResets.size(), 1u);
    EXPECT_EQ(view.deviceFileLoads, 1);

    // A device of the class with other sizes fits the buffers to them: those it is larger than
    // are filled up (none replaced), those it is smaller than are replaced.
    struct Fit {
        int code;
        int data;
        std::vector<int> replaced;
    };
    // Sizes are compared with the previous run's buffers, not the first. 8192/256 is larger than
    // 4096/128 in both, so none is replaced. 2048/256 has smaller code, so the main buffer is
    // replaced. 2048/64 against 2048/256 has equal code and smaller data, so only the data buffer
    // is replaced.
    const Fit fits[] = {
        { 8192, 256, {} },
        { 2048, 256, { buffer::kMainBuffer } },
        { 2048, 64, { buffer::kDataBuffer } },
    };
    for (const Fit& fit : fits) {
        SCOPED_TRACE(std::to_string(fit.code) + ", " + std::to_string(fit.data));
        auto other = Request(313, kModelZvC, "ZV-C Re-2.00");
        other.device.m_nCodeSize = fit.code;
        other.device.m_nDataSize = fit.data;
        Run(other);
        EXPECT_EQ(view.bufferResets.back(), std::make_pair(fit.code, fit.data));
        EXPECT_EQ(view.replacedBuffers.back(), fit.replaced);
    }
    // One reset from the first run plus one for each of the three fits. The run with reload 0 adds
    // none.
    EXPECT_EQ(view.bufferResets.size(), 4u);

    // A bad core width or package ends the setup with its box.
    auto wrong = Request(314, kModelZvC, "ZV-C Re-2.00");
    wrong.device.m_pPicConfig->m_nCoreBits = 10;
    Run(wrong);
    ASSERT_EQ(boxes.Count(), 1u);
    // A core width of 10 stops the setup with this box before the package is checked.
    EXPECT_EQ(boxes.Boxes()[0].text, "Fatal error, unknow CPU core word length!");
    auto odd = Request(314, kModelZvC, "ZV-C Re-2.00");
    odd.device.m_strPackage = "PLCC44";
    Run(odd);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "The package type is not supported!");
    // The text of the last ending box becomes the not-ready reason.
    EXPECT_EQ(setup.NotReadyReason(), "The package type is not supported!");
}

TEST_F(Setup, Dip28PinPatternOfClass321StaysTwelveCharacters)
{
    // The global device is primed with class 321 as DIP28. Two setups in a row show that the
    // 12-character pattern keeps its length, with '1' at position 6, on a repeat.
    g_CurrentDevice = g_DeviceClassTable[321];
    g_CurrentDevice.m_strPackage = "DIP28";
    for (int i = 0; i < 2; ++i) {
        setup.Start(321, 1, 1, 1, "ZV-C Re-2.00");
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(g_CurrentDevice.m_strCpldDip.size(), 12u);
        EXPECT_EQ(g_CurrentDevice.m_strCpldDip[6], '1');
    }
    // The package byte sent for DIP28 is 28.
    EXPECT_EQ(box.PacketsOf(P_DEVICE_PACKAGE).back(), (Bytes { P_DEVICE_PACKAGE, 28 }));
}

TEST_F(Setup, ClassFileRunsWithoutTheBaseImage)
{
    auto request = Request(175, kModelZvC, "ZV-C Re-2.00");
    request.device.m_strClassFile = "Fixture";
    Run(request);
    // A bare class-file name is looked up under /ClassFiles/<name>.cls and replaces the firmware
    // images, yet the device packet with sub-code 0 is still sent.
    ASSERT_EQ(box.classFiles.size(), 1u);
    EXPECT_NE(box.classFiles[0].find("/ClassFiles/Fixture.cls"), std::string::npos);
    EXPECT_TRUE(box.loads.empty());
    EXPECT_EQ(SubCodes(), std::vector<int> { 0 });

    // A class file that fails to load: the base image, then the row's.
    box.classFileLoads = false;
    Run(request);
    // When the class file does not load, setup falls back to the base image and then the row's
    // image, 228 for class 175.
    EXPECT_EQ(box.loads, (std::vector<int> { 355, 228 }));

    // Only a bare name is looked for.
    box.classFiles.clear();
    box.loads.clear();
    // Names holding "..", '/' or '\\' are never looked up. ClassFilePath returns an empty path for
    // "../x".
    for (const char* name : { "../x", "a/b", "a\\b" }) {
        request.device.m_strClassFile = name;
        Run(request);
    }
    EXPECT_TRUE(box.classFiles.empty());
    EXPECT_EQ(ClassFilePath("../x"), "");
}

TEST_F(Setup, FirmwareIdProbeResetsAHalfSetUpImage)
{
    box.firmwareId = 0x00DC;
    Run(Request(175, kModelZvC, "ZV-C Re-2.00"));
    // With the fake reporting this firmware id, one P_SETUP packet is sent to reset the image.
    EXPECT_EQ(box.PacketsOf(P_SETUP).size(), 1u);
    box.packets.clear();
    auto noProbe = Request(175, kModelZvC, "ZV-C Re-2.00");
    // With probe 0, and for a ZV-D platform device, no firmware id is requested.
    noProbe.probe = 0;
    Run(noProbe);
    EXPECT_TRUE(box.PacketsOf(P_FIRMWARE_ID_GET).empty());
    box.packets.clear();
    auto zvd = Request(175, kModelZvD, "ZV-D Re-1.00");
    zvd.device.m_strPlatform = "ZV-D";
    Run(zvd);
    EXPECT_TRUE(box.PacketsOf(P_FIRMWARE_ID_GET).empty());
}

TEST_F(Setup, WithoutAProgrammerNothingGoesToTheLinkButTheTailRuns)
{
    // While disconnected, nothing reaches the link or the box, but the tail still runs: the view
    // shows the device, the buffers are reset once and the class is recorded.
    g_nOperationState = kStateDisconnected;
    Run(Request(175, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_TRUE(box.packets.empty());
    EXPECT_TRUE(box.loads.empty());
    EXPECT_TRUE(box.switchesFor.empty());
    EXPECT_EQ(view.lastDevice, g_DeviceClassTable[175].m_strName);
    EXPECT_EQ(view.bufferResets.size(), 1u);
    EXPECT_EQ(g_nCurrentClass, 175);
    // Ending rows still show their box; model-dependent ones do not.
    Run(Request(90, kModelZvC, "ZV-C Re-2.00"));
    Run(Request(16, kModelZvC, "ZV-C Re-2.00"));
    // Of the two later runs, exactly one shows a box, captioned with language text 50.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, g_LanguageDefaults[50]);
}

TEST_F(Setup, AFailedRowFirmwareEndsWithTheInitialisationText)
{
    // The fake's failure of image 228 stops the setup before any device packet. Language text 52
    // becomes the box, the not-ready reason and the status field.
    box.loadResult[228] = FirmwareLoad::Failed;
    Run(Request(175, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_TRUE(SubCodes().empty());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, g_LanguageDefaults[52]);
    EXPECT_EQ(setup.NotReadyReason(), g_LanguageDefaults[52]);
    EXPECT_EQ(view.fields[kFieldStatus], g_LanguageDefaults[52]);
    // The next good setup makes the device ready again.
    box.loadResult.clear();
    Run(Request(175, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_TRUE(setup.NotReadyReason().empty());
}

TEST_F(Setup, OutOfRangeIndexesAreRefusedBeforeAnything)
{
    // -5, 326 and 100000 are refused at Start: the setup is never busy, one box appears per index,
    // no packet is sent and the current class is untouched. Class 325 reaches its row in the table
    // test.
    for (int index : { -5, 326, 100000 }) {
        setup.Start(Request(index, kModelZvC, "ZV-C Re-2.00"));
        EXPECT_FALSE(setup.Busy());
    }
    EXPECT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text, "This device not supported yet.");
    EXPECT_TRUE(box.packets.empty());
    EXPECT_EQ(g_nCurrentClass, kNoDeviceClass);
}

TEST_F(Setup, RequestsWaitInOneSlotWhileTheLeaseIsHeld)
{
    // Three requests in a row: the first runs, the second is replaced by the third.
    std::vector<int> started;
    // Records each non-base image loaded, showing which requests actually ran.
    box.onLoad = [&](int number) {
        if (number != kBaseFirmware)
            started.push_back(number);
    };
    setup.Start(Request(175, kModelZvC, "ZV-C Re-2.00"));
    setup.Start(Request(188, kModelZvC, "ZV-C Re-2.00"));
    // Only one request waits: class 188 is displaced by class 5. So 228 (class 175) and 214 (class
    // 5) load, and 179 never does.
    setup.Start(Request(5, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_TRUE(setup.HasPending());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(started, (std::vector<int> { 228, 214 }));
    EXPECT_EQ(g_nCurrentClass, 5);

    // One during an operation starts when the operation lets the link go.
    started.clear();
    // Holding the lease as an operation blocks the setup until it is released.
    ASSERT_TRUE(g_LinkLease.Take(LeaseHolder::Operation));
    setup.Start(Request(188, kModelZvC, "ZV-C Re-2.00"));
    // The predicate never holds, so this only pumps events for 30 ms to give a blocked setup a
    // chance to start.
    tonrig::test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_TRUE(started.empty());
    // The idle flag drops to 0 as soon as the request is queued, not when it runs.
    EXPECT_EQ(g_bSetupIdle.load(), 0); // a script waits for the setup it asked for
    g_LinkLease.Release(LeaseHolder::Operation);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(started, std::vector<int> { 179 });
}

TEST_F(Setup, OnTheOwnersWorkerSlot)
{
    std::jthread slot;
    int starts = 0;
    // The start callback refuses while the previous jthread is still joinable; the stop callback
    // asks it to stop and joins it. After two runs the slot is not joinable, so the setup freed it
    // after each run.
    setup.UseWorkerSlot({ [&](std::function<void(std::stop_token)> work) {
                             if (slot.joinable())
                                 return false; // not freed since its last run
                             ++starts;
                             slot = std::jthread(std::move(work));
                             return true;
                         },
        [&] {
            if (slot.joinable()) {
                slot.request_stop();
                slot.join();
            }
        } });
    Run(Request(175, kModelZvC, "ZV-C Re-2.00"));
    Run(Request(188, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(slot.joinable());
    EXPECT_EQ(box.loads, (std::vector<int> { 355, 228, 355, 179 }));

    // A slot that will not start leaves nothing held.
    slot = std::jthread([](std::stop_token) {});
    setup.Start(Request(5, kModelZvC, "ZV-C Re-2.00"));
    EXPECT_FALSE(setup.Busy());
    EXPECT_EQ(g_bSetupIdle.load(), 1);
    EXPECT_FALSE(g_LinkLease.IsHeld());
    slot.join();
    // Clears the callbacks, which capture locals of this test, before those locals go out of
    // scope.
    setup.UseWorkerSlot({}); // the slot goes with this test
}

TEST_F(Setup, TheUpdaterGetsTheExpectedCodeAndTheSpeedLevelComesBack)
{
    // Speed 3 is set before the run, the updater drops it to 1, and setup restores 3 afterwards.
    box.speed = 3;
    auto request = Request(175, kModelZvCQ, "ZV-CQ Re-1.00");
    request.device.m_strFirmwareId = "00160514";
    Run(request);
    ASSERT_EQ(updater.calls.size(), 1u);
    EXPECT_EQ(updater.calls[0].second, "00160514");
    EXPECT_EQ(box.speed.load(), 3);

    updater.calls.clear();
    auto zvd = Request(175, kModelZvD, "ZV-D Re-1.00");
    zvd.device.m_strFirmwareId = "00160514";
    // On ZV-D the Q8U code is sent as the expected code in place of the plain firmware id.
    zvd.device.m_strFirmwareIdQ8U = "15013100";
    Run(zvd);
    ASSERT_EQ(updater.calls.size(), 1u);
    EXPECT_EQ(updater.calls[0].second, "15013100");
    EXPECT_EQ(box.speed.load(), 3);
}

TEST_F(Setup, ZvaAsksForTheDipSwitchesWhenThePatternChanges)
{
    auto a = Request(175, kModelZvA, "ZV-A Re-1.00");
    a.device.m_strCpldDip = "101010101010";
    Run(a);
    Run(a);
    a.device.m_strCpldDip = "111111000000";
    Run(a);
    // Three runs give two boxes. The repeated pattern adds none, and the changed pattern asks for
    // the DIP switches.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "DIP switch setting need to update.");
}

TEST_F(Setup, ClosingTheWindowWhileABoxWaitsLeavesNothingBehind)
{
    // The box is asked for from the worker; the window closes before the GUI thread shows it.
    setup.Start(Request(16, kModelZvC, "ZV-C Re-2.00"));
    ASSERT_TRUE(setup.Running());
    // Serve the worker until the base image is in; then the GUI thread stops serving it, so
    // the box it asks for next waits.
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil([&] { return box.Running() == kBaseFirmware; }));
    // The sleeps give the worker time to reach its box request before shutdown begins and the
    // setup is shut down.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::BeginShutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    setup.Shutdown();
    platform::ResetShutdownForTest();
    EXPECT_FALSE(setup.Running());
    EXPECT_EQ(g_bSetupIdle.load(), 1);
    EXPECT_FALSE(g_LinkLease.IsHeld());
    EXPECT_EQ(boxes.Count(), 0u);
    // The box is never shown, yet its text is kept as the not-ready reason, and nothing is left
    // running or held.
    EXPECT_EQ(setup.NotReadyReason(), "Error 1011!"); // the box it waited for
}

TEST_F(Setup, WithoutAnUpdaterTheConfigurationStepIsSkipped)
{
    DeviceSetup plain { channel, view, box };
    g_nProgrammerModel = kModelZvCQ;
    plain.Start(Request(175, kModelZvCQ, "ZV-CQ Re-1.00"));
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil([&] { return !plain.Busy(); }));
    // Without an updater, no log line mentions a configuration, and the row still ends on image
    // 356 as in the row table.
    for (const std::string& line : view.log)
        EXPECT_EQ(line.find("Configuration"), std::string::npos) << line;
    EXPECT_EQ(box.Running(), 356);
}

} // namespace

// The programmer's CPLD update against the virtual programmer: the update alone with the box's
// CPLD holding a chosen USERCODE, every configuration's program, and the update through device
// setup in the view, with boxes answered by the test.

#include "operations/ProgrammerConfigUpdate.h"

#include "ViewOnBoxFixture.h"
#include "app/VirtualSocket.h"
#include "catalogue/CpldConfigurations.h"
#include "jtag/JtagPort.h"
#include "jtag/builder/CpldProgram.h"
#include "link/ProgrammerLink.h"
#include "link/ProgrammerModel.h"
#include "operations/OperationState.h"
#include "operations/ui/ViewSetup.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/usb/VirtualBus.h"
#include "shell/ui/ProgressDlg.h"
#include "sim/Box.h"
#include "sim/JtagHandler.h"
#include "support/RecordingMessageBox.h"
#include "support/PipesAndSockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a USERCODE written as hex digits, so "15071900" becomes 0x15071900; strtoul stops at the
// first character that is not a hex digit and gives 0 when the text starts with none.
std::uint32_t Code(const char* text)
{
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
}

// Each test starts with the operation state idle and a freshly plugged virtual box that has its
// firmware image loaded. The hooks report into the fields level, log and progress, which the tests
// then compare.
class ConfigUpdateOnBox : public testing::Test {
protected:
    void SetUp() override
    {
        // Cases set other states while they run, so each test starts from idle before the box is
        // plugged.
        g_nOperationState = kStateIdle;
        Plug();
    }
    // The link is a global, so it is reset here to keep this test's bus from reaching the next
    // test.
    void TearDown() override { g_ProgrammerLink.ResetForTest(); }

    // Replaces any box already on the bus by disconnecting its port first, then plugs a new one
    // with the given version string into the same bus. It then points the global link at that bus
    // and requires the image to load. ASSERT_EQ in a void helper returns only from Plug, so the
    // calling test goes on after a failed load with the failure recorded.
    void Plug(const char* version = "ZV-CQ Re-1.00", int image = 355)
    {
        if (box)
            box->Port()->Disconnect();
        sim::BoxConfig config;
        config.version = version;
        box = sim::Box::PlugInto(*bus, config);
        g_ProgrammerLink.ResetForTest(bus);
        ASSERT_EQ(g_ProgrammerLink.LoadFirmwareIfReady(image).outcome, FirmwareLoadResult::Loaded);
    }
    // The speed level is read from and written to the atomic field, each log line is appended to
    // log, and each progress start appends its range. Boxes go through MessageBox, which the
    // recording box collects. resources is left unset so each test can supply its own.
    ProgrammerConfigUpdate::Hooks Hooks()
    {
        ProgrammerConfigUpdate::Hooks hooks;
        hooks.speedLevel = [this] { return level.load(); };
        hooks.setSpeedLevel = [this](int l) { level = l; };
        hooks.log = [this](const std::string& line) { log.push_back(line); };
        hooks.progressStart = [this](int range) { progress.push_back(range); };
        hooks.box = [](const std::string& text) { MessageBox(text, "", MB_OK); };
        return hooks;
    }
    // Every read or write of the simulated JTAG state holds the box's mutex, as the helpers below
    // do too.
    std::uint32_t ProgrammerUsercode()
    {
        std::lock_guard lock(box->Mutex());
        return box->Jtag().ProgrammerCpld().Usercode();
    }
    void SetProgrammerUsercode(std::uint32_t code)
    {
        std::lock_guard lock(box->Mutex());
        box->Jtag().ProgrammerCpld().SetUsercode(code);
    }
    // The sum over both routes lets a test prove that no JTAG packet went out on either chain.
    std::size_t Packets()
    {
        std::lock_guard lock(box->Mutex());
        return box->Jtag().Packets(sim::JtagRoute::Programmer) + box->Jtag().Packets(sim::JtagRoute::Socket);
    }

    // Members are built in declaration order, so clock exists before scoped installs it, and the
    // manual clock stays in force for the fixture's whole lifetime.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped { clock };
    std::shared_ptr<platform::usb::VirtualBus> bus = std::make_shared<platform::usb::VirtualBus>();
    // Empty until SetUp's Plug. Each Plug replaces it.
    std::shared_ptr<sim::Box> box;
    tonrig::test::RecordingMessageBox boxes;
    // Starts at 4, the level the table cases reset to and expect to find untouched when nothing
    // runs.
    std::atomic<int> level { 4 };
    std::vector<std::string> log;
    std::vector<int> progress;
};

// A program for the programmer's CPLD that misbehaves as asked.
Bytes OddProgram(bool prints, int programExit)
{
    // Claims the programmer CPLD's idcode and the target code 15071900. prints decides whether the
    // Read_usercode action prints the code, and programExit is the exit code PROGRAM reports.
    bytecode::CpldProgramPlan plan;
    plan.idcode = sim::kProgrammerCpldIdcode;
    plan.usercode = Code("15071900");
    plan.readUsercodePrints = prints;
    plan.programExitCode = programExit;
    return bytecode::BuildCpldProgram(plan).image;
}

TEST_F(ConfigUpdateOnBox, ReadsTheUsercodeAndProgramsOnlyWhenItDiffers)
{
    // held is the USERCODE planted in the box's CPLD before the call, after is what it must hold
    // afterwards, and programmed means progress started once with range 5.
    struct Case {
        const char* name;
        int state;
        std::uint32_t held;
        bool forced;
        std::function<std::optional<Bytes>(int)> resources; // null: the compiled-in programs
        std::vector<std::string> log;
        std::vector<std::string> boxes;
        std::uint32_t after;
        bool programmed;
    };
    // Traced results: a disconnected state does nothing. 15071900 held against target 15071900
    // logs "Configuration OK!". 00160514 held is programmed to 15071900, and forced programs even
    // when the codes are equal. A program that prints no code, or no resource at all, gives box
    // "#2" before any programming. A PROGRAM exit of 10 logs and shows "#1=" and leaves the code
    // unchanged.
    const std::vector<Case> cases = {
        { "state 0", kStateDisconnected, 0x00160514, false, nullptr, {}, {}, 0x00160514, false },
        { "equal", kStateIdle, 0x15071900, false, nullptr, { "Configuration OK!\r\n" }, {}, 0x15071900, false },
        { "different", kStateIdle, 0x00160514, false, nullptr, { "Configuration updated!\r\n" }, {}, 0x15071900, true },
        { "forced", kStateIdle, 0x15071900, true, nullptr, { "Configuration updated!\r\n" }, {}, 0x15071900, true },
        { "prints nothing", kStateIdle, 0x00160514, false, [](int) { return OddProgram(false, 0); }, {},
            { "Firmware update failed. #2" }, 0x00160514, false },
        { "PROGRAM exits 10", kStateIdle, 0x00160514, false, [](int) { return OddProgram(true, 10); },
            { "Configuration update failed. #1=\r\n" }, { "Configuration update failed. #1=" }, 0x00160514, true },
        { "missing resource", kStateIdle, 0x00160514, false, [](int) { return std::optional<Bytes>(); }, {},
            { "Firmware update failed. #2" }, 0x00160514, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for every case, so a code programmed by one case cannot satisfy the next.
        Plug();
        SetProgrammerUsercode(c.held);
        log.clear();
        progress.clear();
        boxes.Clear();
        // A case that ran left the level at 1, so it is put back to 4 each time.
        level = 4;
        g_nOperationState = c.state;
        ProgrammerConfigUpdate::Hooks hooks = Hooks();
        hooks.resources = c.resources;
        ProgrammerConfigUpdate update(std::move(hooks));
        const std::size_t before = Packets();
        // Configuration 420 with its target code as hex text.
        update.UpdateProgrammerConfig(420, c.forced, "15071900");
        // Restored at once so a disconnected case leaves no state for the next Plug.
        g_nOperationState = kStateIdle;

        EXPECT_EQ(log, c.log);
        std::vector<std::string> shown;
        for (const auto& b : boxes.Boxes())
            shown.push_back(b.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(ProgrammerUsercode(), c.after);
        // Range 5 is reported only when programming begins, so a failed PROGRAM still shows it
        // while a failed read does not.
        EXPECT_EQ(progress, c.programmed ? std::vector<int> { 5 } : std::vector<int> {});
        // A disconnected state must send no packet and leave the level alone. Any other state ends
        // with the level lowered to 1 by the update itself.
        if (c.state == kStateDisconnected) {
            EXPECT_EQ(Packets(), before) << "no JTAG packet";
            EXPECT_EQ(level.load(), 4);
        } else {
            EXPECT_EQ(level.load(), 1) << "the update runs at level 1; setup restores the user's";
        }
        EXPECT_TRUE(box->ProtocolErrors().empty());
    }
}

TEST_F(ConfigUpdateOnBox, UpdatesTheU6FirmwareAgainstItsOwnCode)
{
    // Differs from the image's own 0x00150000, so the first call must program.
    SetProgrammerUsercode(0x00160514);
    ProgrammerConfigUpdate::Hooks hooks = Hooks();
    bytecode::CpldProgramPlan plan;
    plan.idcode = sim::kProgrammerCpldIdcode;
    plan.usercode = 0x00150000;
    const Bytes u6 = bytecode::BuildCpldProgram(plan).image;
    std::vector<int> asked;
    // Counting requests shows that the target code comes from the image, not from a separate text.
    hooks.resources = [&](int n) {
        asked.push_back(n);
        return std::optional<Bytes>(u6);
    };
    ProgrammerConfigUpdate update(std::move(hooks));
    update.UpdateU6Firmware(600);
    EXPECT_EQ(asked, (std::vector<int> { 600, 600 })); // the USERCODE run, then PROGRAM
    EXPECT_EQ(log, (std::vector<std::string> { "Configuration updated!\r\n" }));
    EXPECT_EQ(ProgrammerUsercode(), 0x00150000u);
    // The same image against the now-equal code logs OK with nothing programmed.
    update.UpdateU6Firmware(600);
    EXPECT_EQ(log.back(), "Configuration OK!\r\n");
}

TEST_F(ConfigUpdateOnBox, EveryConfigurationProgramLeavesItsOwnUsercode)
{
    // The bracket configuration is not in the main table, so it is appended to cover every
    // compiled-in program.
    std::vector<CpldConfiguration> all(kCpldConfigurations.begin(), kCpldConfigurations.end());
    all.push_back(kBracketCpldConfiguration);
    for (const CpldConfiguration& c : all) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(CCpldUpdateDlg::LoadCompiledIn(c.number).has_value());
        Plug();
        // Planted first so that the read afterwards shows a code the program wrote.
        SetProgrammerUsercode(0xFFFFFFFF);
        LinkJtagPort port;
        CCpldUpdateDlg dlg(c.number, port, [] { return 1; });
        ASSERT_EQ(dlg.RunPlayer({ "-aPROGRAM" }), 0);
        EXPECT_TRUE(dlg.Outcome().Succeeded()) << dlg.LogText();
        // Cleared so the search below sees only the Read_usercode output.
        dlg.ClearLog();
        ASSERT_EQ(dlg.RunPlayer({ "-aRead_usercode" }), 0);
        // The code line must be a whole line, between a CRLF and the next CRLF.
        EXPECT_NE(dlg.LogText().find(std::string("\r\nUSERCODE code is ") + c.userCode + "\r\n"), std::string::npos)
            << dlg.LogText();
        EXPECT_EQ(ProgrammerUsercode(), Code(c.userCode));
    }
    // Configurations differ in their rows too.
    EXPECT_NE(bytecode::CpldPatternRows(420), bytecode::CpldPatternRows(442));
}

TEST(CpldUpdateHosts, TheFileHostReportsWhatItCannotRead)
{
    platform::ScopedClock scoped(std::make_shared<platform::ManualClock>());
    LinkJtagPort port;
    // No file name set: RunPlayer returns -1 without writing a log line about a file.
    CStaplFileHost host(port, {});
    EXPECT_EQ(host.RunPlayer({ "-aPROGRAM" }), -1) << "no file: no program";

    const std::string folder = GetAppDataFolder() + "/filehost"; // this test program's own
    std::filesystem::create_directories(folder);
    host.m_strFileName = folder + "/missing.jbc";
    // A path that does not exist returns 1, and the log names the file in quotes.
    EXPECT_EQ(host.RunPlayer({ "-aPROGRAM" }), 1);
    EXPECT_NE(host.LogText().find("Error: can't open file \"" + host.m_strFileName + "\"\r\n"), std::string::npos)
        << host.LogText();

    // A folder or a named pipe that no one writes is no file to read, and the line says what it is.
    const std::string pipe = folder + "/pipe.jbc";
    // Removes a pipe left by an earlier run, since mkfifo fails when the name already exists.
    std::filesystem::remove(pipe);
    // A named pipe that no one writes to; opening such a FIFO for reading blocks until a writer
    // opens it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Fired reports that the host's open waited for a writer instead of returning.
    const tonrig::test::PipeWatchdog watchdog(pipe);
    for (const auto& [path, what] :
        { std::pair { folder, "Is a directory" }, std::pair { pipe, "Is a named pipe (FIFO)" } }) {
        SCOPED_TRACE(what);
        host.ClearLog();
        host.m_strFileName = path;
        EXPECT_EQ(host.RunPlayer({ "-aPROGRAM" }), 1);
        EXPECT_NE(host.LogText().find("Error reading file \"" + path + "\": " + what + "\r\n"), std::string::npos)
            << host.LogText();
    }
    EXPECT_FALSE(watchdog.Fired()) << "the open waited for the pipe's writer";
}

// The file host end to end: a builder image on disk, its log lines as they come.
TEST_F(ConfigUpdateOnBox, TheFileHostRunsAnImageFromDisk)
{
    // Image 358 with a model CPLD added to the socket chain, so a program for the socket's idcode
    // finds a device there.
    Plug("ZV-CQ Re-1.00", 358);
    {
        std::lock_guard lock(box->Mutex());
        box->Jtag().SocketChain().Add(std::make_unique<sim::ModelCpld>());
    }
    bytecode::CpldProgramPlan plan;
    plan.idcode = sim::kSocketCpldIdcode;
    plan.usercode = 0x12345678;
    const bytecode::BuildResult built = bytecode::BuildCpldProgram(plan);
    const std::string path = GetAppDataFolder() + "/cpld.jbc";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(built.image.data()), static_cast<std::streamsize>(built.image.size()));
    }
    LinkJtagPort port;
    CStaplFileHost host(port, [] { return 5; });
    host.m_strFileName = path;
    std::vector<std::pair<std::string, bool>> lines;
    // The second argument tells console lines apart: the player's banner comes as true, and the
    // USERCODE line as false.
    host.onLine = [&](const std::string& line, bool console) { lines.emplace_back(line, console); };
    ASSERT_EQ(host.RunPlayer({ "-aPROGRAM" }), 0);
    ASSERT_EQ(host.RunPlayer({ "-aRead_usercode" }), 0);
    EXPECT_TRUE(host.Outcome().Succeeded());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::make_pair(std::string("Jam STAPL ByteCode Player Version 2.2"), true));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(std::string("USERCODE code is 12345678"), false)),
        lines.end());
    EXPECT_NE(host.LogText().find("Exit code = 0... Success\r\n"), std::string::npos);
}

// Through device setup in the view: which configuration each class leaves in the programmer's
// CPLD, and the user's speed level afterwards.
class ConfigUpdateThroughSetup : public tonrig::test::ViewOnBoxFixture {
protected:
    // Every test here starts on a ZV-CQ box. ZvDAndTheJigClasses replugs as it goes.
    ConfigUpdateThroughSetup()
        : ViewOnBoxFixture(BoxSetup())
    {
    }
    static tonrig::test::ViewOnBoxSetup BoxSetup()
    {
        tonrig::test::ViewOnBoxSetup s;
        s.version = "ZV-CQ Re-1.00";
        return s;
    }
    // Selects the class, gives the device record the model's default firmware id when its class
    // names none, and fills the socket chain for that class under the box's mutex. It then starts
    // device setup and pumps events for up to 60 seconds.
    void SetUpClass(int index)
    {
        Select(index, 0x1000);
        // The pair a device record carries when its class names none.
        if (g_CurrentDevice.m_strFirmwareId.empty())
            g_CurrentDevice.m_strFirmwareId
                = g_nProgrammerModel == kModelZvD ? kDefaultFirmwareIdZvD : kDefaultFirmwareId;
        {
            std::lock_guard lock(box->Mutex());
            FillJtagChain(box->Jtag().SocketChain(), index);
        }
        view->StartDeviceSetup(index, 1, 1, 1);
        // Waiting for the link lease as well as the setup lets the checks that follow read the box
        // after setup has let go of the link.
        ASSERT_TRUE(tonrig::test::ProcessEventsUntil(
            [&] { return !view->DeviceSetupOwner().Setup().Busy() && !g_LinkLease.IsHeld(); }, 60s))
            << Log();
    }
    std::uint32_t Programmer()
    {
        std::lock_guard lock(box->Mutex());
        return box->Jtag().ProgrammerCpld().Usercode();
    }
    std::uint32_t Socket()
    {
        std::lock_guard lock(box->Mutex());
        auto& chain = box->Jtag().SocketChain();
        // 0 when the socket chain holds no device.
        return chain.Size() ? chain.Device(0).Usercode() : 0;
    }
};

TEST_F(ConfigUpdateThroughSetup, EachClassLeavesItsConfiguration)
{
    header->SetSpeedLevel(4);
    // The box starts on configuration 385's code.
    ASSERT_EQ(Programmer(), 0x00160514u);
    SetUpClass(16);
    // Count runs over the whole view log, so 1 means exactly one update so far.
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration updated!"), 1u) << Log();
    EXPECT_EQ(Programmer(), Code("15071900")); // 420
    EXPECT_EQ(box->RunningImage().value_or(-1), 421);
    EXPECT_EQ(header->SpeedLevel(), 4);
    SetUpClass(16);
    // One OK in the whole log means the first setup logged none and the second found 420 in place.
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration OK!"), 1u) << Log();

    struct Step {
        int index;
        const char* userCode;
    };
    // Classes 8, 312 and 321 each move the programmer to a different configuration. In order,
    // their codes are 00160514, 15060700 and 15091900.
    for (const Step s : { Step { 8, "00160514" }, Step { 312, "15060700" }, Step { 321, "15091900" } }) {
        SetUpClass(s.index);
        EXPECT_EQ(Programmer(), Code(s.userCode)) << "class " << s.index << "\n" << Log();
    }
    EXPECT_EQ(header->SpeedLevel(), 4);
    // No box from any of these setups may report a failed update.
    for (const auto& b : boxes.Boxes())
        EXPECT_EQ(b.text.find("update failed"), std::string::npos) << b.text;
    EXPECT_TRUE(box->ProtocolErrors().empty());
}

// A class on the box's first configuration finds it in place; a failed update is a box, and
// setup goes on to its row's firmware. Setup's end hides the progress window either way.
TEST_F(ConfigUpdateThroughSetup, AConfigurationInPlaceAndAFailedUpdate)
{
    SetUpClass(8); // 385, as the box starts
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration OK!"), 1u) << Log();
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration updated!"), 0u) << Log();
    EXPECT_EQ(Programmer(), Code("00160514"));
    EXPECT_FALSE(view->ProgressDlg().isVisible());

    // Configuration 420 replaced by a program whose PROGRAM exits 10, from the user's resource
    // folder.
    const std::string folder = GetAppDataFolder() + "/Resources/CPLDF";
    std::filesystem::create_directories(folder);
    const std::string replaced = folder + "/420";
    {
        const Bytes odd = OddProgram(true, 10);
        std::ofstream out(replaced, std::ios::binary);
        out.write(reinterpret_cast<const char*>(odd.data()), static_cast<std::streamsize>(odd.size()));
    }
    boxes.Clear();
    SetUpClass(16);
    // Removed right after setup so later setups load the compiled-in 420 again.
    std::filesystem::remove(replaced);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Boxes())
        shown.push_back(b.text);
    // The failure is shown once as a box and logged once, and setup still goes on to image 421.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Configuration update failed. #1="), 1)
        << ::testing::PrintToString(shown);
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration update failed. #1="), 1u) << Log();
    EXPECT_EQ(tonrig::test::Count(Log(), "Configuration updated!"), 0u) << Log();
    EXPECT_EQ(Programmer(), Code("00160514")) << "left as it was";
    EXPECT_EQ(box->RunningImage().value_or(-1), 421) << "setup goes on to its firmware";
    EXPECT_FALSE(view->ProgressDlg().isVisible());
    EXPECT_TRUE(box->ProtocolErrors().empty());
}

TEST_F(ConfigUpdateThroughSetup, ZvDAndTheJigClasses)
{
    Plug("ZV-D Re-2.00");
    // A ZV-D box starts on code 15013100.
    ASSERT_EQ(Programmer(), Code("15013100"));
    SetUpClass(16);
    EXPECT_EQ(Programmer(), Code("15021000")) << Log(); // 463
    SetUpClass(310);
    EXPECT_EQ(Programmer(), Code("00160514")) << Log(); // 385, under image 355
    EXPECT_EQ(box->RunningImage().value_or(-1), 355);
    // After the update, setup leaves the socket chain selected, not the programmer's.
    EXPECT_EQ(box->Jtag().Route(), sim::JtagRoute::Socket) << "the socket chain is selected after the update";

    Plug("ZV-CQ Re-1.00");
    for (const int index : { 3, 4 }) {
        SetUpClass(index);
        // Each jig class names its own configuration by USERCODE text in the class table.
        const char* own = g_DeviceClassTable[static_cast<std::size_t>(index)].m_strFirmwareId.c_str();
        EXPECT_TRUE(Programmer() == Code("00170303") || Programmer() == Code("00170909")) << Log();
        EXPECT_EQ(Programmer(), Code(own));
        // The jig's CPLD on the socket chain holds the bracket configuration's code.
        EXPECT_EQ(Socket(), Code(kBracketCpldConfiguration.userCode)) << "486 on the jig's CPLD\n" << Log();
    }
    EXPECT_TRUE(box->ProtocolErrors().empty());
}

} // namespace

#pragma once
// The whole program on its own virtual programmer, as TONRIG_USB=virtual runs it: while this
// lives, the box the environment describes is plugged on the virtual bus when the program asks
// for it (into the pointer given, its socket watched as the program's virtual run watches it),
// and the programmer link speaks over that bus. End the program before this ends.

#include "app/VirtualSocket.h"
#include "catalogue/DeviceSelectModel.h"
#include "catalogue/DeviceSelection.h"
#include "link/ProgrammerLink.h"
#include "platform/usb/UsbProviders.h"
#include "platform/usb/VirtualBus.h"
#include "sim/VirtualProgrammer.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tonrig::test {

class ScopedVirtualProgram {
public:
    explicit ScopedVirtualProgram(std::shared_ptr<sim::Box>& box)
    {
        ::setenv("TONRIG_USB", "virtual", 1);
        platform::usb::SetVirtualBusSetup([&box](platform::usb::VirtualBus& bus) {
            box = sim::PlugBoxFromEnvironment(bus);
            std::lock_guard lock(box->Mutex());
            WatchVirtualSocket(*box);
        });
        m_usb = std::make_unique<platform::usb::ScopedUsbProvider>(nullptr);
        g_ProgrammerLink.ResetForTest(platform::usb::CurrentUsbProviderPtr());
    }
    ~ScopedVirtualProgram()
    {
        g_ProgrammerLink.ResetForTest();
        m_usb.reset();
        platform::usb::SetVirtualBusSetup({});
        ::unsetenv("TONRIG_USB");
    }
    ScopedVirtualProgram(const ScopedVirtualProgram&) = delete;
    ScopedVirtualProgram& operator=(const ScopedVirtualProgram&) = delete;

private:
    std::unique_ptr<platform::usb::ScopedUsbProvider> m_usb;
};

// The selection dialog's entry for the device `name`, found as a person finds it there: by a
// search in the dialog's model.
inline std::optional<DeviceSelectEntry> SelectionEntryNamed(const std::string& name)
{
    CDeviceSelectModel model(DeviceSelectEntriesFromRecords());
    model.Open("");
    model.SetSearch(name);
    for (std::size_t line = 0; line < model.Devices().size(); ++line) {
        if (model.DeviceLine(static_cast<int>(line)).name == name) {
            model.HighlightDevice(static_cast<int>(line));
            if (const DeviceSelectEntry* chosen = model.Highlighted())
                return *chosen;
        }
    }
    return std::nullopt;
}

} // namespace tonrig::test

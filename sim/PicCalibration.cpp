#include "sim/PicCalibration.h"

namespace sim {

namespace {

// The model's factory calibration, one a core width (a real chip's k is its own).
constexpr std::uint16_t kMovlw = 0x0C70; // 12-bit core: MOVLW 0x70, the reset vector's first instruction
constexpr std::uint16_t kRetlw = 0x3480; // 14-bit core: RETLW 0x80, which the start-up code calls

struct Part {
    std::string_view name;
    std::uint32_t address;
    std::uint16_t value;
};

constexpr Part kParts[] = {
    { "PIC10F200", 0x0FF, kMovlw },
    { "PIC10F202", 0x1FF, kMovlw },
    { "PIC10F204", 0x0FF, kMovlw },
    { "PIC10F206", 0x1FF, kMovlw },
    { "PIC12F508", 0x1FF, kMovlw },
    { "PIC12F509", 0x3FF, kMovlw },
    { "PIC12F510", 0x3FF, kMovlw },
    { "PIC16F505", 0x3FF, kMovlw },
    { "PIC16F506", 0x3FF, kMovlw },
    { "PIC12F629", 0x3FF, kRetlw },
    { "PIC12F675", 0x3FF, kRetlw },
};

} // namespace

std::optional<PicCalibration> PicFactoryCalibration(std::string_view name)
{
    if (const std::size_t mode = name.find('('); mode != std::string_view::npos)
        name = name.substr(0, mode);
    for (const Part& part : kParts)
        if (part.name == name)
            return PicCalibration { part.address, part.value };
    return std::nullopt;
}

} // namespace sim

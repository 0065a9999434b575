#pragma once
// The PIC parts that leave the factory with their oscillator's calibration in a program word: a
// fact of the silicon, from each part's datasheet memory map, kept apart from the host's device
// lists so that a chip in the socket has its calibration whatever the program believes of it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

struct PicCalibration {
    std::uint32_t address = 0; // word address: the last program word
    std::uint16_t value = 0; // the factory's instruction there: MOVLW k (12-bit core), RETLW k (14-bit)
};

// The calibration word of the part `name`, in upper case ("PIC12F508"; a bracketed mode after the
// part, as in "PIC12F508(ICSP)", is no part of its name), or nothing for a part that keeps none.
std::optional<PicCalibration> PicFactoryCalibration(std::string_view name);

} // namespace sim

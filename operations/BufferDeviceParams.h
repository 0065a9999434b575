#pragma once
// The values of the current device that loading and saving the buffers need, and the
// configuration word between the buffer model and the device's descriptor.

#include "buffer/BufferModel.h"
#include "buffer/BufferTypes.h"

#include <cstddef>
#include <vector>

class CDeviceClass;

// Fills the parameters from a device record; `selected` when a class is set up (not
// kNoDeviceClass) and the record names a chip.
buffer::CBufferDeviceParams MakeBufferDeviceParams(const CDeviceClass& device, int currentClass);
// The same for g_CurrentDevice and g_nCurrentClass.
buffer::CBufferDeviceParams CurrentBufferDeviceParams();

// The sizes of the code and data buffers as the view holds them.
struct HeldBufferSizes {
    std::size_t code = 0;
    std::size_t data = 0;
};

// The buffers a setup of `device` replaces, `previous` the device set up until then and `held`
// the buffers' sizes now. Of another class: the code buffer (of a device that has one) and the
// data buffer go blank; a PIC's configuration memory buffer goes blank, masked to its core width;
// from or to a PIC the configuration word goes (a new PIC's is its class's, another kind has
// none). Of the same class: a code or data buffer larger than the device has it (a size of 0
// sizes nothing), which a fit would cut. The question before a device change asks about these,
// and the setup replaces these and no others; a buffer smaller than the device is only fitted
// (BufferGrowsFor).
std::vector<int> BuffersADeviceChangeReplaces(
    const CDeviceClass& device, const CDeviceClass& previous, bool classChanges, const HeldBufferSizes& held);

// A code or data buffer of `held` is smaller than `device` has it: a setup fills it up to the
// device's size with blank words, and it keeps its bytes and its edits.
bool BufferGrowsFor(const CDeviceClass& device, const HeldBufferSizes& held);

// Copies the model's configuration word into the device's PIC descriptor (which then counts as
// supplied: a file gave it), and back. Nothing happens for a device without one.
void StoreConfigWord(const buffer::CBufferModel& model, CDeviceClass& device);
void LoadConfigWord(buffer::CBufferModel& model, const CDeviceClass& device);

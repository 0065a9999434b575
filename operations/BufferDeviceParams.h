#pragma once
// The values of the current device that loading and saving the buffers need, and the
// configuration word between the buffer model and the device's descriptor.

#include "buffer/BufferModel.h"
#include "buffer/BufferTypes.h"

#include <vector>

class CDeviceClass;

// Fills the parameters from a device record; `selected` when a class is set up (not
// kNoDeviceClass) and the record names a chip.
buffer::CBufferDeviceParams MakeBufferDeviceParams(const CDeviceClass& device, int currentClass);
// The same for g_CurrentDevice and g_nCurrentClass.
buffer::CBufferDeviceParams CurrentBufferDeviceParams();

// The buffers a setup of `device` changes when it is of another class than `previous`, the device
// set up until then: the code buffer (of a device that has one) and the data buffer go blank; a
// PIC's configuration memory buffer is masked to its core width; from or to a PIC the
// configuration word goes (a new PIC's is its class's, another kind has none). The question
// before a device change asks about these, and the setup changes these and no others.
std::vector<int> BuffersADeviceChangeReplaces(const CDeviceClass& device, const CDeviceClass& previous);

// Copies the model's configuration word into the device's PIC descriptor (which then counts as
// supplied: a file gave it), and back. Nothing happens for a device without one.
void StoreConfigWord(const buffer::CBufferModel& model, CDeviceClass& device);
void LoadConfigWord(buffer::CBufferModel& model, const CDeviceClass& device);

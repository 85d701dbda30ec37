/*
 * Recognises no name as a device; opening one yields null.
 */
#include "platform/device.h"

namespace platform {

bool IsDeviceName(std::string_view) { return false; }
std::unique_ptr<DeviceJob> OpenDevice(std::string_view) { return nullptr; }

}  // namespace platform

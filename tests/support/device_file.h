// Test support: the device records of a simulated device, as the simulation
// makes them (sim/host/DeviceFile.h), under the names the rigs use.
#pragma once
#include "sim/host/DeviceFile.h"

namespace testsupport {

using sim::DeviceFile;
using sim::deviceFile;
using sim::deviceFileOf;
using sim::engineCreate;

}  // namespace testsupport

// The driver list: the ASIO driver registrations read from the registry once, and the one
// loaded driver, whose COM object is the host layer's current driver.
#pragma once

#include <cstdint>

namespace tg {

struct AsioDrivers;

// The one list, created on the first call (a race of first calls creates one list); null when
// it cannot be created for lack of memory, in which case nothing is stored.
AsioDrivers* getDriverList();

int32_t driverCount();
int32_t driverName(int32_t index, char* name);  // 0, -5001 or -5003
bool loadDriver(const char* name);
void releaseDriver();

}  // namespace tg

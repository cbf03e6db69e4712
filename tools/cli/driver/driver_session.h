// One driver taken through the library's calling order: found in the list, loaded,
// initialised, its rate set, prepared; and on the way out Finish (when prepared) and
// releaseAsioDriver, whatever happened in between. Every failure is reported on the context's
// error stream, the driver's codes in words where a bare name would mislead.
#pragma once

#include <string>
#include <vector>

#include "commands/context.h"

namespace cli {

class DriverSession {
public:
    explicit DriverSession(Context& ctx) : ctx_(ctx) {}
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;
    ~DriverSession();

    // Finds the driver (see driver_names.h), loads it and initialises it.
    bool open(const std::string& name);
    // SetSampleRate; a rate the driver already runs at is not set again. A refusal names the
    // rates the driver accepts.
    bool setRate(double rate);
    // Prepare: buffers created and the driver started.
    bool prepare();
    // Finish, when prepared: its result, reported when it is not 0.
    int32_t finish();
    // What a driver's reset request asks of its host: Finish, releaseAsioDriver, and then the
    // driver loaded again, initialised, its rate set and prepared.
    bool restart(double rate);

    const std::string& name() const { return name_; }

private:
    bool initialize();

    Context& ctx_;
    std::string name_;  // the name form that was loaded
    bool loaded_ = false;
    bool prepared_ = false;
};

// The names the library lists, in its order.
std::vector<std::string> driverNames(const TonegateApi& api);

// The rates among the usual ones (8 kHz to 384 kHz) that the driver takes exactly; leaves the
// driver at the rate it had.
std::vector<double> acceptedRates(const TonegateApi& api);

}  // namespace cli

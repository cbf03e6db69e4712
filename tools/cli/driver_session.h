// One driver taken through the library's calling order: loaded by name, initialised, its rate
// set, prepared; and on the way out Finish (when prepared) and releaseAsioDriver, whatever
// happened in between. Every failure is reported on the context's error stream.
#pragma once

#include <string>

#include "context.h"

namespace cli {

class DriverSession {
public:
    explicit DriverSession(Context& ctx) : ctx_(ctx) {}
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;
    ~DriverSession();

    // loadAsioDriver and Initialize. NAME is a driver's name as `list` shows it, or its full
    // name when that is longer.
    bool open(const std::string& name);
    // SetSampleRate; a rate the driver already runs at is not set again.
    bool setRate(double rate);
    // Prepare: buffers created and the driver started.
    bool prepare();

    const std::string& name() const { return name_; }

private:
    Context& ctx_;
    std::string name_;  // the name form that was loaded
    bool loaded_ = false;
    bool prepared_ = false;
};

// The 32-byte name form that the library shows and matches: names of 32 bytes or more become
// their first 28 bytes and "...".
std::string nameForm(const std::string& name);

}  // namespace cli

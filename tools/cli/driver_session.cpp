#include "driver_session.h"

#include <vector>

#include "asio_errors.h"

namespace cli {
namespace {

std::vector<std::string> driverNames(const TonegateApi& api) {
    std::vector<std::string> names;
    const int32_t count = api.getAsioDriverCount();
    for (int32_t i = 0; i < count; ++i) {
        char name[33] = {};
        if (api.getAsioDriverName(i, name) == 0) names.push_back(name);
    }
    return names;
}

}  // namespace

std::string nameForm(const std::string& name) {
    return name.size() < 32 ? name : name.substr(0, 28) + "...";
}

DriverSession::~DriverSession() {
    if (prepared_) ctx_.api.Finish();
    if (loaded_) ctx_.api.releaseAsioDriver();
}

bool DriverSession::open(const std::string& requested) {
    const std::vector<std::string> names = driverNames(ctx_.api);
    name_.clear();
    for (const std::string& n : names)
        if (n == requested || (name_.empty() && n == nameForm(requested))) name_ = n;
    if (name_.empty()) {
        ctx_.err << "error: no ASIO driver named \"" << requested << "\"";
        if (names.empty()) {
            ctx_.err << "; no ASIO drivers are installed\n";
        } else {
            ctx_.err << "; installed:";
            for (const std::string& n : names) ctx_.err << " \"" << n << "\"";
            ctx_.err << "\n";
        }
        return false;
    }
    if (!ctx_.api.loadAsioDriver(name_.c_str())) {
        ctx_.err << "error: cannot load driver \"" << name_
                 << "\": its COM object could not be created (class not registered, or its DLL "
                    "failed to load)\n";
        return false;
    }
    loaded_ = true;
    const int32_t result = ctx_.api.Initialize();
    if (result != 0) {
        ctx_.err << "error: driver \"" << name_ << "\" failed to initialise: "
                 << asioErrorName(result) << "\n";
        return false;
    }
    return true;
}

bool DriverSession::setRate(double rate) {
    const double current = ctx_.api.GetCurrentSampleRate();
    if (current == rate) return true;
    const int32_t result = ctx_.api.SetSampleRate(rate);
    if (result == 0) return true;
    const double now = ctx_.api.GetCurrentSampleRate();
    ctx_.err << "error: driver \"" << name_ << "\" refused the sample rate " << rate << " Hz: "
             << asioErrorName(result);
    if (now != current) ctx_.err << "; it now runs at " << now << " Hz";
    ctx_.err << "\n";
    return false;
}

bool DriverSession::prepare() {
    prepared_ = true;  // Finish ends what Prepare started, also after a failure
    const int32_t result = ctx_.api.Prepare();
    if (result != 0) {
        ctx_.err << "error: Prepare failed: the driver did not start: " << asioErrorName(result)
                 << "\n";
        return false;
    }
    return true;
}

}  // namespace cli

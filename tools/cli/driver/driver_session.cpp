#include "driver/driver_session.h"

#include <sstream>

#include "driver/asio_errors.h"
#include "driver/driver_names.h"
#include "driver/other_bitness.h"

namespace cli {
namespace {

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "\"" : " \"") + n + "\"";
    return list;
}

std::string rateList(const std::vector<double>& rates) {
    std::ostringstream s;
    for (size_t i = 0; i < rates.size(); ++i)
        s << (i == 0 ? "" : i + 1 == rates.size() ? " and " : ", ") << rates[i];
    return s.str();
}

}  // namespace

std::vector<std::string> driverNames(const TonegateApi& api) {
    std::vector<std::string> names;
    const int32_t count = api.getAsioDriverCount();
    for (int32_t i = 0; i < count; ++i) {
        char name[33] = {};
        if (api.getAsioDriverName(i, name) == 0) names.push_back(name);
    }
    return names;
}

std::vector<double> acceptedRates(const TonegateApi& api) {
    static const double kUsual[] = {8000,  11025, 16000,  22050,  32000,  44100,  48000,
                                    64000, 88200, 96000, 176400, 192000, 352800, 384000};
    const double before = api.GetCurrentSampleRate();
    std::vector<double> accepted;
    for (double rate : kUsual)
        if (api.SetSampleRate(rate) == 0) accepted.push_back(rate);
    if (api.GetCurrentSampleRate() != before) api.SetSampleRate(before);
    return accepted;
}

DriverSession::~DriverSession() {
    finish();
    if (loaded_) ctx_.api.releaseAsioDriver();
}

bool DriverSession::open(const std::string& requested) {
    const std::vector<std::string> names = driverNames(ctx_.api);
    const DriverMatch match = matchDriver(requested, names);
    if (match.index < 0) {
        const std::vector<std::string> others = otherBitnessDrivers();
        const std::string bits = std::to_string(sizeof(void*) * 8);
        if (matchDriver(requested, others).index >= 0) {
            ctx_.err << "error: \"" << requested << "\" is registered for " << kOtherBitness
                     << "-bit programs only, not for " << bits << "-bit ones like this tool: "
                     << otherBitnessTool() << "\n";
        } else if (names.empty()) {
            ctx_.err << "error: no ASIO driver named \"" << requested << "\"; no ASIO drivers are installed for "
                     << bits << "-bit programs\n";
        } else {
            ctx_.err << "error: no ASIO driver named \"" << requested << "\"; installed: " << quotedList(names)
                     << "\n";
            if (!match.suggestion.empty()) ctx_.err << "  did you mean \"" << match.suggestion << "\"?\n";
        }
        return false;
    }
    name_ = names[size_t(match.index)];
    if (!ctx_.api.loadAsioDriver(name_.c_str())) {
        ctx_.err << "error: cannot load driver \"" << name_
                 << "\": its COM object could not be created (class not registered, or its DLL "
                    "failed to load)\n";
        return false;
    }
    loaded_ = true;
    return initialize();
}

bool DriverSession::initialize() {
    const int32_t result = ctx_.api.Initialize();
    if (result == 0) return true;
    ctx_.err << "error: driver \"" << name_ << "\" failed to initialise: " << asioErrorName(result);
    if (result == -1000)
        ctx_.err << ": its init refused (hardware missing, switched off or in use by another program)";
    ctx_.err << "\n";
    return false;
}

bool DriverSession::setRate(double rate) {
    const double current = ctx_.api.GetCurrentSampleRate();
    if (current == rate) return true;
    const int32_t result = ctx_.api.SetSampleRate(rate);
    if (result == 0) return true;
    const double now = ctx_.api.GetCurrentSampleRate();
    if (result == -1000 && now != current) {
        // The library's answer when the rate read back is not the one set.
        ctx_.err << "error: driver \"" << name_ << "\" runs at " << now << " Hz, not " << rate
                 << " Hz, after being set to it (SetSampleRate: " << asioErrorName(result)
                 << ", the rate read back differs)\n";
        return false;
    }
    ctx_.err << "error: driver \"" << name_ << "\" refused the sample rate " << rate
             << " Hz: " << asioErrorInWords(result);
    if (now != current) ctx_.err << "; it now runs at " << now << " Hz";
    ctx_.err << "\n";
    if (result == -995) {
        const std::vector<double> rates = acceptedRates(ctx_.api);
        if (rates.empty())
            ctx_.err << "  it accepts none of the usual rates from 8000 to 384000 Hz\n";
        else
            ctx_.err << "  it accepts " << rateList(rates) << " Hz: choose one with --rate\n";
    }
    return false;
}

bool DriverSession::prepare() {
    prepared_ = true;  // Finish ends what Prepare started, also after a failure
    const int32_t result = ctx_.api.Prepare();
    if (result != 0) {
        ctx_.err << "error: Prepare failed: the driver did not start: " << asioErrorInWords(result)
                 << "\n";
        return false;
    }
    return true;
}

int32_t DriverSession::finish() {
    if (!prepared_) return 0;
    prepared_ = false;
    const int32_t result = ctx_.api.Finish();
    if (result == -999)
        ctx_.err << "warning: Finish: " << asioErrorName(result)
                 << ": the driver's stop failed, or its thread stayed inside a buffer switch after "
                    "it was stopped (its buffers are then left in place)\n";
    else if (result != 0)
        ctx_.err << "warning: Finish: the driver's stop or buffer disposal failed: "
                 << asioErrorInWords(result) << "\n";
    return result;
}

bool DriverSession::restart(double rate) {
    finish();
    if (loaded_) ctx_.api.releaseAsioDriver();
    loaded_ = ctx_.api.loadAsioDriver(name_.c_str()) != 0;
    if (!loaded_) {
        ctx_.err << "error: cannot load driver \"" << name_ << "\" again after its reset\n";
        return false;
    }
    return initialize() && setRate(rate) && prepare();
}

}  // namespace cli

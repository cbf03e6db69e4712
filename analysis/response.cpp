#include "analysis/response.h"

#include <cmath>

#include "analysis/fft.h"
#include "analysis/spectrum.h"

namespace analysis {
namespace {

size_t nearestToOneKilohertz(const std::vector<ResponsePoint>& response) {
    size_t best = 0;
    for (size_t i = 1; i < response.size(); ++i)
        if (std::fabs(response[i].frequency - 1000) < std::fabs(response[best].frequency - 1000)) best = i;
    return best;
}

}  // namespace

std::vector<ResponsePoint> frequencyResponse(const double* played, const double* received, size_t n,
                                             double rate, const std::vector<double>& tones) {
    const std::vector<Complex> x = realFft(played, n);
    const std::vector<Complex> y = realFft(received, n);
    std::vector<ResponsePoint> response;
    std::vector<double> gains;
    for (double f : tones) {
        const size_t k = binOf(f, n, rate);
        gains.push_back(std::abs(y[k]) / std::abs(x[k]));
        response.push_back({f, 0});
    }
    if (response.empty()) return response;
    const double reference = gains[nearestToOneKilohertz(response)];
    for (size_t i = 0; i < response.size(); ++i) response[i].db = toDb(gains[i] / reference);
    return response;
}

std::optional<double> crossing(const std::vector<ResponsePoint>& response, double db, bool downwards) {
    if (response.empty()) return std::nullopt;
    const long start = long(nearestToOneKilohertz(response));
    const long step = downwards ? -1 : 1;
    for (long i = start + step; i >= 0 && i < long(response.size()); i += step) {
        const ResponsePoint& below = response[size_t(i)];
        if (below.db >= db) continue;
        const ResponsePoint& above = response[size_t(i - step)];
        const double t = (above.db - db) / (above.db - below.db);
        return std::exp(std::log(above.frequency) + t * (std::log(below.frequency) - std::log(above.frequency)));
    }
    return std::nullopt;
}

}  // namespace analysis

#include "analysis/sine_fit.h"

#include <cmath>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Solves the k×k system m·x = v (k ≤ 4) by Gaussian elimination with partial pivoting.
// Returns false when the system is singular.
template <int K>
bool solve(double (&m)[K][K], double (&v)[K], double (&x)[K]) {
    for (int col = 0; col < K; ++col) {
        int pivot = col;
        for (int r = col + 1; r < K; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (m[pivot][col] == 0) return false;
        for (int c = 0; c < K; ++c) std::swap(m[col][c], m[pivot][c]);
        std::swap(v[col], v[pivot]);
        for (int r = col + 1; r < K; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < K; ++c) m[r][c] -= f * m[col][c];
            v[r] -= f * v[col];
        }
    }
    for (int r = K - 1; r >= 0; --r) {
        double s = v[r];
        for (int c = r + 1; c < K; ++c) s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    return true;
}

// Accumulates the normal equations of the columns `cols` (k of them) against y.
template <int K, class Columns>
bool leastSquares(const double* y, size_t n, Columns cols, double (&x)[K]) {
    double m[K][K] = {};
    double v[K] = {};
    double c[K];
    for (size_t i = 0; i < n; ++i) {
        cols(i, c);
        for (int r = 0; r < K; ++r) {
            v[r] += c[r] * y[i];
            for (int s = r; s < K; ++s) m[r][s] += c[r] * c[s];
        }
    }
    for (int r = 0; r < K; ++r)
        for (int s = 0; s < r; ++s) m[r][s] = m[s][r];
    return solve(m, v, x);
}

SineFit finish(const double* y, size_t n, double a, double b, double c, double omega, double rate) {
    SineFit fit;
    fit.amplitude = std::hypot(a, b);
    fit.phase = -std::atan2(b, a);
    fit.offset = c;
    fit.frequency = omega * rate / (2 * kPi);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = y[i] - fittedValue(fit, rate, i);
        sum += e * e;
    }
    fit.residualRms = n ? std::sqrt(sum / double(n)) : 0;
    return fit;
}

}  // namespace

double fittedValue(const SineFit& fit, double rate, size_t n) {
    return fit.amplitude * std::cos(2 * kPi * fit.frequency / rate * double(n) + fit.phase) + fit.offset;
}

SineFit fitSine3(const double* y, size_t n, double frequency, double rate) {
    const double omega = 2 * kPi * frequency / rate;
    double x[3] = {};
    leastSquares<3>(y, n, [&](size_t i, double* c) {
        c[0] = std::cos(omega * double(i));
        c[1] = std::sin(omega * double(i));
        c[2] = 1;
    }, x);
    return finish(y, n, x[0], x[1], x[2], omega, rate);
}

SineFit fitSine4(const double* y, size_t n, double frequencyGuess, double rate) {
    double omega = 2 * kPi * frequencyGuess / rate;
    double x[3] = {};
    leastSquares<3>(y, n, [&](size_t i, double* c) {
        c[0] = std::cos(omega * double(i));
        c[1] = std::sin(omega * double(i));
        c[2] = 1;
    }, x);
    double a = x[0], b = x[1];
    // Time in the frequency column is scaled to the block (0 to 1), which keeps the normal
    // equations well conditioned.
    const double scale = n > 1 ? 1.0 / double(n) : 1;
    for (int iteration = 0; iteration < 12; ++iteration) {
        double p[4] = {};
        const bool ok = leastSquares<4>(y, n, [&](size_t i, double* c) {
            const double t = double(i);
            const double cw = std::cos(omega * t), sw = std::sin(omega * t);
            c[0] = cw;
            c[1] = sw;
            c[2] = 1;
            c[3] = t * scale * (-a * sw + b * cw);
        }, p);
        if (!ok) break;
        a = p[0];
        b = p[1];
        const double step = p[3] * scale;
        omega += step;
        // Done once the step moves the phase at the block's end by less than 1e-10 rad.
        if (std::fabs(step) * double(n) < 1e-10) break;
    }
    // A last three-parameter pass at the final frequency.
    leastSquares<3>(y, n, [&](size_t i, double* c) {
        c[0] = std::cos(omega * double(i));
        c[1] = std::sin(omega * double(i));
        c[2] = 1;
    }, x);
    return finish(y, n, x[0], x[1], x[2], omega, rate);
}

}  // namespace analysis

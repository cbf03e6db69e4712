#include "analysis/fft.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool powerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// e^(-2πi·k/n) for k < n/2, each computed directly rather than by repeated multiplication, so
// that rounding does not build up; kept per size, as the blocks of a measurement come in a few
// sizes over and over.
const std::vector<Complex>& twiddles(size_t n) {
    thread_local std::map<size_t, std::vector<Complex>> cache;
    std::vector<Complex>& t = cache[n];
    if (t.empty()) {
        t.resize(n / 2);
        for (size_t k = 0; k < n / 2; ++k) t[k] = std::polar(1.0, -2 * kPi * double(k) / double(n));
    }
    return t;
}

// In place, forward (sign -1) or backward (sign +1), n a power of two.
void radix2(std::vector<Complex>& a, int sign) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const std::vector<Complex>& twiddle = twiddles(n);
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex w = sign < 0 ? twiddle[k * step] : std::conj(twiddle[k * step]);
                const Complex u = a[start + k];
                const Complex v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
        }
    }
}

// Bluestein: kn = (k² + n² - (k-n)²)/2 turns the transform into a convolution with the chirp
// e^(sign·πi·n²/N). n² is reduced modulo 2N in integers so that the angle stays exact. The
// chirp and the transform of its conjugate are kept per length and direction.
struct Chirp {
    std::vector<Complex> chirp;   // e^(sign·πi·n²/N), n < N
    std::vector<Complex> kernel;  // the radix-2 transform of its conjugate, zero-padded to m
};

const Chirp& chirpFor(size_t n, int sign) {
    thread_local std::map<std::pair<size_t, int>, Chirp> cache;
    Chirp& c = cache[{n, sign}];
    if (c.chirp.empty()) {
        size_t m = 1;
        while (m < 2 * n - 1) m <<= 1;
        c.chirp.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t sq = (uint64_t(i) * uint64_t(i)) % (2 * uint64_t(n));
            c.chirp[i] = std::polar(1.0, sign * kPi * double(sq) / double(n));
        }
        c.kernel.assign(m, Complex());
        c.kernel[0] = std::conj(c.chirp[0]);
        for (size_t i = 1; i < n; ++i) c.kernel[i] = c.kernel[m - i] = std::conj(c.chirp[i]);
        radix2(c.kernel, -1);
    }
    return c;
}

void bluestein(std::vector<Complex>& x, int sign) {
    const size_t n = x.size();
    const Chirp& c = chirpFor(n, sign);
    const size_t m = c.kernel.size();
    std::vector<Complex> a(m);
    for (size_t i = 0; i < n; ++i) a[i] = x[i] * c.chirp[i];
    radix2(a, -1);
    for (size_t i = 0; i < m; ++i) a[i] *= c.kernel[i];
    radix2(a, 1);
    for (size_t i = 0; i < n; ++i) x[i] = a[i] * c.chirp[i] / double(m);
}

void transform(std::vector<Complex>& x, int sign) {
    if (x.size() <= 1) return;
    if (powerOfTwo(x.size()))
        radix2(x, sign);
    else
        bluestein(x, sign);
}

}  // namespace

std::vector<Complex> fft(std::vector<Complex> x) {
    transform(x, -1);
    return x;
}

std::vector<Complex> inverseFft(std::vector<Complex> x) {
    transform(x, 1);
    for (Complex& v : x) v /= double(x.size());
    return x;
}

std::vector<Complex> realFft(const double* x, size_t n) {
    std::vector<Complex> c(x, x + n);
    transform(c, -1);
    c.resize(n / 2 + 1);
    return c;
}

}  // namespace analysis

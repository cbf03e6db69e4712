#include "analysis/fft.h"

#include <cmath>
#include <cstdint>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool powerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// In place, forward (sign -1) or backward (sign +1), n a power of two. Each twiddle factor is
// computed directly rather than by repeated multiplication, so rounding does not build up.
void radix2(std::vector<Complex>& a, int sign) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::vector<Complex> twiddle(n / 2);
    for (size_t k = 0; k < n / 2; ++k) twiddle[k] = std::polar(1.0, sign * 2 * kPi * double(k) / double(n));
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[start + k];
                const Complex v = a[start + k + len / 2] * twiddle[k * step];
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
        }
    }
}

// Bluestein: kn = (k² + n² - (k-n)²)/2 turns the transform into a convolution with the chirp
// e^(sign·πi·n²/N). n² is reduced modulo 2N in integers so that the angle stays exact.
void bluestein(std::vector<Complex>& x, int sign) {
    const size_t n = x.size();
    size_t m = 1;
    while (m < 2 * n - 1) m <<= 1;
    std::vector<Complex> chirp(n);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t sq = (uint64_t(i) * uint64_t(i)) % (2 * uint64_t(n));
        chirp[i] = std::polar(1.0, sign * kPi * double(sq) / double(n));
    }
    std::vector<Complex> a(m), b(m);
    for (size_t i = 0; i < n; ++i) a[i] = x[i] * chirp[i];
    b[0] = std::conj(chirp[0]);
    for (size_t i = 1; i < n; ++i) b[i] = b[m - i] = std::conj(chirp[i]);
    radix2(a, -1);
    radix2(b, -1);
    for (size_t i = 0; i < m; ++i) a[i] *= b[i];
    radix2(a, 1);
    for (size_t i = 0; i < n; ++i) x[i] = a[i] * chirp[i] / double(m);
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

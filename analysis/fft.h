// The discrete Fourier transform of any length, written here because the Windows toolchain has
// no packaged FFT: iterative radix 2 for powers of two, Bluestein's chirp z-transform (through
// a radix-2 convolution) for every other length. Same convention as numpy.fft.fft:
// X[k] = sum over n of x[n]·e^(-2πi·kn/N), not normalised.
#pragma once

#include <complex>
#include <vector>

namespace analysis {

using Complex = std::complex<double>;

std::vector<Complex> fft(std::vector<Complex> x);

// x[n] = (1/N)·sum over k of X[k]·e^(2πi·kn/N), as numpy.fft.ifft.
std::vector<Complex> inverseFft(std::vector<Complex> x);

// The N/2 + 1 bins of a real signal, as numpy.fft.rfft.
std::vector<Complex> realFft(const double* x, size_t n);

}  // namespace analysis

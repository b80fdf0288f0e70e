// Deterministic arithmetic for the instrument synthesis. The song file is compared byte
// for byte with a committed copy, so nothing here may depend on the platform's libm:
// every function is built from IEEE double additions, multiplications and divisions
// only (the build keeps contraction off), which round the same everywhere.
#ifndef TOOLS_SONGGEN_SYNTH_MATH_H
#define TOOLS_SONGGEN_SYNTH_MATH_H

#include <cstdint>

constexpr double SYNTH_PI = 3.14159265358979323846;
constexpr double SYNTH_TWO_PI = 6.28318530717958647692;

// sin(x) for any finite x: reduction to [-pi/2, pi/2], then a Taylor polynomial.
double SynthSin(double x);
double SynthCos(double x);
// e^x for |x| below about 700.
double SynthExp(double x);
// log2(x) for x > 0.
double SynthLog2(double x);
// 2^x.
double SynthPow2(double x);
// tanh(x), for soft saturation.
double SynthTanh(double x);

// A small xorshift generator: the same noise on every machine.
struct SynthRng {
  uint32_t state;
};
SynthRng SynthRngSeeded(uint32_t seed);
// Uniform in [-1, 1).
double SynthNoise(SynthRng& rng);

#endif

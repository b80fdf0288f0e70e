#include "tools/songgen/synth_math.h"

#if defined(__FAST_MATH__)
#error "the song generator needs exact IEEE arithmetic"
#endif

namespace {

constexpr double LN2 = 0.69314718055994530942;

// Exact scaling by a power of two (no libm call).
double ScaleByPow2(double value, int exponent) {
  while (exponent > 0) {
    int step = exponent > 60 ? 60 : exponent;
    value *= static_cast<double>(uint64_t{1} << step);
    exponent -= step;
  }
  while (exponent < 0) {
    int step = -exponent > 60 ? 60 : -exponent;
    value /= static_cast<double>(uint64_t{1} << step);
    exponent += step;
  }
  return value;
}

// floor for |x| < 2^62, without libm.
double FloorOf(double x) {
  double truncated = static_cast<double>(static_cast<int64_t>(x));
  return truncated > x ? truncated - 1.0 : truncated;
}

// sin on [-pi/2, pi/2]: Taylor terms to x^21 reach full double accuracy there.
double SinReduced(double x) {
  double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 3; n <= 21; n += 2) {
    term = -term * x2 / static_cast<double>((n - 1) * n);
    sum += term;
  }
  return sum;
}

}  // namespace

double SynthSin(double x) {
  // Reduce to [-pi, pi), then fold onto [-pi/2, pi/2] with sin(pi - x) = sin(x).
  double turns = FloorOf(x / SYNTH_TWO_PI + 0.5);
  double r = x - turns * SYNTH_TWO_PI;
  if (r > SYNTH_PI / 2) r = SYNTH_PI - r;
  if (r < -SYNTH_PI / 2) r = -SYNTH_PI - r;
  return SinReduced(r);
}

double SynthCos(double x) { return SynthSin(x + SYNTH_PI / 2); }

double SynthExp(double x) {
  // e^x = 2^k * e^r with |r| <= ln2 / 2.
  double k = FloorOf(x / LN2 + 0.5);
  double r = x - k * LN2;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 18; ++n) {
    term = term * r / n;
    sum += term;
  }
  return ScaleByPow2(sum, static_cast<int>(k));
}

double SynthPow2(double x) { return SynthExp(x * LN2); }

double SynthLog2(double x) {
  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh((m - 1) / (m + 1)).
  int exponent = 0;
  double m = x;
  while (m >= 1.4142135623730951) {
    m /= 2.0;
    ++exponent;
  }
  while (m < 0.7071067811865476) {
    m *= 2.0;
    --exponent;
  }
  double s = (m - 1.0) / (m + 1.0);
  double s2 = s * s;
  double term = s;
  double sum = 0.0;
  for (int n = 1; n <= 41; n += 2) {
    sum += term / n;
    term *= s2;
  }
  return exponent + 2.0 * sum / LN2;
}

double SynthTanh(double x) {
  if (x > 20.0) return 1.0;
  if (x < -20.0) return -1.0;
  double e = SynthExp(2.0 * x);
  return (e - 1.0) / (e + 1.0);
}

SynthRng SynthRngSeeded(uint32_t seed) { return SynthRng{seed ? seed : 0x9E3779B9u}; }

double SynthNoise(SynthRng& rng) {
  uint32_t x = rng.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.state = x;
  return static_cast<double>(x) / 2147483648.0 - 1.0;
}

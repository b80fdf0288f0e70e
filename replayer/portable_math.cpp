#include "replayer/portable_math.h"

#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __FAST_MATH__
#error "2^x and sin x rest on exact double arithmetic: build without -ffast-math"
#endif

namespace xm {

namespace {

struct DoubleDouble {
  double hi, lo;
};

// 2^(k/32) for k = -16..16, to twice the precision of a double.
constexpr DoubleDouble POWERS_OF_2_BY_32[33] = {
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55}, {0x1.71f75e8ec5f74p-1, -0x1.16e4786887a99p-56},
    {0x1.7a11473eb0187p-1, -0x1.41577ee04992fp-56}, {0x1.82589994cce13p-1, -0x1.d4c1dd41532d8p-55},
    {0x1.8ace5422aa0dbp-1, 0x1.6e9f156864b27p-55},  {0x1.93737b0cdc5e5p-1, -0x1.75fc781b57ebcp-58},
    {0x1.9c49182a3f090p-1, 0x1.c7c46b071f2bep-57},  {0x1.a5503b23e255dp-1, -0x1.d2f6edb8d41e1p-55},
    {0x1.ae89f995ad3adp-1, 0x1.7a1cd345dcc81p-55},  {0x1.b7f76f2fb5e47p-1, -0x1.5584f7e54ac3bp-57},
    {0x1.c199bdd85529cp-1, 0x1.11065895048ddp-56},  {0x1.cb720dcef9069p-1, 0x1.503cbd1e949dbp-57},
    {0x1.d5818dcfba487p-1, 0x1.2ed02d75b3707p-56},  {0x1.dfc97337b9b5fp-1, -0x1.1a5cd4f184b5cp-55},
    {0x1.ea4afa2a490dap-1, -0x1.e9c23179c2893p-55}, {0x1.f50765b6e4540p-1, 0x1.9d3e12dd8a18bp-55},
    {0x1.0000000000000p+0, 0.0},                    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},  {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55}, {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},  {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},  {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},  {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},  {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},  {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
};
constexpr DoubleDouble LN2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// pi/2 in three parts, the first two of 33 bits: k times either is exact for small k.
constexpr double PIO2_1 = 0x1.921fb54400000p+0;
constexpr double PIO2_2 = 0x1.0b4611a600000p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

// Nearest integer of a value above -bias (halves either way): truncation of a positive value,
// without a branch on the sign.
int NearestInt(double value, int bias) { return static_cast<int>(value + (bias + 0.5)) - bias; }

// a * b exactly as hi + lo (Dekker's product: no fused multiply-add is assumed).
DoubleDouble ExactProduct(double a, double b) {
  constexpr double SPLIT = 134217729.0;  // 2^27 + 1
  const double aBig = SPLIT * a;
  const double aHi = aBig - (aBig - a);
  const double aLo = a - aHi;
  const double bBig = SPLIT * b;
  const double bHi = bBig - (bBig - b);
  const double bLo = b - bHi;
  const double hi = a * b;
  const double lo = ((aHi * bHi - hi) + aHi * bLo + aLo * bHi) + aLo * bLo;
  return {hi, lo};
}

double PowerOfTwo(int exponent) {  // -1022..1023
  const uint64_t bits = static_cast<uint64_t>(exponent + 1023) << 52;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// 2^f for |f| a little over 1/2 at most: 2^(k/32) from the table times e^(r ln 2), |r| <= 1/64.
double Exp2Near0(double f) {
  const int k = NearestInt(f * 32.0, 32);
  const double r = f - k * (1.0 / 32.0);  // exact
  const DoubleDouble& power = POWERS_OF_2_BY_32[k + 16];
  // s = r ln 2 to twice a double's precision; e^s - 1 = s + s^2/2 + ..., |s| < 0.011, the terms
  // after s in one double (the ninth is below 2^-77).
  DoubleDouble s = ExactProduct(r, LN2.hi);
  s.lo += r * LN2.lo;
  const double x = s.hi;
  const double tail =
      x * x *
      (1.0 / 2 + x * (1.0 / 6 + x * (1.0 / 24 + x * (1.0 / 120 + x * (1.0 / 720 + x * (1.0 / 5040 + x * (1.0 / 40320)))))));
  const double expMinus1Lo = s.lo + tail;
  // power * (1 + s.hi + expMinus1Lo), the large part exactly.
  const DoubleDouble product = ExactProduct(power.hi, s.hi);
  const double small = product.lo + power.hi * expMinus1Lo + power.lo * (1.0 + s.hi + expMinus1Lo);
  const double hi = power.hi + product.hi;
  const double lo = (power.hi - hi) + product.hi;  // |power.hi| > |product.hi|: exact
  return hi + (lo + small);
}

double SinePolynomial(double r) {  // |r| <= pi/4
  const double z = r * r;
  return r + r * z *
                 (-1.0 / 6 +
                  z * (1.0 / 120 +
                       z * (-1.0 / 5040 +
                            z * (1.0 / 362880 +
                                 z * (-1.0 / 39916800 +
                                      z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000))))))));
}

double CosinePolynomial(double r) {  // |r| <= pi/4
  const double z = r * r;
  return 1.0 - z * 0.5 +
         z * z *
             (1.0 / 24 +
              z * (-1.0 / 720 +
                   z * (1.0 / 40320 +
                        z * (-1.0 / 3628800 +
                             z * (1.0 / 479001600 +
                                  z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000 - z * (1.0 / 6402373705728000))))))));
}

}  // namespace

double Exp2(double x) {
  if (x != x) return x;
  if (x >= 1024.0) return std::numeric_limits<double>::infinity();
  if (x < -1080.0) return 0.0;
  const int whole = NearestInt(x, 1080);
  return ScaleByPowerOfTwo(Exp2Near0(x - whole), whole);  // x - whole is exact
}

double ScaleByPowerOfTwo(double value, int exponent) {
  // Beyond these the result is infinite or rounds to 0 for any value in [1/2, 2].
  if (exponent > 1024) return std::numeric_limits<double>::infinity();
  if (exponent < -1086) return 0.0;
  // Scaled in two steps: 2^exponent itself may not be a double, and a result below the normal
  // range is rounded once, by the second step.
  if (exponent > 0) return value * PowerOfTwo(exponent - 1) * 2.0;
  if (exponent >= -1022) return value * PowerOfTwo(exponent);
  return value * PowerOfTwo(exponent + 64) * 0x1p-64;
}

double Sine(double x) {
  const int k = NearestInt(x * TWO_OVER_PI, 1 << 20);
  const double r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
  const double value = (k & 1) ? CosinePolynomial(r) : SinePolynomial(r);
  return (k & 2) ? -value : value;
}

}  // namespace xm

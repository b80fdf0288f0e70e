// 2^x and sin x computed here, not by the C library: the C libraries of the platforms differ
// in the last bit of these (and the Windows one computes 2^x on the x87 unit, whose results
// follow the processor and its precision setting), so every platform renders the same samples.
// Both are within a tiny fraction of a unit in the last place; for every argument the replayer
// can produce they give the same frequencies, periods and waveform values as the GNU C library.
#ifndef REPLAYER_PORTABLE_MATH_H
#define REPLAYER_PORTABLE_MATH_H

namespace xm {

// 2^x: +infinity from 1024 up, 0 below -1080, NaN for NaN.
double Exp2(double x);

// value x 2^exponent, rounded once, as ldexp gives it, for a value in [1/2, 2].
double ScaleByPowerOfTwo(double value, int exponent);

// sin x for |x| below 2^20 (the waveforms take |x| below 13).
double Sine(double x);

}  // namespace xm

#endif

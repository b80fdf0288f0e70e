/*
 * Turns a synthesised waveform, as doubles, into XM sample values, with only the deterministic
 * functions of synth_math, so every machine gets the same bytes. Filters and fades change a Wave
 * in place, each filter starting from zero state, and ToValues16 or ToValues8 then scales and
 * rounds the result.
 */
#include "tools/songgen/synth_blocks.h"

#include <cmath>

#include "tools/songgen/synth_math.h"

int FramesOf(double seconds, double rate) { return static_cast<int>(std::nearbyint(seconds * rate)); }

double HarmonicSum(const std::vector<double>& amplitudes, double phase) {
  double sum = 0.0;
  // Index n holds harmonic n + 1, and zero amplitudes skip the sine call.
  for (size_t n = 0; n < amplitudes.size(); ++n)
    if (amplitudes[n] != 0.0) sum += amplitudes[n] * SynthSin(static_cast<double>(n + 1) * phase);
  return sum;
}

void OnePoleLowPass(Wave& wave, double cutoffHz, double rate) {
  // The coefficient 1 - e^(-2 pi fc / rate) is about 0.632 when fc = rate / (2 pi).
  const double a = 1.0 - SynthExp(-SYNTH_TWO_PI * cutoffHz / rate);
  double state = 0.0;
  for (double& x : wave) {
    state += a * (x - state);
    x = state;
  }
}

void OnePoleHighPass(Wave& wave, double cutoffHz, double rate) {
  const double a = 1.0 - SynthExp(-SYNTH_TWO_PI * cutoffHz / rate);
  double state = 0.0;
  for (double& x : wave) {
    state += a * (x - state);
    // The high pass is the input minus the low pass of the same coefficient.
    x -= state;
  }
}

void BandPass(Wave& wave, double centreHz, double damping, double rate) {
  const double f = 2.0 * SynthSin(SYNTH_PI * centreHz / rate);
  double low = 0.0, band = 0.0;
  for (double& x : wave) {
    // Low takes the previous band before high is formed from it, which is the order of the
    // state-variable filter.
    low += f * band;
    double high = x - low - damping * band;
    band += f * high;
    x = band;
  }
}

void FadeIn(Wave& wave, int frames) {
  for (int i = 0; i < frames && i < static_cast<int>(wave.size()); ++i) wave[i] *= static_cast<double>(i) / frames;
}

void FadeOut(Wave& wave, int frames) {
  const int size = static_cast<int>(wave.size());
  // The last value becomes zero and the ramp rises towards the inside of the wave.
  for (int i = 0; i < frames && i < size; ++i) wave[size - 1 - i] *= static_cast<double>(i) / frames;
}

SampleTuning TuningFor(double cyclesPerValue) {
  // Note 48 plays 8363 values per second and A-4 (note 57) is 440 Hz; linear periods
  // step 64 per semitone and take half the finetune.
  double semitones = 12.0 * SynthLog2(440.0 / (8363.0 * cyclesPerValue)) - 9.0;
  // For 1/64 cycles per value, semitones is about 12.017, so whole is 12 and sixtyFourths is 1,
  // giving finetune 2.
  double whole = std::nearbyint(semitones);
  double sixtyFourths = std::nearbyint((semitones - whole) * 64.0);
  return SampleTuning{static_cast<int8_t>(whole), static_cast<int8_t>(2.0 * sixtyFourths)};
}

namespace {

std::vector<int16_t> ToValues(const Wave& wave, double peak, double fullScale) {
  double largest = 0.0;
  for (double x : wave) largest = std::fabs(x) > largest ? std::fabs(x) : largest;
  // A silent wave gets scale 0 and so all zeros, with no division by zero.
  const double scale = largest > 0.0 ? peak * fullScale / largest : 0.0;
  std::vector<int16_t> values;
  values.reserve(wave.size());
  for (double x : wave) values.push_back(static_cast<int16_t>(std::nearbyint(x * scale)));
  return values;
}

}  // namespace

std::vector<int16_t> ToValues16(const Wave& wave, double peak) { return ToValues(wave, peak, 32767.0); }
std::vector<int16_t> ToValues8(const Wave& wave, double peak) { return ToValues(wave, peak, 127.0); }

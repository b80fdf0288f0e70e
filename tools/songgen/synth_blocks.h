// Building blocks of the instrument synthesis: filters, tuning, and the conversion of
// a synthesised waveform into the values an XM sample stores.
#ifndef TOOLS_SONGGEN_SYNTH_BLOCKS_H
#define TOOLS_SONGGEN_SYNTH_BLOCKS_H

#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

using Wave = std::vector<double>;

// Frames of `seconds` at `rate`, rounded to a whole frame.
int FramesOf(double seconds, double rate);

// Sum of sines: amplitudes[n - 1] is the amplitude of harmonic n at `phase` (radians).
double HarmonicSum(const std::vector<double>& amplitudes, double phase);

// One-pole filters, run over a whole wave in place.
void OnePoleLowPass(Wave& wave, double cutoffHz, double rate);
void OnePoleHighPass(Wave& wave, double cutoffHz, double rate);
// State-variable band pass with a fixed centre and damping (1/Q), in place.
void BandPass(Wave& wave, double centreHz, double damping, double rate);

// Linear fades at the start and the end, against clicks.
void FadeIn(Wave& wave, int frames);
void FadeOut(Wave& wave, int frames);

// The relative note and finetune that make a waveform of `cyclesPerValue` (cycles per
// stored value) sound at the pitch of the note it is played on.
struct SampleTuning {
  int8_t relativeNote;
  int8_t finetune;
};
SampleTuning TuningFor(double cyclesPerValue);

// The wave scaled so that its largest magnitude becomes `peak` (0..1 of full scale),
// rounded to 16-bit or 8-bit values (ties to even).
std::vector<int16_t> ToValues16(const Wave& wave, double peak);
std::vector<int16_t> ToValues8(const Wave& wave, double peak);

#endif

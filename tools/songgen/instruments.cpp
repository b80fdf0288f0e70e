// Every waveform of the song is made here, from oscillators, noise, filters and
// envelopes. Drums are played at C-4; their relative note sets the rate they play at
// there (8363 Hz times 2^(relativeNote/12)). Pitched instruments are tuned by
// TuningFor, so each note sounds at its own pitch.
#include "tools/songgen/instruments.h"

#include <cmath>

#include "tools/songgen/synth_blocks.h"
#include "tools/songgen/synth_math.h"

namespace {

// The playback rate of a drum played at C-4.
double DrumRate(int relativeNote) { return 8363.0 * SynthPow2(relativeNote / 12.0); }

XmwInstrument OneSampleInstrument(const char* name, XmwSample sample) {
  XmwInstrument instrument;
  instrument.name = name;
  sample.name = name;
  instrument.samples.push_back(sample);
  return instrument;
}

XmwSample Unlooped(std::vector<int16_t> values, bool sixteenBit, int relativeNote) {
  XmwSample sample;
  sample.data = std::move(values);
  sample.sixteenBit = sixteenBit;
  sample.relativeNote = static_cast<int8_t>(relativeNote);
  return sample;
}

XmwSample Looped(std::vector<int16_t> values, bool sixteenBit, uint8_t loop, uint32_t loopStart,
                 SampleTuning tuning) {
  XmwSample sample;
  sample.loop = loop;
  sample.loopStart = loopStart;
  sample.loopLength = static_cast<uint32_t>(values.size()) - loopStart;
  sample.data = std::move(values);
  sample.sixteenBit = sixteenBit;
  sample.relativeNote = tuning.relativeNote;
  sample.finetune = tuning.finetune;
  return sample;
}

// Kick: a sine swept from about 160 Hz down to 38 Hz, a short click of filtered noise,
// gently saturated. The long low tail gives the song its weight below 60 Hz.
XmwInstrument Kick() {
  const int relativeNote = 12;
  const double rate = DrumRate(relativeNote);
  Wave wave(FramesOf(0.42, rate));
  SynthRng rng = SynthRngSeeded(101);
  Wave click(wave.size());
  for (double& x : click) x = SynthNoise(rng);
  OnePoleLowPass(click, 3000.0, rate);
  double phase = 0.0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double frequency = 38.0 + 125.0 * SynthExp(-t / 0.040) + 260.0 * SynthExp(-t / 0.004);
    phase += SYNTH_TWO_PI * frequency / rate;
    double body = SynthSin(phase) * SynthExp(-t / 0.26);
    wave[i] = SynthTanh(1.6 * body + 1.2 * click[i] * SynthExp(-t / 0.0025));
  }
  FadeOut(wave, FramesOf(0.06, rate));
  return OneSampleInstrument("kick", Unlooped(ToValues16(wave, 0.88), true, relativeNote));
}

// Snare: two damped drum-head modes and a burst of band-limited noise.
XmwInstrument Snare() {
  const int relativeNote = 17;
  const double rate = DrumRate(relativeNote);
  Wave noise(FramesOf(0.22, rate));
  SynthRng rng = SynthRngSeeded(202);
  for (double& x : noise) x = SynthNoise(rng);
  OnePoleHighPass(noise, 1200.0, rate);
  OnePoleLowPass(noise, 8000.0, rate);
  Wave wave(noise.size());
  double phase1 = 0.0, phase2 = 0.0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    phase1 += SYNTH_TWO_PI * (185.0 + 70.0 * SynthExp(-t / 0.012)) / rate;
    phase2 += SYNTH_TWO_PI * 332.0 / rate;
    double body = SynthSin(phase1) * SynthExp(-t / 0.045) + 0.45 * SynthSin(phase2) * SynthExp(-t / 0.030);
    wave[i] = SynthTanh(2.2 * (0.9 * body + 1.1 * noise[i] * (SynthExp(-t / 0.070) + 0.25 * SynthExp(-t / 0.010))));
  }
  FadeOut(wave, FramesOf(0.03, rate));
  return OneSampleInstrument("snare", Unlooped(ToValues8(wave, 0.97), false, relativeNote));
}

// Metallic noise for the hats and the crash: white noise plus a cluster of detuned
// square-ish partials, high passed.
Wave MetalNoise(size_t frames, double rate, uint32_t seed, double highPassHz) {
  static const double partials[6] = {3140.0, 4270.0, 5590.0, 6830.0, 8110.0, 9650.0};
  Wave wave(frames);
  SynthRng rng = SynthRngSeeded(seed);
  for (size_t i = 0; i < frames; ++i) {
    double metal = 0.0;
    for (double frequency : partials) {
      if (frequency * 2.0 > rate * 0.9) continue;
      double s = SynthSin(SYNTH_TWO_PI * frequency * i / rate);
      metal += s + 0.33 * SynthSin(3.0 * SYNTH_TWO_PI * frequency * i / rate) * (frequency * 6.0 < rate);
    }
    wave[i] = SynthNoise(rng) + 0.12 * metal;
  }
  OnePoleHighPass(wave, highPassHz, rate);
  OnePoleHighPass(wave, highPassHz, rate);
  return wave;
}

XmwInstrument ClosedHat() {
  const int relativeNote = 24;
  const double rate = DrumRate(relativeNote);
  Wave wave = MetalNoise(FramesOf(0.07, rate), rate, 303, 6500.0);
  double largest = 0.0;
  for (double x : wave) largest = x > largest ? x : -x > largest ? -x : largest;
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = SynthTanh(1.8 * wave[i] / largest) * SynthExp(-(i / rate) / 0.020);
  FadeOut(wave, FramesOf(0.01, rate));
  return OneSampleInstrument("closed hat", Unlooped(ToValues8(wave, 0.95), false, relativeNote));
}

// Open hat: a bright head and a steady ping-pong looped body; the volume envelope
// shapes the decay, and a key-off or a note cut chokes it.
XmwInstrument OpenHat() {
  const int relativeNote = 24;
  const double rate = DrumRate(relativeNote);
  Wave wave = MetalNoise(FramesOf(0.09, rate), rate, 404, 5500.0);
  const int head = FramesOf(0.025, rate);
  for (int i = 0; i < head; ++i) wave[i] *= 0.6 + 0.4 * SynthExp(-(i / rate) / 0.006);
  for (size_t i = head; i < wave.size(); ++i) wave[i] *= 0.6;
  XmwInstrument instrument = OneSampleInstrument(
      "open hat", Looped(ToValues8(wave, 0.95), false, XMW_LOOP_PINGPONG, static_cast<uint32_t>(head), {24, 0}));
  instrument.volumeEnvelope = {{0, 64}, {3, 44}, {10, 22}, {20, 8}, {32, 0}};
  instrument.volumeType = 1;
  instrument.fadeout = 0x800;
  return instrument;
}

// Clap: four quick bursts of band-passed noise and a short tail.
XmwInstrument Clap() {
  const int relativeNote = 17;
  const double rate = DrumRate(relativeNote);
  Wave wave(FramesOf(0.20, rate));
  SynthRng rng = SynthRngSeeded(505);
  for (double& x : wave) x = SynthNoise(rng);
  BandPass(wave, 1350.0, 0.55, rate);
  static const double bursts[4] = {0.0, 0.009, 0.019, 0.030};
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double level = 0.0;
    for (double start : bursts)
      if (t >= start) level += SynthExp(-(t - start) / 0.0035);
    if (t >= bursts[3]) level += 0.8 * SynthExp(-(t - bursts[3]) / 0.055);
    wave[i] *= level;
  }
  FadeOut(wave, FramesOf(0.02, rate));
  return OneSampleInstrument("clap", Unlooped(ToValues8(wave, 0.95), false, relativeNote));
}

// Crash: a bright head, then a ping-pong looped body whose long decay comes from the
// volume envelope. The panning envelope drifts to the right and holds there. A key-off
// fades it out within about 0.8 s.
XmwInstrument Crash() {
  const int relativeNote = 21;
  const double rate = DrumRate(relativeNote);
  Wave wave = MetalNoise(FramesOf(0.20, rate), rate, 606, 3500.0);
  const int head = FramesOf(0.06, rate);
  for (int i = 0; i < head; ++i) wave[i] *= 0.55 + 0.45 * SynthExp(-(i / rate) / 0.015);
  for (size_t i = head; i < wave.size(); ++i) wave[i] *= 0.55;
  XmwInstrument instrument = OneSampleInstrument(
      "crash", Looped(ToValues8(wave, 0.95), false, XMW_LOOP_PINGPONG, static_cast<uint32_t>(head), {21, 0}));
  instrument.volumeEnvelope = {{0, 64}, {8, 46}, {30, 26}, {70, 12}, {120, 4}, {150, 0}};
  instrument.volumeType = 1;
  instrument.panningEnvelope = {{0, 28}, {40, 36}};
  instrument.panningSustain = 1;
  instrument.panningType = 1 | 2;
  instrument.fadeout = 0x800;
  return instrument;
}

// Tom: a sine falling in pitch; played on different notes for high and low toms.
XmwInstrument Tom() {
  const int relativeNote = 5;
  const double rate = DrumRate(relativeNote);
  Wave wave(FramesOf(0.34, rate));
  SynthRng rng = SynthRngSeeded(707);
  double phase = 0.0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    phase += SYNTH_TWO_PI * (105.0 + 75.0 * SynthExp(-t / 0.045)) / rate;
    wave[i] = SynthTanh(1.3 * SynthSin(phase) * SynthExp(-t / 0.14) + 0.3 * SynthNoise(rng) * SynthExp(-t / 0.004));
  }
  FadeOut(wave, FramesOf(0.03, rate));
  return OneSampleInstrument("tom", Unlooped(ToValues8(wave, 0.97), false, relativeNote));
}

// Bass: a band-limited saw over a sub partial an octave below its note. Each harmonic
// has the gain of a two-pole low pass whose cutoff falls from bright to warm over the
// head; after the head the cutoff holds, so the last cycles repeat exactly and are the
// forward loop. Head and loop hold an even number of cycles, so the sub's phase meets
// itself at the loop's ends.
XmwInstrument Bass() {
  const int cycleValues = 64;
  const double rate = 110.0 * cycleValues;  // A-2 at its natural rate
  const int headCycles = 16, loopCycles = 4;
  const int harmonics = 31;
  const double sub = 0.9;
  const double headSeconds = headCycles * cycleValues / rate;
  Wave wave(static_cast<size_t>((headCycles + loopCycles) * cycleValues));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double fall = (SynthExp(-t / 0.035) - SynthExp(-headSeconds / 0.035)) / (1.0 - SynthExp(-headSeconds / 0.035));
    double cutoff = 520.0 + 2400.0 * (fall > 0.0 ? fall : 0.0);
    std::vector<double> amplitudes(harmonics);
    for (int n = 1; n <= harmonics; ++n) {
      double ratio = 110.0 * n / cutoff;
      amplitudes[n - 1] = (1.0 / n) / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
    }
    amplitudes[0] += 0.3;  // a firmer fundamental
    double subPhase = SYNTH_PI * static_cast<double>(i % (2 * cycleValues)) / cycleValues;
    wave[i] = HarmonicSum(amplitudes, SYNTH_TWO_PI * static_cast<double>(i % cycleValues) / cycleValues) +
              sub * SynthSin(subPhase);
  }
  XmwInstrument instrument =
      OneSampleInstrument("bass", Looped(ToValues16(wave, 0.95), true, XMW_LOOP_FORWARD,
                                         headCycles * cycleValues, TuningFor(1.0 / cycleValues)));
  instrument.volumeEnvelope = {{0, 64}, {5, 54}, {18, 46}, {24, 0}};
  instrument.volumeSustain = 2;
  instrument.volumeType = 1 | 2;
  instrument.fadeout = 0x400;
  return instrument;
}

// Lead: a band-limited blend of saw and pulse whose pulse width swings slowly, its
// harmonics falling off steeply for a mellow tone that leaves 1 to 4 kHz to the rest; the
// loop holds one whole swing. Auto-vibrato fades in over each note.
XmwInstrument Lead() {
  const int cycleValues = 32;
  const int cycles = 128;
  const int harmonics = 15;
  Wave wave(static_cast<size_t>(cycleValues * cycles));
  for (size_t i = 0; i < wave.size(); ++i) {
    double cyclePosition = static_cast<double>(i) / cycleValues;
    double width = 0.5 + 0.23 * SynthSin(SYNTH_TWO_PI * cyclePosition / cycles);
    double phase = SYNTH_TWO_PI * static_cast<double>(i % cycleValues) / cycleValues;
    double x = 0.0;
    for (int n = 1; n <= harmonics; ++n) {
      double rolloff = 1.0 / (1.0 + 0.2 * n * n);
      double saw = -0.55 / n;
      // A pulse of duty `width`, centred so that its harmonics stay sines of n*phase and
      // cosines of the width.
      double pulseSin = (2.0 / (SYNTH_PI * n)) * SynthSin(SYNTH_PI * n * width);
      x += rolloff * (saw * SynthSin(n * phase) + 0.6 * pulseSin * SynthCos(n * phase));
    }
    wave[i] = x;
  }
  XmwInstrument instrument = OneSampleInstrument(
      "lead", Looped(ToValues16(wave, 0.95), true, XMW_LOOP_FORWARD, 0, TuningFor(1.0 / cycleValues)));
  instrument.volumeEnvelope = {{0, 44}, {2, 64}, {10, 52}, {40, 46}, {52, 0}};
  instrument.volumeSustain = 3;
  instrument.volumeType = 1 | 2;
  instrument.fadeout = 0x300;
  instrument.vibratoType = 0;
  instrument.vibratoSweep = 28;
  instrument.vibratoDepth = 6;
  instrument.vibratoRate = 22;
  return instrument;
}

// Arp: a band-limited square, softened, for the chip chords of effect 0xy, plucked by its
// envelope. Two copies of the waveform: notes from E-5 up take the second, which sits on
// the other side of the stereo field, so the arp's octave echo answers from there.
XmwInstrument Arp() {
  const int cycleValues = 32;
  // The high copy keeps fewer harmonics: its notes reach two octaves higher.
  auto square = [&](int harmonics) {
    std::vector<double> amplitudes(harmonics);
    for (int n = 1; n <= harmonics; n += 2) amplitudes[n - 1] = (1.0 / n) / (1.0 + 0.06 * n * n);
    Wave wave(static_cast<size_t>(cycleValues * 4));
    for (size_t i = 0; i < wave.size(); ++i)
      wave[i] = HarmonicSum(amplitudes, SYNTH_TWO_PI * static_cast<double>(i % cycleValues) / cycleValues);
    return Looped(ToValues8(wave, 0.8), false, XMW_LOOP_FORWARD, 0, TuningFor(1.0 / cycleValues));
  };
  XmwSample low = square(15);
  XmwSample high = square(7);
  high.panning = 176;
  high.name = "arp echo";
  XmwInstrument instrument = OneSampleInstrument("arp", low);
  instrument.samples.back().panning = 88;
  instrument.samples.push_back(high);
  for (int note = 64; note < 96; ++note) instrument.sampleMap[note] = 1;
  instrument.volumeEnvelope = {{0, 64}, {2, 46}, {6, 28}, {14, 12}, {26, 0}};
  instrument.volumeType = 1;
  instrument.fadeout = 0x800;
  return instrument;
}

// Pad: three detuned saws, softened above 800 Hz, in a ping-pong loop (the turns need
// no whole cycles). A slow attack held at its sustain point, a release of about a second
// (the last chord dies away along it), and a looping panning envelope that lets the
// chord drift from side to side.
XmwInstrument Pad() {
  const double rate = 11025.0;
  const double root = 220.0;
  static const double detune[3] = {-0.0052, 0.0, 0.0047};  // about -9, 0, +8 cents
  Wave wave(FramesOf(0.46, rate));
  const int harmonics = 20;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double x = 0.0;
    for (int v = 0; v < 3; ++v) {
      double phase = SYNTH_TWO_PI * root * (1.0 + detune[v]) * t + 1.7 * v;
      for (int n = 1; n <= harmonics; ++n) {
        double ratio = root * n / 800.0;
        x += (1.0 / n) / (1.0 + ratio * ratio * ratio * ratio) * SynthSin(n * phase);
      }
    }
    wave[i] = x + 0.25 * SynthSin(SYNTH_TWO_PI * root * 0.5 * t);
  }
  FadeIn(wave, FramesOf(0.004, rate));
  XmwInstrument instrument = OneSampleInstrument(
      "pad", Looped(ToValues16(wave, 0.85), true, XMW_LOOP_PINGPONG, static_cast<uint32_t>(FramesOf(0.04, rate)),
                    TuningFor(root / rate)));
  instrument.volumeEnvelope = {{0, 0}, {8, 30}, {20, 50}, {36, 56}, {44, 34}, {54, 14}, {68, 0}};
  instrument.volumeSustain = 3;
  instrument.volumeType = 1 | 2;
  instrument.panningEnvelope = {{0, 32}, {40, 42}, {80, 32}, {120, 22}, {160, 32}};
  instrument.panningLoopStart = 0;
  instrument.panningLoopEnd = 4;
  instrument.panningType = 1 | 4;
  instrument.fadeout = 0x180;
  return instrument;
}

// Bell: harmonic partials that loop, and inharmonic strike partials that ring out in
// the head. A key-off fades it out within about 0.8 s.
XmwInstrument Bell() {
  const int cycleValues = 32;
  const double rate = 440.0 * cycleValues;
  const int headCycles = 56, loopCycles = 8;
  std::vector<double> sustained = {1.0, 0.0, 0.2, 0.0, 0.06, 0.0, 0.02};
  static const double strike[3][2] = {{2.76, 0.55}, {5.40, 0.30}, {8.93, 0.15}};
  Wave wave(static_cast<size_t>((headCycles + loopCycles) * cycleValues));
  const double headSeconds = headCycles * cycleValues / rate;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double phase = SYNTH_TWO_PI * static_cast<double>(i % cycleValues) / cycleValues;
    double x = HarmonicSum(sustained, phase);
    if (t < headSeconds) {
      double fade = 1.0 - t / headSeconds;
      for (const auto& partial : strike)
        x += partial[1] * fade * SynthExp(-t / 0.05) * SynthSin(SYNTH_TWO_PI * 440.0 * partial[0] * t);
    }
    wave[i] = x;
  }
  XmwInstrument instrument = OneSampleInstrument(
      "bell", Looped(ToValues16(wave, 0.78), true, XMW_LOOP_FORWARD, headCycles * cycleValues,
                     TuningFor(1.0 / cycleValues)));
  instrument.volumeEnvelope = {{0, 64}, {4, 46}, {20, 28}, {60, 12}, {110, 0}};
  instrument.volumeType = 1;
  instrument.panningEnvelope = {{0, 24}, {12, 40}, {24, 32}};
  instrument.panningSustain = 2;
  instrument.panningType = 1 | 2;
  instrument.fadeout = 0x800;
  return instrument;
}

// Sweep: band-passed noise in a ping-pong loop, pulsed by a looping volume envelope;
// with portamento up it becomes a riser.
XmwInstrument Sweep() {
  const int relativeNote = 12;
  const double rate = DrumRate(relativeNote);
  Wave wave(FramesOf(0.25, rate));
  SynthRng rng = SynthRngSeeded(1313);
  for (double& x : wave) x = SynthNoise(rng);
  BandPass(wave, 1400.0, 0.35, rate);
  FadeIn(wave, FramesOf(0.01, rate));
  XmwInstrument instrument = OneSampleInstrument(
      "sweep", Looped(ToValues8(wave, 0.7), false, XMW_LOOP_PINGPONG, static_cast<uint32_t>(FramesOf(0.02, rate)),
                      {static_cast<int8_t>(relativeNote), 0}));
  instrument.volumeEnvelope = {{0, 20}, {3, 64}, {6, 36}, {9, 64}, {12, 20}};
  instrument.volumeLoopStart = 1;
  instrument.volumeLoopEnd = 3;
  instrument.volumeType = 1 | 4;
  instrument.fadeout = 0x300;
  return instrument;
}

}  // namespace

std::vector<XmwInstrument> BuildInstruments() {
  std::vector<XmwInstrument> instruments = {Kick(), Snare(), ClosedHat(), OpenHat(), Clap(), Crash(), Tom(),
                                            Bass(), Lead(), Arp(),   Pad(),  Bell(),   Sweep()};
  // Where each instrument sits in the stereo field when a note starts it; the score
  // moves the ones that need it.
  static const uint8_t panning[13] = {128, 124, 156, 156, 116, 104, 128, 128, 128, 100, 128, 112, 128};
  for (size_t i = 0; i < instruments.size(); ++i) instruments[i].samples[0].panning = panning[i];
  return instruments;
}

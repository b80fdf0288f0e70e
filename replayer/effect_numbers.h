// XM effect numbers (10..35 are written A..Z) and the sub-effects of Exy.
#ifndef REPLAYER_EFFECT_NUMBERS_H
#define REPLAYER_EFFECT_NUMBERS_H

#include <cstdint>

namespace xm {

enum : uint8_t {
  FX_ARPEGGIO = 0,
  FX_PORTA_UP = 1,
  FX_PORTA_DOWN = 2,
  FX_TONE_PORTA = 3,
  FX_VIBRATO = 4,
  FX_TONE_PORTA_VOLUME_SLIDE = 5,
  FX_VIBRATO_VOLUME_SLIDE = 6,
  FX_TREMOLO = 7,
  FX_SET_PANNING = 8,
  FX_SAMPLE_OFFSET = 9,
  FX_VOLUME_SLIDE = 10,       // A
  FX_POSITION_JUMP = 11,      // B
  FX_SET_VOLUME = 12,         // C
  FX_PATTERN_BREAK = 13,      // D
  FX_EXTENDED = 14,           // E
  FX_SPEED_TEMPO = 15,        // F
  FX_SET_GLOBAL_VOLUME = 16,  // G
  FX_GLOBAL_VOLUME_SLIDE = 17,  // H
  FX_KEY_OFF = 20,              // K
  FX_ENVELOPE_POSITION = 21,    // L
  FX_PANNING_SLIDE = 25,        // P
  FX_MULTI_RETRIGGER = 27,      // R
  FX_TREMOR = 29,               // T
  FX_EXTRA_FINE_PORTA = 33,     // X
};

// High nibble of an Exy parameter.
enum : uint8_t {
  EX_FINE_PORTA_UP = 0x1,
  EX_FINE_PORTA_DOWN = 0x2,
  EX_VIBRATO_CONTROL = 0x4,
  EX_SET_FINETUNE = 0x5,
  EX_PATTERN_LOOP = 0x6,
  EX_TREMOLO_CONTROL = 0x7,
  EX_SET_PANNING = 0x8,
  EX_RETRIGGER = 0x9,
  EX_FINE_VOLUME_UP = 0xA,
  EX_FINE_VOLUME_DOWN = 0xB,
  EX_NOTE_CUT = 0xC,
  EX_NOTE_DELAY = 0xD,
  EX_PATTERN_DELAY = 0xE,
};

// High nibble of an Xxy parameter.
enum : uint8_t { XF_UP = 0x1, XF_DOWN = 0x2 };

constexpr uint8_t KEY_OFF_NOTE = 255;
// Volume-column bytes from this one up are the tone portamento Fx.
constexpr uint8_t VOLUME_TONE_PORTA = 0xF0;
constexpr int32_t MAX_VOLUME = 64;

}  // namespace xm

#endif

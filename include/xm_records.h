// The records of a loaded song and its play state.
#ifndef XM_RECORDS_H
#define XM_RECORDS_H

#include <cstdint>

#include "xmplayer/xmplayer.h"

namespace xm {

enum : uint8_t { LOOP_NONE = 1, LOOP_FORWARD = 2, LOOP_PINGPONG = 4 };

struct NoteCell {
  uint8_t note;        // 0 none, 1..96 notes, 255 key-off
  uint8_t instrument;  // 0 none, 1..128
  uint8_t volume;      // volume column byte
  uint8_t effect;
  uint8_t param;
};

struct Pattern {
  int32_t rows;
  NoteCell* cells;  // rows x channelCount, row-major
};

struct EnvelopePoint {
  uint16_t tick;
  uint16_t value;
};

constexpr int STORED_NAME_BYTES = 22;  // an instrument's or a sample's name in the file

struct Sample {
  int16_t* data;  // length values, then 8 spare values; null when length is 0
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopLength;
  uint8_t volume;
  int8_t finetune;
  int32_t panning;
  uint8_t bits;
  uint8_t loopType;
  int8_t relativeNote;
  uint16_t peak;  // the largest magnitude among the values, for level meters
  uint8_t bitsStored;  // the width the file stored (bits is 16 once the data is converted)
  char name[STORED_NAME_BYTES];  // as stored, not terminated
};

constexpr int SAMPLE_SPARE_VALUES = 8;
constexpr int MAX_SAMPLES_PER_INSTRUMENT = 16;
constexpr int ENVELOPE_SLOTS = 20;
constexpr int ENVELOPE_STORED_POINTS = 12;

struct Instrument {
  int32_t sampleCount;
  Sample* samples[MAX_SAMPLES_PER_INSTRUMENT];
  uint8_t sampleMap[96];
  EnvelopePoint volumeEnvelope[ENVELOPE_SLOTS];
  EnvelopePoint panningEnvelope[ENVELOPE_SLOTS];
  uint8_t volumePointCount;
  uint8_t panningPointCount;
  uint8_t volumeSustain;
  uint8_t volumeLoopStart;
  uint8_t volumeLoopEnd;
  uint8_t panningSustain;
  uint8_t panningLoopStart;
  uint8_t panningLoopEnd;
  uint8_t volumeType;
  uint8_t panningType;
  uint8_t autoVibratoType;
  uint8_t autoVibratoSweep;
  uint8_t autoVibratoDepth;
  uint8_t autoVibratoRate;
  uint16_t fadeout;
  char name[STORED_NAME_BYTES];  // as stored, not terminated
};

// The file's fixed header after its magic text, as stored (the names are not terminated).
// One read fills the record: it is all bytes, without padding.
struct FixedHeader {
  char songName[20];
  uint8_t separator;
  char trackerName[20];
  uint8_t version[2];
  uint8_t songHeader[276];  // header size, song length .. default tempo, order table
};
static_assert(sizeof(FixedHeader) == 319, "the file's fixed header after the magic text, byte for byte");

// The count of patterns the file stores, as its header states it.
inline uint16_t StoredPatternCount(const FixedHeader& header) {
  return static_cast<uint16_t>(header.songHeader[10] | header.songHeader[11] << 8);
}

// The kind of file a module was loaded from.
enum : uint8_t { FILE_FORMAT_XM = 0, FILE_FORMAT_MOD = 1 };

struct Module;
struct ReplayContext;
typedef void (*XmTickHandler)(Module* module);

struct Module {
  Pattern* patterns;
  Instrument* instruments;
  int32_t tickSamplesLeft;
  int32_t samplesPerTick;
  int16_t songLength;
  int16_t restartPosition;
  int16_t channelCount;
  int32_t patternsReferenced;
  int32_t patternSlots;
  int16_t instrumentCount;
  uint16_t songFlags;  // bit 0: linear periods
  int16_t defaultSpeed;
  int16_t defaultBpm;
  uint8_t orderTable[256];
  uint8_t initialGlobalVolume;
  int32_t globalVolume;
  uint8_t globalVolumeSlideMemory;
  int32_t tick;
  int32_t speed;
  int32_t bpm;
  int32_t row;
  int32_t order;
  int32_t patternDelayTicks;
  int32_t nextRow;
  int32_t nextOrder;
  int32_t elapsedMs;
  XmTickHandler tickHandler;
  XmSampleDecoder sampleDecoder;
  // What the module plays on (its channels, voices, output rate and rules), from its start to
  // its stop; null while it plays on none.
  ReplayContext* replay;
  // What the file says of itself, kept for XmGetModuleInfo (the stored pattern count, the
  // names).
  FixedHeader fixedHeader;
  // FILE_FORMAT_XM or FILE_FORMAT_MOD; a MOD's header is turned into `fixedHeader`'s fields.
  uint8_t fileFormat;
};

// The public interface's opaque handles are these records.
inline Module* ModuleOf(XmModule* handle) { return reinterpret_cast<Module*>(handle); }
inline const Module* ModuleOf(const XmModule* handle) { return reinterpret_cast<const Module*>(handle); }
inline XmModule* HandleOf(Module* module) { return reinterpret_cast<XmModule*>(module); }

// Process-wide all-zero stand-ins for missing samples and instruments.
extern Sample emptySample;
extern Instrument emptyInstrument;

}  // namespace xm

#endif

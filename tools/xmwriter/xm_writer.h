// A small XM file writer: songs for tests, fixtures and the program's own song.
// Values are given as the player will see them; the writer does the packing and the
// delta coding. Every field can be overridden to build odd or broken files on purpose.
#ifndef TOOLS_XM_WRITER_H
#define TOOLS_XM_WRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct XmwCell {
  uint8_t note = 0;        // 1..96, 97 key-off
  uint8_t instrument = 0;  // 1..128
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct XmwPattern {
  uint16_t rows = 64;
  std::vector<XmwCell> cells;  // rows x channels, row-major; missing cells are empty
  bool noData = false;         // write D = 0 and no cell bytes
  std::optional<std::vector<uint8_t>> rawCellData;  // written as they stand, D = their size
};

struct XmwEnvelopePoint {
  uint16_t tick = 0;
  uint16_t value = 0;
};

enum : uint8_t { XMW_LOOP_NONE = 0, XMW_LOOP_FORWARD = 1, XMW_LOOP_PINGPONG = 2 };

struct XmwSample {
  std::vector<int16_t> data;  // final values: -128..127 for 8-bit samples
  bool sixteenBit = false;
  uint8_t loop = XMW_LOOP_NONE;
  uint32_t loopStart = 0;   // in values
  uint32_t loopLength = 0;  // in values
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
  std::string name;
  // Overrides of the stored header fields (in bytes) and of the stored data bytes.
  std::optional<uint32_t> lengthBytes, loopStartBytes, loopLengthBytes;
  std::optional<uint8_t> typeByte;
  std::optional<std::vector<uint8_t>> rawData;
};

struct XmwInstrument {
  std::string name;
  std::vector<XmwSample> samples;
  uint8_t sampleMap[96] = {};
  std::vector<XmwEnvelopePoint> volumeEnvelope;  // at most 12 stored
  std::vector<XmwEnvelopePoint> panningEnvelope;
  uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
  uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
  uint8_t volumeType = 0, panningType = 0;  // 1 on, 2 sustain, 4 loop
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
  uint16_t fadeout = 0;  // the file's value; the player doubles it
  std::optional<uint32_t> headerSize;          // default 263, or 29 without samples
  std::optional<uint16_t> sampleCountOverride;  // stored N, whatever `samples` holds
  std::optional<uint8_t> volumePointCountOverride, panningPointCountOverride;
};

struct XmwSong {
  std::string name;
  std::string tracker = "xmwriter";
  uint16_t version = 0x0104;
  uint32_t headerSize = 276;
  uint16_t restartPosition = 0;
  uint16_t channels = 4;
  uint16_t flags = 1;  // bit 0: linear periods
  uint16_t speed = 6;
  uint16_t bpm = 125;
  std::vector<uint8_t> orders;
  std::optional<uint16_t> songLengthOverride;
  std::optional<uint16_t> patternCountOverride;
  std::vector<XmwPattern> patterns;
  std::vector<XmwInstrument> instruments;
  std::optional<std::vector<uint8_t>> magicOverride;  // 17 bytes
};

// Cell of row r, channel c of a pattern (grows the cell table as needed).
XmwCell& XmwCellAt(XmwPattern& pattern, uint16_t channels, int row, int channel);

std::vector<uint8_t> WriteXm(const XmwSong& song);

#endif

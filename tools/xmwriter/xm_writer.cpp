/*
 * Turns an XmwSong into XM bytes: the song header with a 256-entry order table, then each pattern,
 * then each instrument with its sample headers followed by their data. Optional override fields
 * replace the computed counts, sizes, type bytes and magic, so the output can hold values that
 * disagree with its content. A pattern with fewer cells than rows × channels is padded with empty
 * cells when it is written.
 */
#include "tools/xmwriter/xm_writer.h"

#include <algorithm>
#include <cstring>

namespace {

void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
// Text is cut to `size` bytes or padded with `fill`. Song texts use spaces, and instrument and
// sample names use zeros.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size, char fill = ' ') {
  for (size_t i = 0; i < size; ++i) Put8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : fill);
}

void PutCell(std::vector<uint8_t>& out, const XmwCell& cell) {
  const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
  // Bit 7 marks a packed cell, and bits 0 to 4 flag which of note, instrument, volume, effect and
  // param follow. An empty cell is the single byte 0x80.
  uint8_t mask = 0x80;
  for (int i = 0; i < 5; ++i)
    if (fields[i]) mask |= static_cast<uint8_t>(1 << i);
  // With all five fields present, packing takes six bytes. The plain form needs a note byte
  // without bit 7, because a first byte with bit 7 set is read as a mask.
  if (mask == 0x9F && cell.note < 0x80) {  // all present: the plain five bytes are shorter
    out.insert(out.end(), fields, fields + 5);
    return;
  }
  Put8(out, mask);
  for (int i = 0; i < 5; ++i)
    if (fields[i]) Put8(out, fields[i]);
}

void PutPattern(std::vector<uint8_t>& out, const XmwPattern& pattern, uint16_t channels) {
  std::vector<uint8_t> data;
  if (pattern.rawCellData) {
    data = *pattern.rawCellData;
  } else if (!pattern.noData) {
    size_t cells = static_cast<size_t>(pattern.rows) * channels;
    for (size_t i = 0; i < cells; ++i) PutCell(data, i < pattern.cells.size() ? pattern.cells[i] : XmwCell{});
  }
  // The pattern header holds its own length 9, packing type 0, the row count and the packed data
  // size. noData gives a size of 0.
  Put32(out, 9);
  Put8(out, 0);
  Put16(out, pattern.rows);
  Put16(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> SampleBytes(const XmwSample& sample) {
  if (sample.rawData) return *sample.rawData;
  std::vector<uint8_t> bytes;
  int32_t previous = 0;
  for (int16_t value : sample.data) {
    // Values are stored as deltas from the previous one, starting from 0: 10, 12, 5 become 10, 2,
    // -7, and the cast wraps each delta to the stored width.
    int32_t delta = value - previous;
    previous = value;
    if (sample.sixteenBit) {
      Put16(bytes, static_cast<uint16_t>(delta));
    } else {
      Put8(bytes, static_cast<uint8_t>(delta));
    }
  }
  return bytes;
}

void PutEnvelope(std::vector<uint8_t>& out, const std::vector<XmwEnvelopePoint>& points) {
  // Exactly 12 points of tick and value are written, 48 bytes. Missing points are zero, and points
  // past 12 are dropped.
  for (size_t i = 0; i < 12; ++i) {
    XmwEnvelopePoint point = i < points.size() ? points[i] : XmwEnvelopePoint{};
    Put16(out, point.tick);
    Put16(out, point.value);
  }
}

void PutInstrument(std::vector<uint8_t>& out, const XmwInstrument& instrument) {
  const size_t start = out.size();
  const uint16_t storedCount =
      instrument.sampleCountOverride ? *instrument.sampleCountOverride : static_cast<uint16_t>(instrument.samples.size());
  // 29 bytes cover the size, name, type and sample count. With samples, the fixed fields add up to
  // 241 bytes, and 263 pads the rest.
  const uint32_t headerSize = instrument.headerSize ? *instrument.headerSize : (storedCount ? 263u : 29u);
  Put32(out, headerSize);
  PutText(out, instrument.name, 22, '\0');
  Put8(out, 0);
  Put16(out, storedCount);
  if (storedCount) {
    Put32(out, 40);
    out.insert(out.end(), instrument.sampleMap, instrument.sampleMap + 96);
    PutEnvelope(out, instrument.volumeEnvelope);
    PutEnvelope(out, instrument.panningEnvelope);
    Put8(out, instrument.volumePointCountOverride ? *instrument.volumePointCountOverride
                                                   : instrument.volumeEnvelope.size());
    Put8(out, instrument.panningPointCountOverride ? *instrument.panningPointCountOverride
                                                    : instrument.panningEnvelope.size());
    for (uint8_t v : {instrument.volumeSustain, instrument.volumeLoopStart, instrument.volumeLoopEnd,
                      instrument.panningSustain, instrument.panningLoopStart, instrument.panningLoopEnd,
                      instrument.volumeType, instrument.panningType, instrument.vibratoType,
                      instrument.vibratoSweep, instrument.vibratoDepth, instrument.vibratoRate})
      Put8(out, v);
    Put16(out, instrument.fadeout);
  }
  // The header is exactly headerSize bytes: pad it, or cut what was written past it.
  out.resize(start + headerSize, 0);
  // All the 40-byte sample headers come first, then all the data, in the same order.
  std::vector<std::vector<uint8_t>> blocks;
  for (const XmwSample& sample : instrument.samples) {
    const uint32_t width = sample.sixteenBit ? 2 : 1;
    const uint32_t values = static_cast<uint32_t>(sample.data.size());
    // Lengths and loop points are stored in bytes: 100 16-bit values give 200.
    Put32(out, sample.lengthBytes ? *sample.lengthBytes : values * width);
    Put32(out, sample.loopStartBytes ? *sample.loopStartBytes : sample.loopStart * width);
    Put32(out, sample.loopLengthBytes ? *sample.loopLengthBytes : sample.loopLength * width);
    Put8(out, sample.volume);
    Put8(out, static_cast<uint8_t>(sample.finetune));
    Put8(out, sample.typeByte ? *sample.typeByte : (sample.loop | (sample.sixteenBit ? 0x10 : 0)));
    Put8(out, sample.panning);
    Put8(out, static_cast<uint8_t>(sample.relativeNote));
    Put8(out, 0);
    PutText(out, sample.name, 22, '\0');
    blocks.push_back(SampleBytes(sample));
  }
  for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

XmwCell& XmwCellAt(XmwPattern& pattern, uint16_t channels, int row, int channel) {
  size_t index = static_cast<size_t>(row) * channels + static_cast<size_t>(channel);
  // The cells grow to the whole pattern, and beyond it if the index asks for more.
  size_t needed = std::max(index + 1, static_cast<size_t>(pattern.rows) * channels);
  if (pattern.cells.size() < needed) pattern.cells.resize(needed);
  return pattern.cells[index];
}

std::vector<uint8_t> WriteXm(const XmwSong& song) {
  std::vector<uint8_t> out;
  if (song.magicOverride) {
    out = *song.magicOverride;
    out.resize(17, ' ');
  } else {
    PutText(out, "Extended Module: ", 17);
  }
  PutText(out, song.name, 20);
  Put8(out, 0x1A);
  PutText(out, song.tracker, 20);
  Put16(out, song.version);
  Put32(out, song.headerSize);
  // The header size is counted from the start of its own field, at offset 60.
  const size_t headerStart = out.size() - 4;
  Put16(out, song.songLengthOverride ? *song.songLengthOverride : static_cast<uint16_t>(song.orders.size()));
  Put16(out, song.restartPosition);
  Put16(out, song.channels);
  Put16(out, song.patternCountOverride ? *song.patternCountOverride : static_cast<uint16_t>(song.patterns.size()));
  Put16(out, static_cast<uint32_t>(song.instruments.size()));
  Put16(out, song.flags);
  Put16(out, song.speed);
  Put16(out, song.bpm);
  for (size_t i = 0; i < 256; ++i) Put8(out, i < song.orders.size() ? song.orders[i] : 0);
  // The header runs to 60 + H: pad it, or cut it back for a short H.
  out.resize(headerStart + song.headerSize, 0);
  for (const XmwPattern& pattern : song.patterns) PutPattern(out, pattern, song.channels);
  for (const XmwInstrument& instrument : song.instruments) PutInstrument(out, instrument);
  return out;
}

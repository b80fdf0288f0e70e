// One sample of an instrument: its 40-byte header and its stored waveform.
#ifndef LOADER_XM_SAMPLES_H
#define LOADER_XM_SAMPLES_H

#include <cstdint>

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// A sample header's size in the file; the loader reads the first 17 bytes.
constexpr int SAMPLE_HEADER_BYTES = 40;

// Where a sample's stored data comes from and what the file says about it.
struct SampleSource {
  uint32_t storedBytes;  // the header's length in bytes, all of which the data block occupies
  XmSampleDecoder decoder;
  int32_t instrumentIndex;
  int32_t sampleIndex;
  bool plainValues = false;  // stored as signed values, not as differences (MOD files)
};

// Reads one sample header: length and loop in values, normalised loop type, stored width.
// False when the file ends inside it: the sample is then empty and `*storedBytes` 0.
bool ReadSampleHeader(XmReader* reader, Sample* sample, uint32_t* storedBytes);

// Reads the sample's data block and leaves `data` as signed 16-bit values with the guard value
// after the loop. A block that ends early shortens the sample to the values that are there.
// False only when memory runs out.
bool LoadSampleData(XmReader* reader, Sample* sample, const SampleSource& source);

// Keeps the loop inside the waveform: cut at its end, or no loop when it starts past it.
void ClampLoopToLength(Sample* sample);

}  // namespace xm

#endif

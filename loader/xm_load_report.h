// What a load found: a whole file, a file that ends early and was loaded as far as it goes, or
// why nothing was loaded. XmLoadModule is this load with the report left out.
#ifndef LOADER_XM_LOAD_REPORT_H
#define LOADER_XM_LOAD_REPORT_H

#include <cstdint>

#include "xm_records.h"

enum XmLoadOutcome : int32_t {
  XM_LOAD_WHOLE = 0,           // loaded; every read found its bytes
  XM_LOAD_TRUNCATED,           // loaded; the file ends early (see the byte counts)
  XM_LOAD_NO_STREAM,           // the source could not be opened
  XM_LOAD_NOT_XM,              // the file does not start with the magic text
  XM_LOAD_HEADER_CUT,          // the file ends inside its 336-byte fixed header
  XM_LOAD_TOO_MANY_CHANNELS,   // more channels than the replayer has
  XM_LOAD_TOO_MANY_SAMPLES,    // an instrument with more than 16 samples
  XM_LOAD_OFFSET_TOO_LARGE,    // a header or instrument size points past what a stream offset names
  XM_LOAD_OUT_OF_MEMORY,
};

// Byte counts are set for XM_LOAD_TRUNCATED and XM_LOAD_HEADER_CUT, and are 0 otherwise.
struct XmLoadReport {
  XmLoadOutcome outcome;
  int64_t bytesHeld;      // the bytes the file holds: where the stream's end is
  int64_t bytesExpected;  // the least length the structures read before the end say the file has
};

// XmLoadModule, with what it found written to `report` (never null).
Module* XmLoadModuleReporting(void* source, XmSampleDecoder decoder, XmLoadReport* report);

// The fixed header's length: a shorter file cannot load.
constexpr int64_t XM_FIXED_HEADER_BYTES = 336;

#endif

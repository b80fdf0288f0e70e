// Patterns written as tracker text, one string per row, cells separated by '|':
//   "C-4 01 30 A05 | --- .. .. ... | === .. .. K00"
// note (C-4, C#4, "---" none, "===" key-off), instrument (hex), volume byte (hex, as
// stored), effect (0-9, A-Z) and parameter (hex); '.' or '-' leaves a field empty.
// A row string may hold fewer cells than the pattern has channels; an empty string is an
// empty row.
#ifndef TESTS_REPLAYER_TRACKER_TEXT_H
#define TESTS_REPLAYER_TRACKER_TEXT_H

#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"


// False (with `error` set) for text that does not follow the form above.
bool ParseTrackerPattern(const std::vector<std::string>& rows, uint16_t channels, XmwPattern* pattern,
                         std::string* error);

#endif

/*
 * Turns a load's result and byte counts into one sentence that names the file.
 */
#include "tools/common/load_messages.h"

std::string LoadFailureText(const std::string& name, const XmLoadInfo& info) {
  // Results not named here are all worded as running out of memory.
  switch (info.result) {
    case XM_LOAD_NOT_XM:
      return name + " is not an XM file: it does not start with \"Extended Module: \"";
    case XM_LOAD_HEADER_CUT:
      return name + " is too short for an XM file: it ends at byte " + std::to_string(info.bytesRead) +
             ", inside the " + std::to_string(info.bytesExpected) + "-byte header";
    case XM_LOAD_NO_SOURCE:
      return name + " is empty";
    case XM_LOAD_TOO_MANY_CHANNELS:
      return name + " has more than 32 channels, more than the player has";
    case XM_LOAD_TOO_MANY_SAMPLES:
      return name + " has an instrument of more than 16 samples";
    case XM_LOAD_OFFSET_TOO_LARGE:
      return name + " has a header size that points past 2 GB";
    default:
      return "out of memory loading " + name;
  }
}

// bytesRead is where the file ended and bytesExpected how long it should have been. The text says
// the module still plays.
std::string TruncationText(const std::string& name, const XmLoadInfo& info) {
  return name + ": truncated at byte " + std::to_string(info.bytesRead) + " of the expected " +
         std::to_string(info.bytesExpected) + "; playing what it holds";
}

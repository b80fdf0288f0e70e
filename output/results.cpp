// The texts of the results and the library's version.
#include "xmplayer/xmplayer.h"

// Maps each result code to a fixed English phrase. The pointer returned is to a string literal, so
// it stays valid for the whole program and must not be freed.
const char* XmResultText(XmResult result) {
  switch (result) {
    case XM_OK:
      return "done";
    case XM_LOAD_TRUNCATED:
      return "the file ends early; what it holds was loaded";
    case XM_LOAD_NO_SOURCE:
      return "nothing to read";
    case XM_LOAD_NOT_XM:
      return "not an XM file";
    case XM_LOAD_HEADER_CUT:
      return "the file ends inside its header";
    case XM_LOAD_TOO_MANY_CHANNELS:
      return "more than 32 channels";
    case XM_LOAD_TOO_MANY_SAMPLES:
      return "an instrument with more than 16 samples";
    case XM_LOAD_OFFSET_TOO_LARGE:
      return "a size in the file points past 2 GiB";
    case XM_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case XM_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case XM_ERROR_MODULE_IN_USE:
      return "the song plays on another player";
    case XM_ERROR_DEVICE_OPEN:
      return "the sound device could not be opened";
    case XM_ERROR_NOT_PLAYING:
      return "nothing plays";
    case XM_ERROR_NOT_SUPPORTED:
      return "not supported by this player or its device";
    case XM_ERROR_DEVICE:
      return "the sound device refused";
  }
  // Reached for any value the switch does not list, such as an integer cast to XmResult, so every
  // call returns a non-null text.
  return "unknown result";
}

// Returns XMPLAYER_VERSION as it stood when this library was compiled, not the value in the header
// a caller built against.
uint32_t XmGetVersion(void) { return XMPLAYER_VERSION; }

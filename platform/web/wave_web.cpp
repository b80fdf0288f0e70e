// The platform's device in a web page: there is none the library could open. A page plays a
// player without a device and hands its frames to the browser (web/xmplayer-worklet.js).
#include "platform/wave_out.h"

#include <cstring>

namespace xm {

namespace {

uint32_t WebOpen(void*, int32_t, void** device) {
  *device = nullptr;
  return WAVE_ERROR_NO_DEVICE;
}

uint32_t WebDone(void*) { return 0; }

uint32_t WebPrepareRing(void*, void*, uint32_t) { return WAVE_ERROR_INVALID_HANDLE; }

uint32_t WebGetPosition(void*, uint32_t* bytesPlayed) {
  *bytesPlayed = 0;
  return WAVE_ERROR_INVALID_HANDLE;
}

uint32_t WebErrorText(void*, uint32_t, char* text, uint32_t capacity) {
  static const char MESSAGE[] = "no wave device in a web page: render the frames with XmPlayerRender";
  if (capacity == 0) return 0;
  const size_t length = sizeof(MESSAGE) - 1 < capacity - 1 ? sizeof(MESSAGE) - 1 : capacity - 1;
  std::memcpy(text, MESSAGE, length);
  text[length] = '\0';
  return 0;
}

const WaveDevice webWaveDevice = {sizeof(WaveDevice), nullptr, WebOpen, WebPrepareRing, WebDone, WebGetPosition,
                                  WebDone, WebDone, WebDone, WebErrorText, nullptr, nullptr};

}  // namespace

const WaveDevice* PlatformWaveDevice() { return &webWaveDevice; }

}  // namespace xm

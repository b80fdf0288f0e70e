// Why a start could not open its device, as the device describes it.
#include "output/player.h"

namespace xm {

namespace {

// Appends `text` to `out` (capacity bytes, zero-terminated), cutting it to fit.
void Append(char* out, size_t capacity, size_t* length, const char* text) {
  while (*text && *length + 1 < capacity) out[(*length)++] = *text++;
  out[*length] = '\0';
}

}  // namespace

bool DescribeDeviceError(const Player* player, char* text, size_t capacity) {
  if (!text || capacity == 0) return false;
  text[0] = '\0';
  if (!player || player->deviceError == 0) return false;
  const WaveDevice* device = player->deviceErrorSource;
  const uint32_t limit = capacity > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(capacity);
  if (device && device->errorText && device->errorText(device->user, player->deviceError, text, limit) == 0) {
    text[capacity - 1] = '\0';
    if (text[0] != '\0') return true;
  }
  // No description: the number.
  char digits[11];
  int count = 0;
  uint32_t value = player->deviceError;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char number[11];
  for (int i = 0; i < count; ++i) number[i] = digits[count - 1 - i];
  number[count] = '\0';
  size_t length = 0;
  text[0] = '\0';
  Append(text, capacity, &length, "wave device error ");
  Append(text, capacity, &length, number);
  return true;
}

}  // namespace xm

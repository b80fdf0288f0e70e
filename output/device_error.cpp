// Why a start could not open its device, as the device describes it.
#include "output/player.h"

namespace xm {

bool DescribeDeviceError(const Player* player, char* text, size_t capacity) {
  if (!text || capacity == 0) return false;
  text[0] = '\0';
  if (!player || player->deviceError == 0) return false;
  const WaveDevice* device = player->deviceErrorSource;
  const uint32_t limit = capacity > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(capacity);
  if (!device || !device->errorText || device->errorText(device->user, player->deviceError, text, limit) != 0) {
    text[0] = '\0';
    return false;
  }
  text[capacity - 1] = '\0';
  return text[0] != '\0';
}

}  // namespace xm

/*
 * Keeps the process-wide default player and picks its device lazily: the platform's device on
 * first access, unless ChoosePlayerDevice set one for it before.
 */
#include "output/player.h"

namespace xm {

namespace {

Player defaultPlayer;
bool defaultDeviceChosen = false;

}  // namespace

Player* DefaultPlayer() {
  if (!defaultDeviceChosen) {
    defaultPlayer.device = PlatformWaveDevice();
    defaultDeviceChosen = true;
  }
  return &defaultPlayer;
}

void ChoosePlayerDevice(Player* player, const WaveDevice* device) {
  if (player == &defaultPlayer) defaultDeviceChosen = true;
  player->device = device;
}

}  // namespace xm

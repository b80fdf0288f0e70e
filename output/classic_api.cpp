// The classic single-player operations: one process-wide player on the platform's device.
#include "loader/stream.h"
#include "output/engine.h"
#include "output/player.h"

namespace xm {

namespace {

// Zero-filled until its first use, which gives it its settings and the platform's device.
Player defaultPlayer;
bool defaultPlayerReady = false;

}  // namespace

Player* DefaultPlayer() {
  if (!defaultPlayerReady) {
    InitEngineSettings(&defaultPlayer);
    defaultPlayer.device = PlatformWaveDevice();
    defaultPlayerReady = true;
  }
  return &defaultPlayer;
}

void ChooseDefaultPlayerDevice(const WaveDevice* device) { DefaultPlayer()->device = device; }

}  // namespace xm

bool XmStartPlayback(XmModule* handle) {
  xm::Module* module = xm::ModuleOf(handle);
  if (!module) return false;
  xm::Player* player = xm::DefaultPlayer();
  xm::StopEngine(player);
  player->deviceError = 0;
  if (!xm::StreamCallbacksInstalled()) return false;
  return xm::StartEngine(player, module, true, 0);
}

bool XmStopPlayback(XmModule* module) {
  if (!module) return false;
  xm::StopEngine(xm::DefaultPlayer());
  return true;
}

int32_t XmGetPlayingOrder(const XmModule* module) {
  if (!module) return 0;
  xm::PositionReport position;
  if (!xm::PlayingPosition(xm::DefaultPlayer(), &position, nullptr)) return 0;
  return position.order;
}

bool XmGetPlaybackError(char* text, size_t capacity) { return xm::DescribeDeviceError(xm::DefaultPlayer(), text, capacity); }

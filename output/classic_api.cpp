// The classic single-player operations: one process-wide player on the platform's device.
#include "loader/stream.h"
#include "output/engine.h"
#include "output/player.h"
#include "output/position.h"

bool XmStartPlayback(XmModule* module) {
  if (!module) return false;
  xm::Player* player = xm::DefaultPlayer();
  xm::StopEngine(player);
  if (!xm::StreamCallbacksInstalled()) return false;
  return xm::StartEngine(player, module, true);
}

bool XmStopPlayback(XmModule* module) {
  if (!module) return false;
  xm::StopEngine(xm::DefaultPlayer());
  return true;
}

int32_t XmGetPlayingOrder(const XmModule* module) {
  if (!module) return 0;
  xm::PositionReport position;
  if (!xm::PlayingPosition(xm::DefaultPlayer(), &position)) return 0;
  return position.order;
}

#include "output/position.h"

#include "output/player.h"

namespace xm {

bool PlayingPosition(const Player* player, PositionReport* position) {
  const Engine& engine = player->engine;
  *position = PositionReport{};
  if (!engine.reports) return false;
  // The feeder moves playingIndex on before it renders that chunk again, so the entry read
  // here is not being rewritten unless playingIndex moved meanwhile: read again then.
  int32_t index = engine.playingIndex.load();
  for (;;) {
    const PositionReport* report = &engine.reports[index];
    position->order = ReportOrder(report);
    position->row = ReportRow(report);
    position->timeMs = ReportTimeMs(report);
    int32_t again = engine.playingIndex.load();
    if (again == index) return true;
    index = again;
  }
}

}  // namespace xm

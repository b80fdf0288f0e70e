// A loaded song's description, as its file states it.
#include <cstring>

#include "xm_records.h"
#include "xmplayer/xmplayer.h"

bool XmGetModuleInfo(const XmModule* module, XmModuleInfo* info) {
  if (!module || !info) return false;
  XmModuleInfo found{};
  const xm::FixedHeader& stored = module->fixedHeader;
  std::memcpy(found.name, stored.songName, sizeof stored.songName);
  std::memcpy(found.trackerName, stored.trackerName, sizeof stored.trackerName);
  found.channels = module->channelCount;
  found.patterns = xm::StoredPatternCount(stored);
  found.instruments = module->instrumentCount;
  found.orders = module->songLength;
  found.restartOrder = module->restartPosition;
  found.linearFrequencies = (module->songFlags & 1) != 0;
  found.speed = module->defaultSpeed;
  found.bpm = module->defaultBpm;
  *info = found;
  return true;
}

// A loaded song's description, as its file states it.
#include <cstring>

#include "xm_records.h"
#include "xmplayer/xmplayer.h"

bool XmGetModuleInfo(const XmModule* module, XmModuleInfo* info) {
  if (!module || !info) return false;
  XmModuleInfo found{};
  std::memcpy(found.name, module->text.songName, sizeof module->text.songName);
  std::memcpy(found.trackerName, module->text.trackerName, sizeof module->text.trackerName);
  found.channels = module->channelCount;
  found.patterns = module->storedPatternCount;
  found.instruments = module->instrumentCount;
  found.orders = module->songLength;
  found.restartOrder = module->restartPosition;
  found.linearFrequencies = (module->songFlags & 1) != 0;
  found.speed = module->defaultSpeed;
  found.bpm = module->defaultBpm;
  *info = found;
  return true;
}

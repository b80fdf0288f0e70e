/*
 * Measures a play-through on a fresh copy of the song loaded from bytes. From entry 0 it uses the
 * library's measure; from any other entry it renders chunks on a deviceless player until the
 * player reports where the play-through ended.
 */
#include "tools/xmplay/play_through.h"

#include "xmplayer/xmplayer.h"

int64_t MeasurePlayThroughFrom(const std::vector<unsigned char>& bytes, int order, int64_t limitFrames) {
  XmModule* copy = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  if (!copy) return -1;
  int64_t frames = -1;
  if (order == 0) {
    frames = XmMeasurePlayThrough(copy, limitFrames);
  } else if (XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE)) {
    if (XmPlayerStartAt(player, copy, order)) {
      const int64_t chunkFrames = XmPlayerChunkFrames(player);
      for (int64_t rendered = 0; frames < 0; rendered += chunkFrames) {
        // Reaching the limit, or a failed render, returns the limit. frames stays -1 only when
        // loading the copy, creating the player or starting it fails.
        if (rendered >= limitFrames || !XmPlayerRenderChunk(player, nullptr, nullptr)) {
          frames = limitFrames;
          break;
        }
        const int64_t end = XmPlayerPlayThroughEnd(player);
        if (end >= 0) frames = end < limitFrames ? end : limitFrames;
      }
    }
    XmPlayerDestroy(player);
  }
  XmFreeModule(copy);
  return frames;
}

// Loading songs from bytes held by the test, through the real stream layer.
#ifndef TESTS_SUPPORT_MEMORY_SONG_H
#define TESTS_SUPPORT_MEMORY_SONG_H

#include <cstdint>
#include <string>
#include <vector>

#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

// Installs stream callbacks that serve a `std::vector<uint8_t>` passed as the source.
void InstallMemoryStreamCallbacks();

// Installs the callbacks and loads `bytes`; null when the load fails.
Module* LoadXmBytes(const std::vector<uint8_t>& bytes, XmSampleDecoder decoder = nullptr);

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The tests hold loaded songs as the library's records; these pass one to the public
// interface as its handle.
inline bool XmFreeModule(xm::Module* module) { return XmFreeModule(xm::HandleOf(module)); }
inline bool XmStartPlayback(xm::Module* module) { return XmStartPlayback(xm::HandleOf(module)); }
inline bool XmStopPlayback(xm::Module* module) { return XmStopPlayback(xm::HandleOf(module)); }
inline int32_t XmGetPlayingOrder(const xm::Module* module) {
  return XmGetPlayingOrder(reinterpret_cast<const XmModule*>(module));
}
inline XmResult XmPlayerStart(XmPlayer* player, xm::Module* module) {
  return XmPlayerStart(player, xm::HandleOf(module));
}

#endif

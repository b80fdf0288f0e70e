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

#endif

// The classic operations' player as the tests look into it: its engine, voices, channels and
// mixer settings under short names (the replayer and mixer tests use a context of their own:
// tests/support/test_context.h).
#ifndef TESTS_SUPPORT_DEFAULT_PLAYER_H
#define TESTS_SUPPORT_DEFAULT_PLAYER_H

#include "tests/support/default_player.h"
#include "output/player.h"

inline xm::Engine& engine = xm::DefaultPlayer()->engine;
inline xm::Voice (&voiceTable)[xm::MIXED_VOICES] = xm::DefaultPlayer()->replay.voices;
inline xm::Channel (&channelTable)[xm::MAX_CHANNELS] = xm::DefaultPlayer()->replay.channels;
inline xm::MixerSettings& mixerSettings = xm::DefaultPlayer()->replay.mixer;

#endif

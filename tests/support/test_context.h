// The replayer and mixer tests' own replay context (no player, no output layer): its voices,
// channels and mixer settings under short names. A test points its module at it.
#ifndef TESTS_SUPPORT_TEST_CONTEXT_H
#define TESTS_SUPPORT_TEST_CONTEXT_H

#include "replayer/replay_context.h"

inline xm::ReplayContext testContext{};
inline xm::Voice (&voiceTable)[xm::MIXED_VOICES] = testContext.voices;
inline xm::Channel (&channelTable)[xm::MAX_CHANNELS] = testContext.channels;
inline xm::MixerSettings& mixerSettings = testContext.mixer;

#endif

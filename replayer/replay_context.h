// What one song needs from the layers below while it plays: its channels, the voices they play
// through, the mixer's settings (the output rate among them, stored here alone) and the rules
// it plays by. A player embeds one; a test may build one on the stack. The module that plays
// points at it (Module::replay) from its start to its stop.
#ifndef REPLAYER_REPLAY_CONTEXT_H
#define REPLAYER_REPLAY_CONTEXT_H

#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/voice.h"
#include "replayer/channel.h"

namespace xm {

// Which rules a song plays by. The classic rules are the player's reference behaviour, kept
// bit for bit; the tracker rules correct it where it departs from how the format's own
// tracker plays a song (replayer/README.md). A zero-filled context plays by the classic rules.
enum PlaybackRules : uint8_t { PLAYBACK_CLASSIC = 0, PLAYBACK_TRACKER = 1 };

struct ReplayContext {
  Channel channels[MAX_CHANNELS];
  Voice voices[MIXED_VOICES];
  MixerSettings mixer;
  PlaybackRules rules;
  // Only the song's timing is wanted (a measure of its length): the voices are left as they are.
  bool timingOnly;
  // Whatever drives the context (the output layer's player); never read below that layer.
  void* owner;
};

// Whether the module plays by the tracker rules (it must be playing on a context).
inline bool TrackerRules(const Module* module) { return module->replay->rules == PLAYBACK_TRACKER; }

// The output rate and what follows from it: the length of the gain ramps and its inverse.
void SetReplayRate(ReplayContext* context, int32_t mixingRate);

// The state at a start: idle voices, and the module's play state and first channels reset
// for a start at order entry `startOrder`. The module then points at the context.
void StartReplay(ReplayContext* context, Module* module, int32_t startOrder);

// Ends the module's hold on the context; the module then plays on none.
void EndReplay(ReplayContext* context, Module* module);

}  // namespace xm

#endif

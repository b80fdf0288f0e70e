/*
 * Moves a host's requests from the atomics the owner's thread writes into the renderer's own
 * fields, then scales the float mix by the master gain with a linear fade. TakeHostControls runs
 * at a chunk's start and sets `gain`, `gainStep` and `gainFramesLeft`, which ApplyMasterGain then
 * uses up frame by frame.
 */
#include "output/host_controls.h"

namespace xm {

void TakeHostControls(HostControls* controls, MixerSettings* mixer) {
  mixer->mutedChannels = controls->mutedChannels.load(std::memory_order_relaxed);
  mixer->channelGainsSet = controls->channelGainsSet.load(std::memory_order_relaxed) != 0;
  if (mixer->channelGainsSet) {
    for (int32_t c = 0; c < MIXER_CHANNELS; ++c) {
      mixer->channelGains[c] = controls->channelGains[c].load(std::memory_order_relaxed);
    }
  }
  // Acquire pairs with the release store of the serial in XmPlayerSetGain, so the target and ramp
  // read below belong to that request; an unchanged serial leaves a running fade alone.
  const uint32_t serial = controls->gainSerial.load(std::memory_order_acquire);
  if (serial == controls->gainSerialTaken) return;
  controls->gainSerialTaken = serial;
  const float target = controls->gainTarget.load(std::memory_order_relaxed);
  const int32_t frames = controls->gainRampFrames.load(std::memory_order_relaxed);
  // While inactive, `gain` is not kept up to date (a zero-filled record holds 0), so the fade
  // starts from unity.
  if (!controls->gainActive) controls->gain = 1.0f;
  controls->gainTo = target;
  if (frames > 0 && target != controls->gain) {
    controls->gainFramesLeft = frames;
    // From 1.0 to 0.5 over 4 frames the step is -0.125.
    controls->gainStep = (target - controls->gain) / static_cast<float>(frames);
  } else {
    controls->gainFramesLeft = 0;
    controls->gain = target;
  }
  controls->gainActive = controls->gainFramesLeft > 0 || controls->gain != 1.0f;
}

void ApplyMasterGain(HostControls* controls, float* mix, int32_t frames) {
  if (!controls->gainActive) return;
  int32_t frame = 0;
  // Continuing that example, the frames are scaled by 1.0, 0.875, 0.75 and 0.625, and `gain`
  // becomes 0.5 after the fourth.
  for (; frame < frames && controls->gainFramesLeft > 0; ++frame) {
    mix[2 * frame] *= controls->gain;
    mix[2 * frame + 1] *= controls->gain;
    // The last step lands on the target exactly.
    controls->gain = --controls->gainFramesLeft > 0 ? controls->gain + controls->gainStep : controls->gainTo;
  }
  const float gain = controls->gain;
  if (gain == 1.0f) {
    controls->gainActive = false;
    return;
  }
  for (; frame < frames; ++frame) {
    mix[2 * frame] *= gain;
    mix[2 * frame + 1] *= gain;
  }
}

}  // namespace xm

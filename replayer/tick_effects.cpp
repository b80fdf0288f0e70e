/*
 * Runs every tick of a row after its first. For each played channel of the current row it clears
 * the tick's pitch and volume offsets and update flags, and steps the envelopes and fadeout. It
 * then runs the volume column's ongoing action, then the effect column's, and finally hands the
 * result to the channel's voice unless only timing is wanted. Row processing owns tick 0, and the
 * values set there (slide memories, porta target, vibrato speed) are what these steps read.
 */
#include "loader/song_lookup.h"
#include "replayer/tick_effects.h"

#include "replayer/channel.h"
#include "replayer/effect_numbers.h"
#include "replayer/effect_steps.h"
#include "replayer/envelopes.h"
#include "replayer/numeric.h"
#include "replayer/pitch.h"
#include "replayer/replay_context.h"
#include "replayer/row_processing.h"
#include "replayer/rule_steps.h"
#include "replayer/sequencer.h"
#include "replayer/voice_update.h"

namespace xm {

namespace {

// This is a floor that 1xx cannot push the period below, applied before any MOD limit.
constexpr int32_t HIGHEST_PORTA_UP_PERIOD = 56;
constexpr int32_t MAX_PANNING = 255;

// Unlike the row's step, a key-off without a volume envelope does not silence the channel here.
void StepEnvelopesOnTick(Channel* channel, const Instrument* instrument) {
  if ((instrument->volumeType & ENVELOPE_ON) && !channel->volEnvDone) {
    StepEnvelope(channel, VolumeEnvelopeOf(channel, instrument));
  }
  if ((instrument->panningType & ENVELOPE_ON) && !channel->panEnvDone) {
    StepEnvelope(channel, PanningEnvelopeOf(channel, instrument));
  }
}

void VolumeColumnOnTick(const Module* module, Channel* channel, uint8_t volume) {
  uint8_t y = volume & 0x0F;
  // Only the ongoing actions run here; set-volume, the fine slides, set-panning and vibrato speed
  // act on the first tick only.
  switch (volume >> 4) {
    case 0x6:
      LowerVolume(channel, y);
      break;
    case 0x7:
      RaiseVolume(channel, y);
      break;
    case 0xB:
      channel->vibratoDepth = y;
      Vibrato(module, channel);
      // Bx sets the depth and vibrates at the speed the channel already holds.
      AdvanceVibratoPhase(channel);
      break;
    case 0xD:
      SlidePanningFreely(channel, -y);
      break;
    case 0xE:
      SlidePanningFreely(channel, y);
      break;
    case 0xF:
      ApplyTonePortamento(channel);
      break;
    default:
      break;
  }
}

// Shared by 5xy, 6xy and Axy; an up-slide wins over a down-slide.
void VolumeSlide(Channel* channel) {
  uint8_t up = channel->volumeSlideMemory >> 4;
  uint8_t down = channel->volumeSlideMemory & 0x0F;
  // Memory 0x32 raises the volume by 3 and ignores the 2.
  if (up != 0) {
    RaiseVolume(channel, up);
  } else {
    LowerVolume(channel, down);
  }
}

void Arpeggio(const Module* module, Channel* channel, const Sample* sample, uint8_t param) {
  if (param == 0) return;
  int32_t semitones = 0;
  // Ticks cycle through base, x and y: with 0x47, tick 4 adds 4 semitones and tick 5 adds 7.
  switch (module->tick % 3) {
    case 1:
      semitones = param >> 4;
      break;
    case 2:
      semitones = param & 0x0F;
      break;
    default:
      break;
  }
  if (module->songFlags & 1) {
    // Linear periods use 64 per semitone, and the offset lasts only this tick because
    // ProcessChannelTick clears it.
    channel->periodDelta = 64 * semitones;
  } else {
    channel->periodDelta = NoteToAmigaPeriod(channel->realNote + semitones, sample->finetune) -
                           NoteToAmigaPeriod(channel->realNote, sample->finetune);
  }
  channel->updateFlags |= CH_PITCH;
}

void PortamentoUp(const Module* module, Channel* channel) {
  int32_t period = SaturatingAdd(channel->period, -4 * channel->portaUpMemory);
  // Each tick lowers the period by 4 per unit, so memory 3 takes 12 off.
  channel->period = period < HIGHEST_PORTA_UP_PERIOD ? HIGHEST_PORTA_UP_PERIOD : period;
  KeepModPeriodInRange(module, channel);
  channel->periodDelta = 0;
  channel->updateFlags |= CH_PITCH;
}

void PortamentoDown(const Module* module, Channel* channel) {
  channel->period = SaturatingAdd(channel->period, 4 * channel->portaDownMemory);
  KeepModPeriodInRange(module, channel);
  channel->periodDelta = 0;
  channel->updateFlags |= CH_PITCH;
}

void GlobalVolumeSlide(Module* module) {
  uint8_t up = module->globalVolumeSlideMemory >> 4;
  uint8_t down = module->globalVolumeSlideMemory & 0x0F;
  // Up wins over down, and the result stays within 0..MAX_VOLUME.
  if (up != 0) {
    module->globalVolume += up;
    if (module->globalVolume > MAX_VOLUME) module->globalVolume = MAX_VOLUME;
  } else if (down != 0) {
    module->globalVolume -= down;
    if (module->globalVolume < 0) module->globalVolume = 0;
  }
}

void PanningSlide(Channel* channel) {
  uint8_t right = channel->panningSlideMemory >> 4;
  uint8_t left = channel->panningSlideMemory & 0x0F;
  if (right != 0) {
    // Right wins over left, and panning stays within 0..255.
    channel->panning = SaturatingAdd(channel->panning, right);
    if (channel->panning > MAX_PANNING) channel->panning = MAX_PANNING;
  } else if (left != 0) {
    channel->panning = SaturatingAdd(channel->panning, -left);
    if (channel->panning < 0) channel->panning = 0;
  }
  // The pan flag is set even when the memory is zero and nothing moved.
  channel->updateFlags |= CH_PAN;
}

int32_t RetriggerVolume(uint8_t mode, int32_t volume) {
  switch (mode) {
    case 1: return volume - 1;
    case 2: return volume - 2;
    case 3: return volume - 4;
    case 4: return volume - 8;
    case 5: return volume - 16;
    // Volume 40 gives 26 here; the caller clamps every mode's result to 0..MAX_VOLUME.
    case 6: return 2 * volume / 3;
    case 7: return volume / 2;
    case 9: return volume + 1;
    case 10: return volume + 2;
    case 11: return volume + 4;
    case 12: return volume + 8;
    case 13: return volume + 16;
    case 14: return 3 * volume / 2;
    case 15: return 2 * volume;
    default: return volume;  // 0 and 8
  }
}

void MultiRetrigger(const Module* module, Channel* channel) {
  // The note retriggers on every tick divisible by the interval: interval 3 at speed 6 gives tick
  // 3, and interval 0 never retriggers.
  if (channel->retrigInterval == 0 || module->tick % channel->retrigInterval != 0) return;
  if (channel->retrigVolumeMode != 0) {
    int32_t volume = RetriggerVolume(channel->retrigVolumeMode, channel->volume);
    channel->volume = volume < 0 ? 0 : (volume > MAX_VOLUME ? MAX_VOLUME : volume);
    channel->updateFlags |= CH_VOLUME;
  }
  // Any mode but 0 changes the volume first, and the note restarts either way.
  channel->updateFlags |= CH_TRIGGER;
}

void NoteDelayOnTick(const Module* module, Channel* channel, const NoteCell& cell, const Sample* sample, uint8_t y) {
  // On every tick except y the flags are cleared, so the voice keeps what it had.
  if (module->tick != y) {
    channel->updateFlags &= ~(CH_PITCH | CH_VOLUME | CH_PAN | CH_TRIGGER);
    return;
  }
  // On tick y the note starts as a fresh instrument at its note period, with the cell's volume
  // column applied.
  ResetChannelForNewInstrument(module, channel, sample);
  channel->period = channel->notePeriod;
  channel->updateFlags |= CH_PITCH;
  if (cell.volume != 0) ApplyVolumeColumn(module, channel, cell.volume);
  channel->updateFlags |= CH_TRIGGER;
}

void ExtendedEffectOnTick(const Module* module, Channel* channel, const NoteCell& cell, const Sample* sample) {
  uint8_t y = cell.param & 0x0F;
  switch (cell.param >> 4) {
    case EX_RETRIGGER:
      // E9y retriggers on each multiple of y, and E90 does nothing.
      if (y != 0 && module->tick % y == 0) channel->updateFlags |= CH_PITCH | CH_VOLUME | CH_TRIGGER;
      break;
    case EX_NOTE_CUT:
      // EC0 never matches, because these ticks start at 1.
      if (module->tick == y) {
        channel->volume = 0;
        channel->updateFlags |= CH_VOLUME;
      }
      break;
    case EX_NOTE_DELAY:
      // By the tracker rules ED0 already played on the row.
      if (y != 0 || !TrackerRules(module)) NoteDelayOnTick(module, channel, cell, sample, y);
      break;
    default:
      break;
  }
}

void EffectOnTick(Module* module, Channel* channel, const NoteCell& cell, const Sample* sample) {
  switch (cell.effect) {
    case FX_ARPEGGIO:
      Arpeggio(module, channel, sample, cell.param);
      break;
    case FX_PORTA_UP:
      PortamentoUp(module, channel);
      break;
    case FX_PORTA_DOWN:
      PortamentoDown(module, channel);
      break;
    case FX_TONE_PORTA:
      // This clears any vibrato offset that the volume column's Bx set earlier this tick.
      channel->periodDelta = 0;
      ApplyTonePortamento(channel);
      break;
    case FX_VIBRATO:
      Vibrato(module, channel);
      AdvanceVibratoPhase(channel);
      break;
    case FX_TONE_PORTA_VOLUME_SLIDE:
      channel->periodDelta = 0;
      ApplyTonePortamento(channel);
      VolumeSlide(channel);
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      Vibrato(module, channel);
      AdvanceVibratoPhase(channel);
      VolumeSlide(channel);
      break;
    case FX_TREMOLO:
      Tremolo(module, channel);
      break;
    case FX_VOLUME_SLIDE:
      VolumeSlide(channel);
      break;
    case FX_EXTENDED:
      ExtendedEffectOnTick(module, channel, cell, sample);
      break;
    case FX_GLOBAL_VOLUME_SLIDE:
      GlobalVolumeSlide(module);
      break;
    case FX_PANNING_SLIDE:
      PanningSlide(channel);
      break;
    case FX_MULTI_RETRIGGER:
      MultiRetrigger(module, channel);
      break;
    case FX_TREMOR:
      Tremor(module, channel);
      break;
    default:
      break;
  }
}

void ProcessChannelTick(Module* module, Channel* channel, const NoteCell& cell) {
  InstrumentAndSample found = CurrentInstrumentAndSample(channel, module);
  channel->volumeDelta = 0;
  channel->periodDelta = 0;
  channel->updateFlags = 0;
  // The tracker's Kxx keys off on tick xx, and without a volume envelope the volume output drops
  // to 0 at once.
  if (cell.effect == FX_KEY_OFF && TrackerRules(module) && module->tick == cell.param) {
    channel->keyOff = 1;
    if (!(found.instrument->volumeType & ENVELOPE_ON)) channel->volEnvOut = 0;
    channel->updateFlags |= CH_VOLUME;
  }
  StepEnvelopesOnTick(channel, found.instrument);
  StepFadeout(channel, found.instrument);
  // The volume column runs before the effect, so the effect acts last on shared fields.
  VolumeColumnOnTick(module, channel, cell.volume);
  EffectOnTick(module, channel, cell, found.sample);
  TremorLatch(module, channel);
  // A timing-only pass stops before the voices.
  if (module->replay->timingOnly) return;
  ApplyAutoVibrato(channel, found.instrument);
  UpdateVoice(channel, found.sample, module);
}

}  // namespace

void ProcessTickEffects(Module* module) {
  const NoteCell* cells = RowCells(module, module->order, module->row);
  // When there are no cells for the position, nothing happens this tick.
  if (cells == nullptr) return;
  Channel* channels = ChannelsOf(module);
  int32_t count = PlayedChannelCount(module);
  // Channels are visited in order, each with its own cell of the row.
  for (int32_t c = 0; c < count; ++c) ProcessChannelTick(module, &channels[c], cells[c]);
}

}  // namespace xm

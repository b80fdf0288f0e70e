#include "loader/song_lookup.h"
#include "replayer/row_processing.h"

#include "replayer/effect_numbers.h"
#include "replayer/effect_steps.h"
#include "replayer/envelopes.h"
#include "replayer/numeric.h"
#include "replayer/pitch.h"
#include "replayer/replay_context.h"
#include "replayer/rule_steps.h"
#include "replayer/sequencer.h"
#include "replayer/voice_update.h"

namespace xm {

namespace {

constexpr int32_t HIGHEST_BREAK_ROW = 63;
constexpr uint8_t HIGHEST_NOTE = 96;
constexpr int32_t FIRST_TEMPO = 32;
constexpr int32_t SAMPLE_OFFSET_UNIT = 256;

struct RowState {
  Module* module;
  bool positionJumpSeen;
  int32_t delayedRows;  // tracker rules: the row's EEy count, -1 for none
};

// What the channel sounded like before the row, for a delayed note.
struct BeforeRow {
  int32_t period;
  int32_t volume;
  int32_t panning;
};

uint8_t CellNote(const NoteCell& cell) {
  return (cell.note <= HIGHEST_NOTE || cell.note == KEY_OFF_NOTE) ? cell.note : 0;
}

void ReadNote(const Module* module, Channel* channel, uint8_t note, const Sample* sample, int32_t finetune,
              bool tonePortaRow) {
  channel->realNote = static_cast<uint8_t>(note - 1 + sample->relativeNote);
  if (module->songFlags & 1) {
    channel->notePeriod = LinearNotePeriod(channel->realNote, finetune);
  } else {
    channel->notePeriod = NoteToAmigaPeriod(channel->realNote, finetune);
  }
  if (!tonePortaRow) channel->period = channel->notePeriod;
  channel->updateFlags = CH_TRIGGER;
}

// The finetune a note is tuned with: the sample's own, or by the tracker rules that of an E5y
// in the same cell, (y - 8) x 16.
int32_t NoteFinetune(const Module* module, const NoteCell& cell, const Sample* sample) {
  if (TrackerRules(module) && cell.effect == FX_EXTENDED && (cell.param >> 4) == EX_SET_FINETUNE) {
    return ((cell.param & 0x0F) - 8) * 16;
  }
  return sample->finetune;
}

// A MOD's vibrato leaves the first tick of each row at the note's own pitch.
void FirstTickVibrato(const Module* module, Channel* channel) {
  if (module->fileFormat != FILE_FORMAT_MOD) Vibrato(module, channel);
}

void StepEnvelopesOnRow(Channel* channel, const Instrument* instrument) {
  if (instrument->volumeType & ENVELOPE_ON) {
    if (!channel->volEnvDone) StepEnvelope(channel, VolumeEnvelopeOf(channel, instrument));
  } else if (channel->keyOff) {
    channel->volEnvOut = 0;
  }
  if ((instrument->panningType & ENVELOPE_ON) && !channel->panEnvDone) {
    StepEnvelope(channel, PanningEnvelopeOf(channel, instrument));
  }
}

void PositionJump(RowState* state, uint8_t param) {
  Module* module = state->module;
  module->nextOrder = param >= module->songLength ? 0 : param;
  module->nextRow = 0;
  state->positionJumpSeen = true;
}

void PatternBreak(RowState* state, uint8_t x, uint8_t y) {
  Module* module = state->module;
  int32_t row = 10 * x + y;
  module->nextRow = row > HIGHEST_BREAK_ROW ? 0 : row;
  if (!state->positionJumpSeen) module->nextOrder = module->order + 1;
  if (module->nextOrder >= module->songLength) module->nextOrder = 0;
}

void PatternLoop(Module* module, Channel* channel, uint8_t y) {
  if (y == 0) {
    channel->patternLoopRow = module->row;
    return;
  }
  channel->patternLoopCount = channel->patternLoopCount == 0 ? y : channel->patternLoopCount - 1;
  if (channel->patternLoopCount != 0) module->nextRow = channel->patternLoopRow;
}

void SpeedOrTempo(Module* module, uint8_t param) {
  if (param < FIRST_TEMPO) {
    module->speed = param;
  } else {
    SetTempo(module, param);
  }
}

void SampleOffset(const Module* module, Channel* channel, const Sample* sample, uint8_t param) {
  if (param != 0) channel->sampleOffsetMemory = param;
  uint32_t offset = static_cast<uint32_t>(channel->sampleOffsetMemory * SAMPLE_OFFSET_UNIT);
  if (TrackerRules(module)) {
    // Only the note of this row starts at the offset; one at or past the end stays silent
    // (the voice update), and a row without a note keeps nothing for a later one.
    if (channel->updateFlags & CH_TRIGGER) channel->voice->startOffset = offset;
    return;
  }
  uint64_t loopEnd = uint64_t{sample->loopStart} + sample->loopLength;
  if (offset < loopEnd) {
    channel->voice->startOffset = offset;
  } else {
    // Past the loop end the new note is not started; the playing voice goes back to its start.
    channel->updateFlags &= ~CH_TRIGGER;
    channel->updateFlags |= CH_REWIND;
  }
}

void NoteDelayHold(Channel* channel, const BeforeRow& before) {
  channel->updateFlags &= ~(CH_PITCH | CH_VOLUME | CH_PAN | CH_TRIGGER);
  channel->period = before.period;
  channel->volume = before.volume;
  channel->panning = before.panning;
}

void ExtendedEffect(RowState* state, Channel* channel, Sample* sample, uint8_t x, uint8_t y, const BeforeRow& before) {
  Module* module = state->module;
  switch (x) {
    case EX_FINE_PORTA_UP:
      if (y != 0) channel->finePortaUpMemory = y;
      channel->period = SaturatingAdd(channel->period, -4 * channel->finePortaUpMemory);
      KeepModPeriodInRange(module, channel);
      break;
    case EX_FINE_PORTA_DOWN:
      if (y != 0) channel->finePortaDownMemory = y;
      channel->period = SaturatingAdd(channel->period, 4 * channel->finePortaDownMemory);
      KeepModPeriodInRange(module, channel);
      break;
    case EX_VIBRATO_CONTROL:
      channel->waveControl = static_cast<uint8_t>((channel->waveControl & 0xF0) | y);
      break;
    case EX_SET_FINETUNE:
      // Tracker rules: the row's note took the finetune (ProcessChannelRow); the sample keeps its own.
      if (TrackerRules(module)) break;
      // The shared stand-in for missing samples must stay all-zero.
      if (sample != &emptySample) sample->finetune = static_cast<int8_t>(y);
      break;
    case EX_PATTERN_LOOP:
      PatternLoop(module, channel, y);
      break;
    case EX_TREMOLO_CONTROL:
      channel->waveControl = static_cast<uint8_t>((channel->waveControl & 0x0F) | (y << 4));
      break;
    case EX_SET_PANNING:
      channel->panning = 16 * y;
      channel->updateFlags |= CH_PAN;
      break;
    case EX_FINE_VOLUME_UP:
      if (y != 0 || !KeepsSlideMemory(module)) channel->fineVolumeSlideMemory = y;
      RaiseVolume(channel, channel->fineVolumeSlideMemory);
      break;
    case EX_FINE_VOLUME_DOWN:
      if (y != 0 || !KeepsSlideMemory(module)) channel->fineVolumeSlideMemory = y;
      LowerVolume(channel, channel->fineVolumeSlideMemory);
      break;
    case EX_NOTE_DELAY:
      // The tracker plays an ED0 note at once, as if there were no delay.
      if (y != 0 || !TrackerRules(module)) NoteDelayHold(channel, before);
      break;
    case EX_NOTE_CUT:
      // The tracker cuts at once on EC0; the classic rules wait for a tick 0 that never comes.
      if (y == 0 && TrackerRules(module)) {
        channel->volume = 0;
        channel->updateFlags |= CH_VOLUME;
      }
      break;
    case EX_PATTERN_DELAY:
      module->patternDelayTicks = y * module->speed;
      if (TrackerRules(module)) state->delayedRows = y;
      break;
    default:  // E0y, E3y, E9y, EFy: nothing on the first tick
      break;
  }
}

void ExtraFinePortamento(Channel* channel, uint8_t x, uint8_t y) {
  if (x == XF_UP) {
    if (y != 0) channel->extraFinePortaUpMemory = y;
    channel->period = SaturatingAdd(channel->period, -channel->extraFinePortaUpMemory);
  } else if (x == XF_DOWN) {
    if (y != 0) channel->extraFinePortaDownMemory = y;
    channel->period = SaturatingAdd(channel->period, channel->extraFinePortaDownMemory);
  }
}

void FirstTickEffect(RowState* state, Channel* channel, const NoteCell& cell, const InstrumentAndSample& found,
                     const BeforeRow& before) {
  Module* module = state->module;
  uint8_t param = cell.param;
  uint8_t x = param >> 4;
  uint8_t y = param & 0x0F;
  switch (cell.effect) {
    case FX_PORTA_UP:
      if (param != 0 || !KeepsSlideMemory(module)) channel->portaUpMemory = param;
      break;
    case FX_PORTA_DOWN:
      if (param != 0 || !KeepsSlideMemory(module)) channel->portaDownMemory = param;
      break;
    case FX_TONE_PORTA:
      if (param != 0) channel->portaSpeed = param;
      channel->portaTarget = channel->notePeriod;
      channel->updateFlags &= ~(CH_PITCH | CH_TRIGGER);
      break;
    case FX_VIBRATO:
      if (x != 0) channel->vibratoSpeed = x;
      if (y != 0) channel->vibratoDepth = y;
      FirstTickVibrato(module, channel);
      break;
    case FX_TONE_PORTA_VOLUME_SLIDE:
      channel->portaTarget = channel->notePeriod;
      if (param != 0 || !KeepsSlideMemory(module)) channel->volumeSlideMemory = param;
      channel->updateFlags &= ~(CH_PITCH | CH_TRIGGER);
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      if (param != 0 || !KeepsSlideMemory(module)) channel->volumeSlideMemory = param;
      FirstTickVibrato(module, channel);
      break;
    case FX_TREMOLO:
      if (x != 0) channel->tremoloSpeed = x;
      if (y != 0) channel->tremoloDepth = y;
      break;
    case FX_SET_PANNING:
      channel->panning = param;
      channel->updateFlags |= CH_PAN;
      break;
    case FX_SAMPLE_OFFSET:
      SampleOffset(module, channel, found.sample, param);
      break;
    case FX_VOLUME_SLIDE:
      if (param != 0 || !KeepsSlideMemory(module)) channel->volumeSlideMemory = param;
      break;
    case FX_POSITION_JUMP:
      PositionJump(state, param);
      break;
    case FX_SET_VOLUME:
      // No upper limit by the classic rules; the tracker's limit is the full volume.
      channel->volume = (param > MAX_VOLUME && TrackerRules(module)) ? MAX_VOLUME : param;
      channel->updateFlags |= CH_VOLUME;
      break;
    case FX_PATTERN_BREAK:
      PatternBreak(state, x, y);
      break;
    case FX_EXTENDED:
      ExtendedEffect(state, channel, found.sample, x, y, before);
      break;
    case FX_SPEED_TEMPO:
      SpeedOrTempo(module, param);
      break;
    case FX_SET_GLOBAL_VOLUME:
      module->globalVolume = param > MAX_VOLUME ? MAX_VOLUME : param;
      channel->updateFlags |= CH_VOLUME;
      break;
    case FX_GLOBAL_VOLUME_SLIDE:
      if (param != 0) module->globalVolumeSlideMemory = param;
      break;
    case FX_ENVELOPE_POSITION:
      SetVolumeEnvelopePosition(channel, found.instrument, param);
      break;
    case FX_PANNING_SLIDE:
      if (param != 0) {
        channel->panningSlideMemory = param;
        channel->updateFlags |= CH_PAN;
      }
      break;
    case FX_MULTI_RETRIGGER:
      if (param != 0) {
        channel->retrigVolumeMode = x;
        channel->retrigInterval = y;
      }
      break;
    case FX_TREMOR:
      if (param != 0) {
        channel->tremorOn = static_cast<uint8_t>(x + 1);
        channel->tremorOff = static_cast<uint8_t>(y + 1);
      }
      // The tracker's tremor keeps its state through the row's first tick.
      if (!TrackerRules(module)) ApplyTremor(channel);
      break;
    case FX_EXTRA_FINE_PORTA:
      ExtraFinePortamento(channel, x, y);
      break;
    default:  // arpeggio and K act elsewhere; the letters without an effect do nothing
      break;
  }
}

void ProcessChannelRow(RowState* state, Channel* channel, const NoteCell& cell) {
  Module* module = state->module;
  uint8_t note = CellNote(cell);
  bool hasNote = note != 0 && note != KEY_OFF_NOTE;
  bool tonePortaRow = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLUME_SLIDE;
  // Tracker rules: the volume column's tone portamento glides like effect 3.
  if (TrackerRules(module) && cell.volume >= VOLUME_TONE_PORTA) tonePortaRow = true;

  if (cell.instrument != 0 && !tonePortaRow) channel->instrumentIndex = static_cast<uint8_t>(cell.instrument - 1);
  if (hasNote && !tonePortaRow) channel->note = static_cast<uint8_t>(note - 1);
  InstrumentAndSample found = CurrentInstrumentAndSample(channel, module);
  BeforeRow before = {channel->period, channel->volume, channel->panning};

  if (TrackerRules(module)) {
    // The tracker's tremolo only colours the voice: a row that goes on with it holds the last
    // offset on its first tick, any other row plays the volume itself.
    if (!(channel->lastEffect == FX_TREMOLO && cell.effect == FX_TREMOLO)) channel->volumeDelta = 0;
  } else {
    // The tremolo's last offset stays in the volume once the tremolo ends.
    if (channel->lastEffect == FX_TREMOLO && cell.effect != FX_TREMOLO) channel->volume += channel->volumeDelta;
    channel->volumeDelta = 0;
  }
  channel->lastEffect = cell.effect;
  channel->updateFlags = 0;

  if (hasNote) ReadNote(module, channel, note, found.sample, NoteFinetune(module, cell, found.sample), tonePortaRow);
  channel->periodDelta = 0;
  channel->updateFlags |= CH_PITCH | CH_VOLUME;
  if (cell.instrument != 0) {
    ResetChannelForNewInstrument(module, channel, found.sample);
    // A MOD's tone portamento keeps the playing sample but takes the volume of the one it names.
    if (tonePortaRow && module->fileFormat == FILE_FORMAT_MOD) {
      channel->volume = SampleOfNote(InstrumentOfIndex(module, cell.instrument - 1), channel->note)->volume;
    }
  }
  if (cell.volume != 0) ApplyVolumeColumn(module, channel, cell.volume);
  // The tracker's Kxx keys off on its tick xx (ProcessTickEffects), only K00 on the row.
  const bool keyOffEffect = cell.effect == FX_KEY_OFF && (cell.param == 0 || !TrackerRules(module));
  if (note == KEY_OFF_NOTE || keyOffEffect) channel->keyOff = 1;

  StepEnvelopesOnRow(channel, found.instrument);
  StepFadeout(channel, found.instrument);
  FirstTickEffect(state, channel, cell, found, before);
  TremorLatch(module, channel);

  if (module->replay->timingOnly) return;
  ApplyAutoVibrato(channel, found.instrument);
  UpdateVoice(channel, found.sample, module);
}

}  // namespace

void ProcessRow(Module* module) {
  module->nextRow = -1;
  module->nextOrder = -1;
  const NoteCell* cells = RowCells(module, module->order, module->row);
  if (cells == nullptr) return;
  RowState state = {module, false, -1};
  Channel* channels = ChannelsOf(module);
  int32_t count = PlayedChannelCount(module);
  for (int32_t c = 0; c < count; ++c) ProcessChannelRow(&state, &channels[c], cells[c]);
  // Tracker rules: the row is repeated at the speed it ends with, whichever channel set it.
  if (state.delayedRows >= 0) module->patternDelayTicks = state.delayedRows * module->speed;
}

void ApplyVolumeColumn(const Module* module, Channel* channel, uint8_t volume) {
  uint8_t y = volume & 0x0F;
  const bool tracker = TrackerRules(module);
  // The tracker's slides act on the later ticks only.
  if (tracker && (volume >> 4 == 0x6 || volume >> 4 == 0x7 || volume >> 4 == 0xD || volume >> 4 == 0xE)) return;
  switch (volume >> 4) {
    case 0x1: case 0x2: case 0x3: case 0x4:
      channel->volume = volume - 0x10;
      channel->updateFlags |= CH_VOLUME;
      if (tracker) channel->tremorMuted = 0;
      break;
    case 0x5:
      if (volume == 0x50) {
        channel->volume = MAX_VOLUME;
        channel->updateFlags |= CH_VOLUME;
        if (tracker) channel->tremorMuted = 0;
      }
      break;
    case 0x6: case 0x8:
      LowerVolume(channel, y);
      break;
    case 0x7: case 0x9:
      RaiseVolume(channel, y);
      break;
    case 0xA:
      channel->vibratoSpeed = y;
      break;
    case 0xB:
      channel->vibratoDepth = y;
      break;
    case 0xC:
      channel->panning = 16 * y;
      channel->updateFlags |= CH_PAN;
      break;
    case 0xD:
      SlidePanningFreely(channel, -y);
      break;
    case 0xE:
      SlidePanningFreely(channel, y);
      break;
    case 0xF:
      if (y != 0) channel->portaSpeed = static_cast<uint8_t>(16 * y);
      channel->portaTarget = channel->notePeriod;
      channel->updateFlags &= ~CH_TRIGGER;
      // By the tracker rules the pitch stays until the later ticks glide it.
      if (tracker) channel->updateFlags &= ~CH_PITCH;
      break;
    default:  // 0x01..0x0F: nothing
      break;
  }
}

}  // namespace xm

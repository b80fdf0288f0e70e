// The wave device over ALSA: a writer thread hands the looped ring to ALSA in order, and
// the position is the count of frames ALSA has really played.
//
// ALSA has no looped buffer of the caller's own, so the ring is streamed: the writer
// keeps ALSA's buffer (about 400 ms) filled from the ring, wrapping at its end, until a
// reset. It wakes when half of that buffer is free, or after WRITER_WAKE_MS at the latest,
// and writes half a buffer at a time: a few wake-ups a second, each with a few calls into
// the sound server's client library, which is where the processor time of a playing
// device goes.
// Played frames = frames handed over - snd_pcm_delay, measured at each wake-up. Between
// two wake-ups the position runs on by the clock from the last measure, never past the
// frames handed over and never more than POSITION_RUN_ON_NS past the measure, so it moves
// on at every read, as a device with its own play pointer does; it never goes backwards.
// Some devices (the null and file plugins) take every frame at once and report no delay;
// for them a clock of our own paces the writer and stands for the played count.
//
// Only the writer thread calls ALSA while the ring plays; the engine's threads read the
// last measure through a sequence lock. ALSA's own error messages are silenced: the
// program prints nothing after its panel.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/system.h"
#include "platform/wave_out.h"

namespace xm {

struct AlsaDevice {
  snd_pcm_t* pcm;
  uint32_t rate;
  uint64_t bufferFrames;
  const uint8_t* ring;
  uint32_t ringFrames;
  pthread_t writer;
  bool writerRunning;
  int wakeFd;  // an eventfd: a stop wakes the writer at once
  std::atomic<bool> stopWriter;
  // The writer's last measure, odd sequence while it is being written.
  std::atomic<uint32_t> measureSequence;
  std::atomic<uint64_t> measuredPlayed;  // frames played at the measure
  std::atomic<uint64_t> measuredNs;      // when
  std::atomic<uint64_t> measuredHanded;  // frames handed over by then: the position stays below
  std::atomic<bool> measuredRunning;     // the device was playing: the position runs on
  std::atomic<uint64_t> framesShown;     // the highest position reported: it never goes backwards
};

namespace {

constexpr uint32_t ERROR_GENERAL = WAVE_ERROR_GENERAL;
constexpr uint32_t ERROR_NO_DEVICE = WAVE_ERROR_NO_DEVICE;
constexpr uint32_t ERROR_INVALID_HANDLE = WAVE_ERROR_INVALID_HANDLE;
constexpr uint32_t ERROR_BAD_FORMAT = WAVE_ERROR_BAD_FORMAT;
constexpr uint32_t ERROR_STILL_PLAYING = WAVE_ERROR_STILL_PLAYING;

constexpr unsigned LATENCY_US = 400000;
constexpr int WRITER_POLL_MS = 10;   // the pace of a device without its own (and of retries)
constexpr int WRITER_WAKE_MS = 200;  // the longest a playing device goes unmeasured
constexpr uint64_t POSITION_RUN_ON_NS = 250000000;
constexpr uint32_t BYTES_PER_FRAME = 4;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Sleeps up to `milliseconds`, or until a stop wakes the writer.
void SleepWriter(AlsaDevice* device, int milliseconds) {
  pollfd wake{device->wakeFd, POLLIN, 0};
  poll(&wake, 1, milliseconds);
}

void DrainWake(AlsaDevice* device) {
  uint64_t count;
  while (read(device->wakeFd, &count, sizeof(count)) > 0) {
  }
}

// 16-bit stereo at `rate` (resampled by ALSA where the device wants another), a buffer of
// about LATENCY_US in two periods: a sound server then asks for frames only twice a buffer.
bool SetHardwareParameters(snd_pcm_t* pcm, unsigned rate) {
  snd_pcm_hw_params_t* hardware;
  snd_pcm_hw_params_alloca(&hardware);
  unsigned bufferUs = LATENCY_US;
  unsigned periodUs = LATENCY_US / 2;
  return snd_pcm_hw_params_any(pcm, hardware) >= 0 && snd_pcm_hw_params_set_rate_resample(pcm, hardware, 1) >= 0 &&
         snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
         snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_S16_LE) >= 0 &&
         snd_pcm_hw_params_set_channels(pcm, hardware, 2) >= 0 &&
         snd_pcm_hw_params_set_rate(pcm, hardware, rate, 0) >= 0 &&
         snd_pcm_hw_params_set_buffer_time_near(pcm, hardware, &bufferUs, nullptr) >= 0 &&
         snd_pcm_hw_params_set_period_time_near(pcm, hardware, &periodUs, nullptr) >= 0 &&
         snd_pcm_hw_params(pcm, hardware) >= 0;
}

AlsaDevice* Of(void* device) { return static_cast<AlsaDevice*>(device); }

// What the writer knows about the stream since the ring was started.
struct WriterState {
  uint64_t framesHanded;
  uint32_t ringFrame;    // next ring frame to hand over
  uint64_t startNs;      // when the device was started
  bool started;
  bool paced;            // the device has held frames back: its delay is to be trusted
  uint64_t framesPlayed;
};

uint64_t ClockFrames(const AlsaDevice* device, const WriterState& state) {
  return (MonotonicNs() - state.startNs) * device->rate / 1000000000u;
}

// Hands over up to `frames` ring frames, wrapping at the ring's end. False after an error
// that needed a recovery.
bool HandOver(AlsaDevice* device, WriterState& state, uint64_t frames) {
  while (frames > 0) {
    uint64_t piece = device->ringFrames - state.ringFrame;
    if (piece > frames) piece = frames;
    snd_pcm_sframes_t written = snd_pcm_writei(
        device->pcm, device->ring + static_cast<size_t>(state.ringFrame) * BYTES_PER_FRAME,
        static_cast<snd_pcm_uframes_t>(piece));
    if (written == -EAGAIN) return true;
    if (written < 0) {
      snd_pcm_recover(device->pcm, static_cast<int>(written), 1);
      return false;
    }
    state.framesHanded += static_cast<uint64_t>(written);
    state.ringFrame = static_cast<uint32_t>((state.ringFrame + static_cast<uint64_t>(written)) % device->ringFrames);
    frames -= static_cast<uint64_t>(written);
    if (static_cast<uint64_t>(written) < piece) return true;
  }
  return true;
}

void PublishMeasure(AlsaDevice* device, uint64_t played, uint64_t handed, bool running) {
  device->measureSequence.fetch_add(1);
  device->measuredPlayed.store(played);
  device->measuredNs.store(MonotonicNs());
  device->measuredHanded.store(handed);
  device->measuredRunning.store(running);
  device->measureSequence.fetch_add(1);
}

void ClearMeasure(AlsaDevice* device) {
  PublishMeasure(device, 0, 0, false);
  device->framesShown.store(0);
}

// The position now: the last measure, run on by the clock while the device plays.
uint64_t PositionNow(AlsaDevice* device) {
  uint64_t played, at, handed;
  bool running;
  uint32_t before, after;
  do {
    before = device->measureSequence.load();
    played = device->measuredPlayed.load();
    at = device->measuredNs.load();
    handed = device->measuredHanded.load();
    running = device->measuredRunning.load();
    after = device->measureSequence.load();
  } while (before != after || (before & 1) != 0);
  uint64_t frames = played;
  if (running) {
    uint64_t now = MonotonicNs();
    uint64_t elapsed = now > at ? now - at : 0;
    if (elapsed > POSITION_RUN_ON_NS) elapsed = POSITION_RUN_ON_NS;
    frames += elapsed * device->rate / 1000000000u;
    if (frames > handed) frames = handed;
  }
  uint64_t shown = device->framesShown.load();
  while (frames > shown && !device->framesShown.compare_exchange_weak(shown, frames)) {
  }
  return frames > shown ? frames : shown;
}

void UpdatePlayed(AlsaDevice* device, WriterState& state) {
  if (!state.started) return;
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(device->pcm, &delay) < 0) {
    PublishMeasure(device, state.framesPlayed, state.framesHanded, false);  // stands still
    return;
  }
  if (delay > 0) state.paced = true;
  uint64_t reached;
  if (state.paced) {
    uint64_t held = static_cast<uint64_t>(delay > 0 ? delay : 0);
    reached = held < state.framesHanded ? state.framesHanded - held : 0;
  } else {
    uint64_t clock = ClockFrames(device, state);
    reached = clock < state.framesHanded ? clock : state.framesHanded;
  }
  if (reached > state.framesPlayed) state.framesPlayed = reached;
  // A paced device plays on between measures; our own clock is measured at every read.
  PublishMeasure(device, state.framesPlayed, state.framesHanded,
                 state.paced && snd_pcm_state(device->pcm) == SND_PCM_STATE_RUNNING);
}

// Waits until half of ALSA's buffer is free, WRITER_WAKE_MS at most, or a stop.
void WaitForRoom(AlsaDevice* device) {
  constexpr int MAX_DESCRIPTORS = 8;
  pollfd descriptors[MAX_DESCRIPTORS + 1];
  int count = snd_pcm_poll_descriptors(device->pcm, descriptors, MAX_DESCRIPTORS);
  if (count <= 0) {
    SleepWriter(device, WRITER_POLL_MS);
    return;
  }
  descriptors[count] = pollfd{device->wakeFd, POLLIN, 0};
  if (poll(descriptors, static_cast<nfds_t>(count) + 1, WRITER_WAKE_MS) > 0) {
    // Lets the plugin take note of the wake-up (the sound server's plugin clears its own).
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(device->pcm, descriptors, static_cast<unsigned>(count), &events);
  }
}

void* WriterThread(void* argument) {
  auto* device = static_cast<AlsaDevice*>(argument);
  WriterState state{};
  while (!device->stopWriter.load()) {
    snd_pcm_sframes_t available = snd_pcm_avail_update(device->pcm);
    if (available < 0) {
      // An underrun or a suspend: recover, and the next pass fills and starts again.
      PublishMeasure(device, state.framesPlayed, state.framesHanded, false);
      if (snd_pcm_recover(device->pcm, static_cast<int>(available), 1) < 0) SleepWriter(device, WRITER_POLL_MS);
      continue;
    }
    uint64_t allowed = static_cast<uint64_t>(available);
    if (state.started && !state.paced) {
      // A device that never holds frames back gets one buffer ahead of our clock.
      uint64_t limit = ClockFrames(device, state) + device->bufferFrames;
      uint64_t room = state.framesHanded < limit ? limit - state.framesHanded : 0;
      if (allowed > room) allowed = room;
    }
    uint64_t handedBefore = state.framesHanded;
    HandOver(device, state, allowed);
    if (state.framesHanded > 0 && snd_pcm_state(device->pcm) == SND_PCM_STATE_PREPARED) {
      // A buffer smaller than the start threshold would never start by itself.
      snd_pcm_start(device->pcm);
    }
    if (!state.started && snd_pcm_state(device->pcm) == SND_PCM_STATE_RUNNING) {
      state.started = true;
      state.startNs = MonotonicNs();
    }
    UpdatePlayed(device, state);
    bool wroteNothing = state.framesHanded == handedBefore;
    if (state.paced && !(wroteNothing && allowed > 0)) {
      WaitForRoom(device);
    } else {
      SleepWriter(device, WRITER_POLL_MS);
    }
  }
  return nullptr;
}

void StopWriter(AlsaDevice* device) {
  if (!device->writerRunning) return;
  device->stopWriter.store(true);
  uint64_t one = 1;
  (void)!write(device->wakeFd, &one, sizeof(one));
  pthread_join(device->writer, nullptr);
  device->writerRunning = false;
}

uint32_t AlsaOpen(void*, int32_t rate, void** device) {
  *device = nullptr;
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return ERROR_NO_DEVICE;
  if (rate <= 0 || !SetHardwareParameters(pcm, static_cast<unsigned>(rate))) {
    snd_pcm_close(pcm);
    return ERROR_BAD_FORMAT;
  }
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  if (snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0) bufferFrames = static_cast<snd_pcm_uframes_t>(rate) / 5;
  // The writer is woken when half of the buffer is free, and fills it in one write.
  snd_pcm_sw_params_t* software;
  snd_pcm_sw_params_alloca(&software);
  if (snd_pcm_sw_params_current(pcm, software) == 0 &&
      snd_pcm_sw_params_set_avail_min(pcm, software, bufferFrames / 2 > 0 ? bufferFrames / 2 : 1) == 0) {
    snd_pcm_sw_params(pcm, software);
  }
  int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  void* block = wakeFd >= 0 ? HeapAllocZeroed(sizeof(AlsaDevice)) : nullptr;
  if (!block) {
    if (wakeFd >= 0) close(wakeFd);
    snd_pcm_close(pcm);
    return ERROR_GENERAL;
  }
  AlsaDevice* opened = new (block) AlsaDevice{};
  opened->wakeFd = wakeFd;
  opened->pcm = pcm;
  opened->rate = static_cast<uint32_t>(rate);
  opened->bufferFrames = bufferFrames;
  ClearMeasure(opened);
  *device = opened;
  return 0;
}

uint32_t AlsaPrepareRing(void* handle, void* ring, uint32_t bytes) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (!ring || bytes < BYTES_PER_FRAME) return ERROR_GENERAL;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  device->ring = static_cast<const uint8_t*>(ring);
  device->ringFrames = bytes / BYTES_PER_FRAME;
  return 0;
}

uint32_t AlsaWriteRing(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device || !device->ring) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  if (snd_pcm_state(device->pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(device->pcm) < 0) return ERROR_GENERAL;
  ClearMeasure(device);
  device->stopWriter.store(false);
  DrainWake(device);
  if (pthread_create(&device->writer, nullptr, WriterThread, device) != 0) return ERROR_GENERAL;
  device->writerRunning = true;
  // Best effort, as for the feeder: without the privilege the writer keeps its priority.
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(device->writer, SCHED_FIFO, &parameters);
  return 0;
}

uint32_t AlsaGetPosition(void* handle, uint32_t* bytesPlayed) {
  AlsaDevice* device = Of(handle);
  *bytesPlayed = 0;
  if (!device) return ERROR_INVALID_HANDLE;
  // The byte count wraps at 2^32, as the Windows device's does.
  *bytesPlayed = static_cast<uint32_t>(PositionNow(device) * BYTES_PER_FRAME);
  return 0;
}

uint32_t AlsaReset(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  StopWriter(device);
  snd_pcm_drop(device->pcm);
  ClearMeasure(device);
  return 0;
}

uint32_t AlsaUnprepareRing(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  device->ring = nullptr;
  device->ringFrames = 0;
  return 0;
}

uint32_t AlsaClose(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  snd_pcm_close(device->pcm);
  close(device->wakeFd);
  device->~AlsaDevice();
  HeapRelease(device);
  return 0;
}

const WaveDevice alsaWaveDevice = {nullptr,   AlsaOpen,          AlsaPrepareRing, AlsaWriteRing, AlsaGetPosition,
                                   AlsaReset, AlsaUnprepareRing, AlsaClose};

}  // namespace

const WaveDevice* PlatformWaveDevice() { return &alsaWaveDevice; }

}  // namespace xm

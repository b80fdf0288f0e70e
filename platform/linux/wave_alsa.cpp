// The wave device over ALSA: a writer thread hands the looped ring to ALSA in order, and
// the position is the count of frames ALSA has really played.
//
// ALSA has no looped buffer of the caller's own, so the ring is streamed: the writer
// keeps ALSA's buffer (100 ms) full from the ring, wrapping at its end, until a reset.
// Played frames = frames handed over - snd_pcm_delay, never allowed to go backwards.
// Some devices (the null and file plugins) take every frame at once and report no delay;
// for them a clock of our own paces the writer and stands for the played count.
//
// Only the writer thread calls ALSA while the ring plays; the engine's threads read the
// position from an atomic. ALSA's own error messages are silenced: the program prints
// nothing after its panel.
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/wave_out.h"

struct WaveOut {
  snd_pcm_t* pcm;
  uint32_t rate;
  uint64_t bufferFrames;
  const uint8_t* ring;
  uint32_t ringFrames;
  pthread_t writer;
  bool writerRunning;
  std::atomic<bool> stopWriter;
  std::atomic<uint64_t> framesPlayed;
};

namespace {

// The numbers the Windows device layer uses for the same failures.
constexpr uint32_t ERROR_GENERAL = 1;
constexpr uint32_t ERROR_NO_DEVICE = 2;
constexpr uint32_t ERROR_ALLOCATED = 4;
constexpr uint32_t ERROR_INVALID_HANDLE = 5;
constexpr uint32_t ERROR_BAD_FORMAT = 32;
constexpr uint32_t ERROR_STILL_PLAYING = 33;

constexpr unsigned LATENCY_US = 100000;
constexpr int WRITER_POLL_MS = 10;  // the position moves in steps of about this much
constexpr uint32_t BYTES_PER_FRAME = 4;

WaveOut alsaDevice;
bool alsaDeviceOpen = false;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void SleepWriter(int milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  nanosleep(&pause, nullptr);
}

bool IsOurs(const WaveOut* device) { return device == &alsaDevice && alsaDeviceOpen; }

// What the writer knows about the stream since the ring was started.
struct WriterState {
  uint64_t framesHanded;
  uint32_t ringFrame;    // next ring frame to hand over
  uint64_t startNs;      // when the device was started
  bool started;
  bool paced;            // the device has held frames back: its delay is to be trusted
  uint64_t framesPlayed;
};

uint64_t ClockFrames(const WaveOut* device, const WriterState& state) {
  return (MonotonicNs() - state.startNs) * device->rate / 1000000000u;
}

// Hands over up to `frames` ring frames, wrapping at the ring's end. False after an error
// that needed a recovery.
bool HandOver(WaveOut* device, WriterState& state, uint64_t frames) {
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

void UpdatePlayed(WaveOut* device, WriterState& state) {
  if (!state.started) return;
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(device->pcm, &delay) < 0) return;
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
  device->framesPlayed.store(state.framesPlayed);
}

void* WriterThread(void* argument) {
  auto* device = static_cast<WaveOut*>(argument);
  WriterState state{};
  while (!device->stopWriter.load()) {
    snd_pcm_sframes_t available = snd_pcm_avail_update(device->pcm);
    if (available < 0) {
      // An underrun or a suspend: recover, and the next pass fills and starts again.
      if (snd_pcm_recover(device->pcm, static_cast<int>(available), 1) < 0) SleepWriter(WRITER_POLL_MS);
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
      snd_pcm_wait(device->pcm, WRITER_POLL_MS);
    } else {
      SleepWriter(WRITER_POLL_MS);
    }
  }
  return nullptr;
}

void StopWriter(WaveOut* device) {
  if (!device->writerRunning) return;
  device->stopWriter.store(true);
  pthread_join(device->writer, nullptr);
  device->writerRunning = false;
}

}  // namespace

uint32_t WaveOutOpen(WaveOut** device, int32_t rate) {
  *device = nullptr;
  if (alsaDeviceOpen) return ERROR_ALLOCATED;
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return ERROR_NO_DEVICE;
  if (rate <= 0 || snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                      static_cast<unsigned>(rate), 1, LATENCY_US) < 0) {
    snd_pcm_close(pcm);
    return ERROR_BAD_FORMAT;
  }
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  if (snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0) bufferFrames = static_cast<snd_pcm_uframes_t>(rate) / 10;
  alsaDevice.pcm = pcm;
  alsaDevice.rate = static_cast<uint32_t>(rate);
  alsaDevice.bufferFrames = bufferFrames;
  alsaDevice.ring = nullptr;
  alsaDevice.ringFrames = 0;
  alsaDevice.writerRunning = false;
  alsaDevice.stopWriter.store(false);
  alsaDevice.framesPlayed.store(0);
  alsaDeviceOpen = true;
  *device = &alsaDevice;
  return 0;
}

uint32_t WaveOutPrepareRing(WaveOut* device, void* ring, uint32_t bytes) {
  if (!IsOurs(device)) return ERROR_INVALID_HANDLE;
  if (!ring || bytes < BYTES_PER_FRAME) return ERROR_GENERAL;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  device->ring = static_cast<const uint8_t*>(ring);
  device->ringFrames = bytes / BYTES_PER_FRAME;
  return 0;
}

uint32_t WaveOutWriteRing(WaveOut* device) {
  if (!IsOurs(device) || !device->ring) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  if (snd_pcm_state(device->pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(device->pcm) < 0) return ERROR_GENERAL;
  device->framesPlayed.store(0);
  device->stopWriter.store(false);
  if (pthread_create(&device->writer, nullptr, WriterThread, device) != 0) return ERROR_GENERAL;
  device->writerRunning = true;
  // Best effort, as for the feeder: without the privilege the writer keeps its priority.
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(device->writer, SCHED_FIFO, &parameters);
  return 0;
}

uint32_t WaveOutGetPosition(WaveOut* device, uint32_t* bytesPlayed) {
  *bytesPlayed = 0;
  if (device != &alsaDevice) return ERROR_INVALID_HANDLE;
  // The byte count wraps at 2^32, as the Windows device's does.
  *bytesPlayed = static_cast<uint32_t>(device->framesPlayed.load() * BYTES_PER_FRAME);
  return 0;
}

uint32_t WaveOutReset(WaveOut* device) {
  if (!IsOurs(device)) return ERROR_INVALID_HANDLE;
  StopWriter(device);
  snd_pcm_drop(device->pcm);
  device->framesPlayed.store(0);
  return 0;
}

uint32_t WaveOutUnprepareRing(WaveOut* device) {
  if (!IsOurs(device)) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  device->ring = nullptr;
  device->ringFrames = 0;
  return 0;
}

uint32_t WaveOutClose(WaveOut* device) {
  if (!IsOurs(device)) return ERROR_INVALID_HANDLE;
  if (device->writerRunning) return ERROR_STILL_PLAYING;
  snd_pcm_close(device->pcm);
  device->pcm = nullptr;
  alsaDeviceOpen = false;
  return 0;
}

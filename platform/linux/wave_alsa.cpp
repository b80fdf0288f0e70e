// The wave device over ALSA. A writer thread of the device makes every ALSA call: it opens
// and configures the PCM, streams the looped ring into it, measures what has been played,
// and opens the PCM again when the sound server has gone away. The owner's operations only
// hand requests to the writer and wait for it a bounded time, so a sound server that hangs
// (frozen, or slow to answer) can hold up the writer but never the owner or the feeder.
//
// Ownership. The device block is shared by the owner (through the handle the engine holds)
// and the writer; whichever of the two lets go last frees it. A close that finds the writer
// stuck in ALSA leaves it behind: it frees the block, and its own buffers, when its call
// returns. The ring belongs to the player: the writer copies from it only while no reset
// has come (a handshake the reset waits for, never longer than one copy), and hands its own
// copy to ALSA, so nothing the writer may still touch is freed under it. The player says
// after each chunk it writes that it did (ringWritten); the writer takes note before each
// copy, which orders the player's writes before its reads.
//
// ALSA has no looped buffer of the caller's own, so the ring is streamed: the writer keeps
// ALSA's buffer (a second) filled from the ring, wrapping at its end, waking when half of it
// is free (WRITER_WAKE_MS at the latest). The position, in frames since the ring was started:
// frames handed over - snd_pcm_delay, published by the writer as an anchor (frames, time)
// from which every reader runs the position on by the clock. While the anchor is fresh the
// position stops at the frames handed over; an anchor older than STALL_NS (a writer stuck in
// ALSA, a server that stopped playing) no longer holds it back. So once the stream has
// played, the clock never stops: a server that goes away leaves the position running, and a
// stream opened again (once a second at most) starts from the ring at that position. The
// position never goes backwards. Reading it calls nothing: no ALSA, no system call.
//
// Devices that take every frame at once and report no delay (the null and file plugins):
// a clock of our own paces the writer and stands for the played count.
//
// Pausing. Every clock above is the device's play clock: the monotonic clock less the time
// the device stood paused, standing still while it is paused. The owner's pause stops it at
// once, so the position stands where it is (and no stall is seen), and wakes the writer,
// which pauses the stream: with snd_pcm_pause where the hardware parameters say the PCM can
// pause (the sound server's plugin can), so ALSA keeps what it holds and plays on from the
// very next frame; otherwise it drops the stream and, resumed, starts it again at the frame
// it had played (or at the position, if that is further: what the position has passed may
// have been rendered anew).
//
// ALSA's own error messages are silenced: the program prints nothing after its panel but
// what the front end chooses to (the reason an open failed, from AlsaErrorText).
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/play_clock.h"
#include "platform/system.h"
#include "platform/wave_out.h"

namespace xm {

namespace {

constexpr char PCM_NAME[] = "default";
// A second of ALSA's buffer, filled half at a time: the writer wakes twice a second, the
// sound server's client thread a few times (the ring, two seconds, stays ahead of all it
// holds). Periods of a quarter keep a device whose delay moves a period at a time inside
// LAG_NS.
constexpr unsigned BUFFER_US = 1000000;
constexpr unsigned PERIOD_US = BUFFER_US / 4;
constexpr int OPEN_WAIT_MS = 150;    // the owner's wait for the first open's outcome
constexpr int CLOSE_WAIT_MS = 50;    // the owner's wait for the writer to close the PCM (a few ms)
constexpr uint64_t STUCK_NS = 100000000;  // a writer this long at work is stuck in the server
constexpr int WRITER_POLL_MS = 10;   // the pace of a device without its own
constexpr int WRITER_WAKE_MS = 500;  // the longest a playing stream goes unmeasured
constexpr uint64_t STALL_NS = 1000000000;  // a measure this old no longer holds the position
constexpr uint64_t RETRY_NS = 1000000000;  // between two opens of a lost device
constexpr uint64_t LAG_NS = 300000000;     // a stream this far behind the song's clock starts again
constexpr uint64_t NS_PER_SECOND = 1000000000;
constexpr uint64_t NS_PER_MS = 1000000;
constexpr uint32_t BYTES_PER_FRAME = 4;
constexpr int ANCHOR_READ_TRIES = 8;

// How the position runs on from the published anchor.
enum : uint32_t {
  ANCHOR_STILL,  // not playing yet: the anchor's frames
  ANCHOR_TRACK,  // the stream plays: by the clock, up to the frames handed over while fresh
  ANCHOR_FREE,   // the stream is lost: by the clock
};

// The first open, as the writer and the owner settle it.
enum : int {
  OPEN_PENDING,       // the writer is still opening
  OPEN_READY,         // opened and configured in time
  OPEN_FAILED,        // failed in time: the owner reports the error
  OPEN_LEFT_PENDING,  // the owner went on without an answer: the writer opens when it can
};

// This device's error numbers carry the step that failed and ALSA's error number.
constexpr uint32_t ALSA_ERROR = 0x40000000u;
constexpr uint32_t STEP_OPEN = 1;
constexpr uint32_t STEP_CONFIGURE = 2;
uint32_t AlsaError(uint32_t step, int alsaResult) {
  return ALSA_ERROR | step << 16 | (static_cast<uint32_t>(-alsaResult) & 0xFFFFu);
}

// `shown` packs the request it belongs to (low 16 bits) above the frames (48 bits).
constexpr int SHOWN_FRAME_BITS = 48;
constexpr uint64_t SHOWN_FRAME_MASK = (uint64_t{1} << SHOWN_FRAME_BITS) - 1;

}  // namespace

struct AlsaDevice {
  // Set before the writer starts, then read-only.
  uint32_t rate;
  int wakeFd;  // the owner's requests wake the writer
  int doneFd;  // the writer's answers wake the owner
  std::atomic<int> holders;
  // The owner's requests. `request` changes with every writeRing (odd: play) and reset
  // (even: stop); it also tags what the writer publishes for it.
  std::atomic<uint32_t> request;
  std::atomic<bool> closeWanted;
  std::atomic<const uint8_t*> ring;
  std::atomic<uint32_t> ringFrames;
  std::atomic<bool> copying;  // the writer is copying from the ring
  // Chunks the player has written into the ring (ringWritten), a release that the writer
  // acquires before each copy: the player's writes come before the writer's reads, whoever
  // else asks for the position in between.
  std::atomic<uint32_t> ringWrites;
  std::atomic<uint64_t> playClock;  // platform/play_clock.h; set by the owner only
  // The writer's answers.
  std::atomic<int> openState;
  std::atomic<uint32_t> openError;
  std::atomic<bool> writerDone;
  std::atomic<uint64_t> busySinceNs;  // when the writer last woke to work; 0 while it sleeps
  // The anchor, odd sequence while the writer writes it.
  std::atomic<uint32_t> anchorSequence;
  std::atomic<uint32_t> anchorRequest;
  std::atomic<uint32_t> anchorMode;
  std::atomic<uint64_t> anchorFrames;
  std::atomic<uint64_t> anchorNs;
  std::atomic<uint64_t> anchorHanded;
  std::atomic<uint64_t> shown;  // the highest position reported for a request
};

namespace {

constexpr uint32_t ERROR_GENERAL = WAVE_ERROR_GENERAL;
constexpr uint32_t ERROR_INVALID_HANDLE = WAVE_ERROR_INVALID_HANDLE;
constexpr uint32_t ERROR_BAD_FORMAT = WAVE_ERROR_BAD_FORMAT;
constexpr uint32_t ERROR_STILL_PLAYING = WAVE_ERROR_STILL_PLAYING;

bool Plays(uint32_t request) { return (request & 1) != 0; }

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

AlsaDevice* Of(void* device) { return static_cast<AlsaDevice*>(device); }

void Signal(int fd) {
  uint64_t one = 1;
  (void)!write(fd, &one, sizeof(one));
}

void Drain(int fd) {
  uint64_t count;
  while (read(fd, &count, sizeof(count)) > 0) {
  }
}

// Waits on `fd` up to `milliseconds` (-1: no limit); true when it was signalled.
bool WaitOn(int fd, int milliseconds) {
  pollfd wake{fd, POLLIN, 0};
  if (poll(&wake, 1, milliseconds) <= 0) return false;
  Drain(fd);
  return true;
}

// The owner waits for the writer up to `milliseconds` until `answered` holds.
template <typename Answered>
void AwaitWriter(AlsaDevice* device, int milliseconds, Answered answered) {
  const uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(milliseconds) * NS_PER_MS;
  while (!answered()) {
    const uint64_t now = MonotonicNs();
    if (now >= deadline) return;
    WaitOn(device->doneFd, static_cast<int>((deadline - now + NS_PER_MS - 1) / NS_PER_MS));
  }
}

void Release(AlsaDevice* device) {
  if (device->holders.fetch_sub(1) != 1) return;
  close(device->wakeFd);
  close(device->doneFd);
  device->~AlsaDevice();
  HeapRelease(device);
}

// ---- the position ---------------------------------------------------------------------------

// The play clock now: any thread. A reader racing a pause may see a moment past the one the
// clock stands at; every use takes that as no time (NsSince) or never shows less (Show).
uint64_t PlayNs(const AlsaDevice* device) { return PlayClockNs(device->playClock); }

bool PauseWanted(const AlsaDevice* device) { return PlayClockPaused(device->playClock); }

uint64_t NsSince(const AlsaDevice* device, uint64_t then) {
  const uint64_t now = PlayNs(device);
  return now > then ? now - then : 0;
}

struct Anchor {
  uint32_t request;
  uint32_t mode;
  uint64_t frames;
  uint64_t ns;
  uint64_t handed;
};

// Only the writer publishes.
void Publish(AlsaDevice* device, const Anchor& anchor) {
  device->anchorSequence.fetch_add(1);
  device->anchorRequest.store(anchor.request);
  device->anchorMode.store(anchor.mode);
  device->anchorFrames.store(anchor.frames);
  device->anchorNs.store(anchor.ns);
  device->anchorHanded.store(anchor.handed);
  device->anchorSequence.fetch_add(1);
}

// False when the writer was publishing at every try (the reader never waits for it).
bool ReadAnchor(AlsaDevice* device, Anchor* anchor) {
  for (int tries = 0; tries < ANCHOR_READ_TRIES; ++tries) {
    const uint32_t before = device->anchorSequence.load();
    anchor->request = device->anchorRequest.load();
    anchor->mode = device->anchorMode.load();
    anchor->frames = device->anchorFrames.load();
    anchor->ns = device->anchorNs.load();
    anchor->handed = device->anchorHanded.load();
    if ((before & 1) == 0 && device->anchorSequence.load() == before) return true;
  }
  return false;
}

uint64_t ShownFrames(uint64_t packed, uint32_t request) {
  return (packed & 0xFFFFu) == (request & 0xFFFFu) ? packed >> 16 : 0;
}

// Raises the position shown for `request` to `frames` if that is higher; returns it.
uint64_t Show(AlsaDevice* device, uint32_t request, uint64_t frames) {
  uint64_t packed = device->shown.load();
  for (;;) {
    const uint64_t current = ShownFrames(packed, request);
    const bool ours = (packed & 0xFFFFu) == (request & 0xFFFFu);
    if (ours && frames <= current) return current;
    const uint64_t higher = frames > current ? frames : current;
    if (device->shown.compare_exchange_weak(packed, (higher & SHOWN_FRAME_MASK) << 16 | (request & 0xFFFFu))) {
      return higher;
    }
  }
}

uint64_t FramesIn(uint64_t ns, uint32_t rate) { return ns / NS_PER_SECOND * rate + ns % NS_PER_SECOND * rate / NS_PER_SECOND; }

// The position now, for the request being served: any thread; calls nothing that can wait.
uint64_t PositionNow(AlsaDevice* device) {
  const uint32_t request = device->request.load();
  uint64_t frames = 0;
  Anchor anchor;
  if (ReadAnchor(device, &anchor) && anchor.request == request) {
    frames = anchor.frames;
    if (anchor.mode != ANCHOR_STILL) {
      const uint64_t elapsed = NsSince(device, anchor.ns);
      frames += FramesIn(elapsed, device->rate);
      if (anchor.mode == ANCHOR_TRACK && elapsed < STALL_NS && frames > anchor.handed) frames = anchor.handed;
    }
  }
  return Show(device, request, frames);
}

// ---- the writer -----------------------------------------------------------------------------

// What the writer knows; only the writer touches it.
struct Writer {
  snd_pcm_t* pcm;
  uint64_t bufferFrames;
  uint8_t* staging;  // frames copied from the ring, on their way to ALSA
  uint32_t stagingCapacity;
  uint32_t stagedOffset;
  uint32_t stagedFrames;
  uint64_t lastOpenNs;
  uint32_t request;  // the request being served
  bool everPlayed;   // its stream has played: the clock runs from then on
  bool canPause;     // the PCM pauses (snd_pcm_pause)
  // The stream stands paused: in ALSA (pcmPaused), or dropped to start again at resumeFrame.
  bool paused;
  bool pcmPaused;
  bool dropped;
  uint64_t resumeFrame;
  // The anchor last published for it (none while the position stands still at 0).
  bool anchored;
  uint64_t anchorFrames;
  uint64_t anchorNs;
  // The stream since it last (re)started at `startFrames` of the position.
  bool streaming;
  uint64_t startFrames;
  uint64_t handed;  // position of the next frame handed over
  uint32_t ringFrame;
  bool started;
  uint64_t startNs;
  bool paced;  // the device has held frames back: its delay is to be trusted
  uint64_t played;
  uint64_t advancedNs;  // when `played` last moved on
};

// Sleeps up to `milliseconds` (-1: until woken), or until the owner wakes the writer.
void SleepWriter(AlsaDevice* device, int milliseconds) {
  device->busySinceNs.store(0);
  WaitOn(device->wakeFd, milliseconds);
  device->busySinceNs.store(MonotonicNs());
}

// Publishes where the position runs on from, and keeps it as the song's clock.
void SetAnchor(AlsaDevice* device, Writer* w, uint32_t mode, uint64_t frames, uint64_t ns, uint64_t handed) {
  w->anchored = true;
  w->anchorFrames = frames;
  w->anchorNs = ns;
  Publish(device, Anchor{w->request, mode, frames, ns, handed});
}

// Where the song is by its clock: the last anchor run on to now, or the position shown if
// that is further.
uint64_t SongClock(AlsaDevice* device, const Writer* w) {
  const uint64_t shown = PositionNow(device);
  if (!w->anchored) return shown;
  const uint64_t clock = w->anchorFrames + FramesIn(NsSince(device, w->anchorNs), device->rate);
  return clock > shown ? clock : shown;
}

// 16-bit stereo at `rate` (resampled by ALSA where the device wants another), a buffer of
// about BUFFER_US in periods of PERIOD_US. The writer is woken when half of the buffer is
// free, and fills it in one write.
// (Configuring takes about a millisecond whichever way it is asked; the open before it, ALSA's
// configuration and the sound server's plugin loaded and connected, takes the time.)
int Configure(snd_pcm_t* pcm, unsigned rate, snd_pcm_uframes_t* bufferFrames, bool* canPause) {
  snd_pcm_hw_params_t* hardware;
  snd_pcm_hw_params_alloca(&hardware);
  unsigned bufferUs = BUFFER_US;
  unsigned periodUs = PERIOD_US;
  int result;
  if ((result = snd_pcm_hw_params_any(pcm, hardware)) < 0 ||
      (result = snd_pcm_hw_params_set_rate_resample(pcm, hardware, 1)) < 0 ||
      (result = snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (result = snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (result = snd_pcm_hw_params_set_channels(pcm, hardware, 2)) < 0 ||
      (result = snd_pcm_hw_params_set_rate(pcm, hardware, rate, 0)) < 0 ||
      (result = snd_pcm_hw_params_set_buffer_time_near(pcm, hardware, &bufferUs, nullptr)) < 0 ||
      (result = snd_pcm_hw_params_set_period_time_near(pcm, hardware, &periodUs, nullptr)) < 0 ||
      (result = snd_pcm_hw_params(pcm, hardware)) < 0) {
    return result;
  }
  *canPause = snd_pcm_hw_params_can_pause(hardware) == 1;
  snd_pcm_uframes_t periodFrames = 0;
  if (snd_pcm_get_params(pcm, bufferFrames, &periodFrames) < 0 || *bufferFrames == 0) *bufferFrames = rate / 5;
  snd_pcm_sw_params_t* software;
  snd_pcm_sw_params_alloca(&software);
  if (snd_pcm_sw_params_current(pcm, software) == 0 &&
      snd_pcm_sw_params_set_avail_min(pcm, software, *bufferFrames / 2 > 0 ? *bufferFrames / 2 : 1) == 0) {
    snd_pcm_sw_params(pcm, software);
  }
  return 0;
}

uint32_t OpenPcm(AlsaDevice* device, Writer* w) {
  w->lastOpenNs = MonotonicNs();
  snd_pcm_t* pcm = nullptr;
  int result = snd_pcm_open(&pcm, PCM_NAME, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) return AlsaError(STEP_OPEN, result);
  snd_pcm_uframes_t bufferFrames = 0;
  bool canPause = false;
  if ((result = Configure(pcm, device->rate, &bufferFrames, &canPause)) < 0) {
    snd_pcm_close(pcm);
    return AlsaError(STEP_CONFIGURE, result);
  }
  if (!w->staging) {
    w->stagingCapacity = static_cast<uint32_t>(bufferFrames / 2 > 0 ? bufferFrames / 2 : 1);
    w->staging = static_cast<uint8_t*>(HeapAllocZeroed(size_t{w->stagingCapacity} * BYTES_PER_FRAME));
    if (!w->staging) {
      snd_pcm_close(pcm);
      return WAVE_ERROR_NO_MEMORY;
    }
  }
  w->pcm = pcm;
  w->bufferFrames = bufferFrames;
  w->canPause = canPause;
  w->streaming = false;
  return 0;
}

// Sets the stream up to play the ring from `position` (frames since the ring was started).
void StartStreamAt(AlsaDevice* device, Writer* w, uint64_t position) {
  if (snd_pcm_state(w->pcm) != SND_PCM_STATE_PREPARED) {
    snd_pcm_drop(w->pcm);
    snd_pcm_prepare(w->pcm);
  }
  const uint32_t ringFrames = device->ringFrames.load();
  w->streaming = true;
  w->startFrames = position;
  w->handed = position;
  w->ringFrame = ringFrames > 0 ? static_cast<uint32_t>(position % ringFrames) : 0;
  w->stagedOffset = 0;
  w->stagedFrames = 0;
  w->started = false;
  w->paced = false;
  w->played = position;
  w->advancedNs = PlayNs(device);
  // Once the song has been heard its clock runs on while the new stream gets going.
  if (w->everPlayed) SetAnchor(device, w, ANCHOR_FREE, position, w->advancedNs, 0);
}

// The stream is gone: the position runs on by the clock (once it has played), and the PCM
// is closed to be opened again.
void LoseStream(AlsaDevice* device, Writer* w) {
  if (w->everPlayed) SetAnchor(device, w, ANCHOR_FREE, SongClock(device, w), PlayNs(device), 0);
  snd_pcm_close(w->pcm);
  w->pcm = nullptr;
  w->streaming = false;
}

// After an error: an underrun or a suspend starts the stream again at the position, anything
// else loses it.
void Recover(AlsaDevice* device, Writer* w, long error) {
  if (error == -EAGAIN) return;
  if ((error == -EPIPE || error == -ESTRPIPE) && snd_pcm_recover(w->pcm, static_cast<int>(error), 1) == 0) {
    StartStreamAt(device, w, w->everPlayed ? SongClock(device, w) : w->startFrames);
    return;
  }
  LoseStream(device, w);
}

// Copies up to `frames` ring frames into the staging buffer, unless a reset has come.
bool Stage(AlsaDevice* device, Writer* w, uint64_t frames) {
  const uint32_t ringFrames = device->ringFrames.load();
  uint64_t piece = ringFrames - w->ringFrame;
  if (piece > frames) piece = frames;
  if (piece > w->stagingCapacity) piece = w->stagingCapacity;
  device->copying.store(true);
  // The reset sets its request before it looks at `copying`: either it waits for this copy,
  // or this test sees its request.
  device->ringWrites.load(std::memory_order_acquire);
  const uint8_t* ring = device->ring.load();
  if (device->request.load() != w->request || !ring) {
    device->copying.store(false);
    return false;
  }
  std::memcpy(w->staging, ring + size_t{w->ringFrame} * BYTES_PER_FRAME, static_cast<size_t>(piece) * BYTES_PER_FRAME);
  device->copying.store(false);
  w->ringFrame = static_cast<uint32_t>((w->ringFrame + piece) % ringFrames);
  w->stagedOffset = 0;
  w->stagedFrames = static_cast<uint32_t>(piece);
  return true;
}

// Hands over up to `frames` frames of the ring; false when the stream was lost or restarted,
// or a new request came.
bool HandOver(AlsaDevice* device, Writer* w, uint64_t frames) {
  while (frames > 0) {
    if (w->stagedFrames == 0 && !Stage(device, w, frames)) return false;
    const uint32_t piece = frames < w->stagedFrames ? static_cast<uint32_t>(frames) : w->stagedFrames;
    snd_pcm_sframes_t written =
        snd_pcm_writei(w->pcm, w->staging + size_t{w->stagedOffset} * BYTES_PER_FRAME, piece);
    if (written == -EAGAIN) return true;
    if (written < 0) {
      Recover(device, w, written);
      return false;
    }
    w->handed += static_cast<uint64_t>(written);
    w->stagedOffset += static_cast<uint32_t>(written);
    w->stagedFrames -= static_cast<uint32_t>(written);
    frames -= static_cast<uint64_t>(written);
    if (static_cast<uint32_t>(written) < piece) return true;
  }
  return true;
}

uint64_t ClockFrames(const AlsaDevice* device, const Writer* w) {
  return FramesIn(NsSince(device, w->startNs), device->rate);
}

// Measures the played position and publishes it when it moved on; false when the stream
// was lost or started again.
bool Measure(AlsaDevice* device, Writer* w) {
  if (w->started) {
    snd_pcm_sframes_t delay = 0;
    const int result = snd_pcm_delay(w->pcm, &delay);
    if (result < 0) {
      Recover(device, w, result);
      return false;
    }
    if (delay > 0) w->paced = true;
    uint64_t reached;
    if (w->paced) {
      // A paced device that holds nothing has played all it was given at some time past:
      // that is no measure of now (a frozen server, or one that starves).
      const uint64_t held = static_cast<uint64_t>(delay > 0 ? delay : 0);
      reached = held == 0 ? w->played : held < w->handed - w->startFrames ? w->handed - held : w->startFrames;
    } else {
      const uint64_t clock = w->startFrames + ClockFrames(device, w);
      reached = clock < w->handed ? clock : w->handed;
    }
    if (reached > w->played) {
      w->played = reached;
      w->advancedNs = PlayNs(device);
      // A measure far behind the song's clock is no anchor: the stream is replaced below.
      if (!w->everPlayed || reached + FramesIn(LAG_NS, device->rate) >= SongClock(device, w)) {
        w->everPlayed = true;
        SetAnchor(device, w, ANCHOR_TRACK, reached, w->advancedNs, w->handed);
      }
    }
  }
  // A stream that does not play (a frozen server, a start that never came), or plays far
  // behind the song's clock (after a stall), is replaced.
  if (NsSince(device, w->advancedNs) > STALL_NS) {
    LoseStream(device, w);
    return false;
  }
  if (w->everPlayed) {
    const uint64_t clock = SongClock(device, w);
    if (clock > w->played + FramesIn(LAG_NS, device->rate)) {
      StartStreamAt(device, w, clock);
      return false;
    }
  }
  return true;
}

// Waits until half of ALSA's buffer is free, WRITER_WAKE_MS at most, or the owner's wake. A
// wake-up of the device's own that leaves less room than that (a sound server asks for
// frames a period at a time) goes back to waiting at once.
void WaitForRoom(AlsaDevice* device, Writer* w) {
  constexpr int MAX_DESCRIPTORS = 8;
  pollfd descriptors[MAX_DESCRIPTORS + 1];
  const int count = snd_pcm_poll_descriptors(w->pcm, descriptors, MAX_DESCRIPTORS);
  if (count <= 0) {
    SleepWriter(device, WRITER_POLL_MS);
    return;
  }
  descriptors[count] = pollfd{device->wakeFd, POLLIN, 0};
  const uint64_t deadline = MonotonicNs() + WRITER_WAKE_MS * NS_PER_MS;
  for (;;) {
    const uint64_t now = MonotonicNs();
    if (now >= deadline) return;
    device->busySinceNs.store(0);
    const int woken = poll(descriptors, static_cast<nfds_t>(count) + 1,
                           static_cast<int>((deadline - now + NS_PER_MS - 1) / NS_PER_MS));
    device->busySinceNs.store(MonotonicNs());
    if (woken <= 0) return;
    if (descriptors[count].revents != 0) {
      Drain(device->wakeFd);
      return;
    }
    // Lets the plugin take note of the wake-up (the sound server's plugin clears its own).
    unsigned short events = 0;
    if (snd_pcm_poll_descriptors_revents(w->pcm, descriptors, static_cast<unsigned>(count), &events) < 0 ||
        (events & (POLLOUT | POLLERR | POLLNVAL)) != 0) {
      return;
    }
  }
}

void Feed(AlsaDevice* device, Writer* w) {
  const snd_pcm_sframes_t available = snd_pcm_avail_update(w->pcm);
  if (available < 0) {
    Recover(device, w, available);
    return;
  }
  uint64_t allowed = static_cast<uint64_t>(available);
  if (w->started && !w->paced) {
    // A device that never holds frames back gets one buffer ahead of our clock.
    const uint64_t limit = w->startFrames + ClockFrames(device, w) + w->bufferFrames;
    const uint64_t room = w->handed < limit ? limit - w->handed : 0;
    if (allowed > room) allowed = room;
  }
  const uint64_t handedBefore = w->handed;
  if (!HandOver(device, w, allowed)) return;
  if (w->handed > w->startFrames && snd_pcm_state(w->pcm) == SND_PCM_STATE_PREPARED) {
    // A buffer smaller than the start threshold would never start by itself.
    snd_pcm_start(w->pcm);
  }
  if (!w->started && snd_pcm_state(w->pcm) == SND_PCM_STATE_RUNNING) {
    w->started = true;
    w->startNs = PlayNs(device);
    w->advancedNs = w->startNs;
  }
  if (!Measure(device, w)) return;
  const bool wroteNothing = w->handed == handedBefore;
  if (w->paced && !(wroteNothing && allowed > 0)) {
    WaitForRoom(device, w);
  } else {
    SleepWriter(device, WRITER_POLL_MS);
  }
}

// A new request: the stream stops at once; a request to play starts at the ring's start.
void TakeRequest(AlsaDevice* device, Writer* w, uint32_t request) {
  if (w->pcm && w->streaming) snd_pcm_drop(w->pcm);
  w->streaming = false;
  w->request = request;
  w->everPlayed = false;
  w->anchored = false;
  w->paused = false;
  w->pcmPaused = false;
  w->dropped = false;
  Publish(device, Anchor{request, ANCHOR_STILL, 0, PlayNs(device), 0});
  if (Plays(request) && w->pcm) StartStreamAt(device, w, 0);
}

// Opens a lost PCM again, once a second at most, and plays on where the position is.
void Reopen(AlsaDevice* device, Writer* w) {
  const uint64_t now = MonotonicNs();
  const uint64_t due = w->lastOpenNs + RETRY_NS;
  if (now < due) {
    SleepWriter(device, static_cast<int>((due - now + NS_PER_MS - 1) / NS_PER_MS));
    return;
  }
  if (OpenPcm(device, w) != 0) return;
  StartStreamAt(device, w, w->everPlayed ? SongClock(device, w) : 0);
}

// The frame the stream has played up to: measured by ALSA's delay where the device paces
// itself, by our clock where it does not.
uint64_t PlayedFrame(AlsaDevice* device, Writer* w) {
  if (!w->started) return w->startFrames;
  if (!w->paced) {
    const uint64_t clock = w->startFrames + ClockFrames(device, w);
    return clock < w->handed ? clock : w->handed;
  }
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(w->pcm, &delay) < 0 || delay < 0) return w->played;
  const uint64_t held = static_cast<uint64_t>(delay);
  return held < w->handed - w->startFrames ? w->handed - held : w->startFrames;
}

// The owner paused: the sound stops where it is.
void PauseStream(AlsaDevice* device, Writer* w) {
  w->paused = true;
  if (!w->pcm || !w->streaming) return;  // a stream started again on resume starts at the position
  if (w->canPause && w->started && snd_pcm_state(w->pcm) == SND_PCM_STATE_RUNNING && snd_pcm_pause(w->pcm, 1) == 0) {
    w->pcmPaused = true;
    return;
  }
  const uint64_t played = PlayedFrame(device, w);
  const uint64_t position = PositionNow(device);
  w->resumeFrame = played > position ? played : position;
  snd_pcm_drop(w->pcm);
  w->streaming = false;
  w->dropped = true;
}

// The owner resumed: the stream plays on from the next frame.
void ResumeStream(AlsaDevice* device, Writer* w) {
  w->paused = false;
  if (w->pcmPaused) {
    w->pcmPaused = false;
    if (snd_pcm_pause(w->pcm, 0) < 0) StartStreamAt(device, w, SongClock(device, w));
    return;
  }
  if (w->dropped) {
    w->dropped = false;
    if (w->pcm) StartStreamAt(device, w, w->resumeFrame);
  }
}

void Serve(AlsaDevice* device, Writer* w) {
  while (!device->closeWanted.load()) {
    const uint32_t request = device->request.load();
    if (request != w->request) TakeRequest(device, w, request);
    if (!Plays(w->request)) {
      SleepWriter(device, -1);
    } else if (PauseWanted(device)) {
      if (!w->paused) PauseStream(device, w);
      SleepWriter(device, -1);
    } else if (w->paused) {
      ResumeStream(device, w);
    } else if (!w->pcm) {
      Reopen(device, w);
    } else if (!w->streaming) {
      StartStreamAt(device, w, w->everPlayed ? SongClock(device, w) : 0);
    } else {
      Feed(device, w);
    }
  }
}

void* WriterThread(void* argument) {
  auto* device = static_cast<AlsaDevice*>(argument);
  Writer w{};
  const uint32_t error = OpenPcm(device, &w);
  device->openError.store(error);
  int pending = OPEN_PENDING;
  const bool answered = device->openState.compare_exchange_strong(pending, error == 0 ? OPEN_READY : OPEN_FAILED);
  Signal(device->doneFd);
  // A failure the owner has heard of ends the device; one it has not is retried as a lost
  // stream is.
  if (!answered || error == 0) Serve(device, &w);
  if (w.pcm) {
    snd_pcm_drop(w.pcm);
    snd_pcm_close(w.pcm);
  }
  HeapRelease(w.staging);
  device->writerDone.store(true);
  Signal(device->doneFd);
  Release(device);
  return nullptr;
}

// ---- the owner's operations ---------------------------------------------------------------------

uint32_t AlsaOpen(void*, int32_t rate, void** device) {
  *device = nullptr;
  if (rate <= 0) return ERROR_BAD_FORMAT;
  snd_lib_error_set_handler(IgnoreAlsaError);
  void* block = HeapAllocZeroed(sizeof(AlsaDevice));
  if (!block) return WAVE_ERROR_NO_MEMORY;
  AlsaDevice* opened = new (block) AlsaDevice{};
  opened->rate = static_cast<uint32_t>(rate);
  opened->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  opened->doneFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  opened->holders.store(2);
  opened->busySinceNs.store(MonotonicNs());
  pthread_t writer;
  if (opened->wakeFd < 0 || opened->doneFd < 0 || pthread_create(&writer, nullptr, WriterThread, opened) != 0) {
    if (opened->wakeFd >= 0) close(opened->wakeFd);
    if (opened->doneFd >= 0) close(opened->doneFd);
    opened->~AlsaDevice();
    HeapRelease(block);
    return ERROR_GENERAL;
  }
  pthread_detach(writer);
  // Best effort, as for the feeder: without the privilege the writer keeps its priority.
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(writer, SCHED_FIFO, &parameters);

  AwaitWriter(opened, OPEN_WAIT_MS, [opened] { return opened->openState.load() != OPEN_PENDING; });
  int state = OPEN_PENDING;
  if (opened->openState.compare_exchange_strong(state, OPEN_LEFT_PENDING) || state == OPEN_READY) {
    *device = opened;
    return 0;
  }
  const uint32_t error = opened->openError.load();
  Release(opened);
  return error;
}

uint32_t AlsaPrepareRing(void* handle, void* ring, uint32_t bytes) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (!ring || bytes < BYTES_PER_FRAME) return ERROR_GENERAL;
  if (Plays(device->request.load())) return ERROR_STILL_PLAYING;
  device->ringFrames.store(bytes / BYTES_PER_FRAME);
  device->ring.store(static_cast<const uint8_t*>(ring));
  return 0;
}

uint32_t AlsaWriteRing(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device || !device->ring.load()) return ERROR_INVALID_HANDLE;
  const uint32_t request = device->request.load();
  if (Plays(request)) return ERROR_STILL_PLAYING;
  device->request.store(request + 1);
  Signal(device->wakeFd);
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

// Stops at once as far as the player is concerned: the position is 0 and the ring is no
// longer read when this returns; the writer drops the stream as soon as it can.
uint32_t AlsaReset(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  const uint32_t request = device->request.load();
  PlayClockSetPaused(&device->playClock, false);  // the play clock goes on; the next request starts unpaused
  device->request.store(Plays(request) ? request + 1 : request + 2);
  while (device->copying.load()) sched_yield();
  Signal(device->wakeFd);
  return 0;
}

// Stops or restarts the play clock at once and lets the writer pause or resume the stream.
uint32_t AlsaPause(void* handle, int32_t paused) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (!Plays(device->request.load())) return ERROR_GENERAL;
  PlayClockSetPaused(&device->playClock, paused != 0);
  Signal(device->wakeFd);
  return 0;
}

uint32_t AlsaRingWritten(void* handle, uint32_t, uint32_t) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  device->ringWrites.fetch_add(1, std::memory_order_release);
  return 0;
}

uint32_t AlsaUnprepareRing(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (Plays(device->request.load())) return ERROR_STILL_PLAYING;
  device->ring.store(nullptr);
  device->ringFrames.store(0);
  return 0;
}

// Lets the writer close the PCM, waiting for it CLOSE_WAIT_MS at most, and not at all for a
// writer that has been at one piece of work for STUCK_NS (it hangs in the server).
uint32_t AlsaClose(void* handle) {
  AlsaDevice* device = Of(handle);
  if (!device) return ERROR_INVALID_HANDLE;
  if (Plays(device->request.load())) return ERROR_STILL_PLAYING;
  device->closeWanted.store(true);
  Signal(device->wakeFd);
  const uint64_t busySince = device->busySinceNs.load();
  if (busySince == 0 || MonotonicNs() - busySince < STUCK_NS) {
    AwaitWriter(device, CLOSE_WAIT_MS, [device] { return device->writerDone.load(); });
  }
  Release(device);
  return 0;
}

uint32_t AlsaErrorText(void*, uint32_t error, char* text, uint32_t capacity) {
  if (!text || capacity == 0) return ERROR_GENERAL;
  const int alsaError = -static_cast<int>(error & 0xFFFFu);
  if ((error & ALSA_ERROR) != 0 && (error >> 16 & 0xFFu) == STEP_OPEN) {
    std::snprintf(text, capacity, "cannot open ALSA device '%s': %s", PCM_NAME, snd_strerror(alsaError));
  } else if ((error & ALSA_ERROR) != 0 && (error >> 16 & 0xFFu) == STEP_CONFIGURE) {
    std::snprintf(text, capacity, "cannot set up ALSA device '%s' for 16-bit stereo: %s", PCM_NAME,
                  snd_strerror(alsaError));
  } else if (error == WAVE_ERROR_NO_MEMORY) {
    std::snprintf(text, capacity, "cannot open ALSA device '%s': out of memory", PCM_NAME);
  } else {
    std::snprintf(text, capacity, "cannot open ALSA device '%s' (error %u)", PCM_NAME, static_cast<unsigned>(error));
  }
  return 0;
}

const WaveDevice alsaWaveDevice = {sizeof(WaveDevice), nullptr,   AlsaOpen,          AlsaPrepareRing, AlsaWriteRing, AlsaGetPosition,
                                   AlsaReset, AlsaUnprepareRing, AlsaClose,       AlsaErrorText, AlsaPause, AlsaRingWritten};

}  // namespace

const WaveDevice* PlatformWaveDevice() { return &alsaWaveDevice; }

}  // namespace xm

/* play_file: plays an XM song on the sound device until its end, or until Ctrl+C.
 *
 *   play_file [--null] SONG.xm
 *
 *   --null  play on the null device instead: nothing is heard, but the song keeps real time
 *           exactly as on a sound card (for machines without sound, and for tests)
 *
 * The song plays once through: it ends where it would start over (where it steps past its
 * last order entry, or jumps back to an order it has already played). Ctrl+C (SIGINT) or
 * SIGTERM stop it early. Either way the player is stopped, everything is released and the
 * exit code is 0. A song that cannot be read or loaded, or a device that cannot be opened,
 * gives exit code 1.
 *
 * How: a player on a device renders the song ahead on a thread of its own (the feeder) and
 * keeps the device fed; this program only watches. XmPlayerGetPosition tells which chunk the
 * device plays now, XmPlayerPlayThroughEnd where the first play-through ends once the
 * feeder has rendered that far (-1 until then).
 *
 * POSIX: nanosleep. A Windows host would call Sleep(ms) instead; signal(SIGINT) works there
 * too (or SetConsoleCtrlHandler for the console's close button as well).
 *
 * Build (see README.md): cc -std=c99 $(pkg-config --cflags xmplayer) play_file.c \
 *                           $(pkg-config --libs xmplayer) -o play_file
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep under -std=c99 */

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xmplayer/xmplayer.h>

#include "example_read_file.h"

#define MIXING_RATE XM_OUTPUT_RATE
#define POLL_MS 10

/* Set by the signal handler, read by the main loop: the one thing a handler may safely do. */
static volatile sig_atomic_t stopRequested = 0;

static void OnStopSignal(int signalNumber) {
  (void)signalNumber;
  stopRequested = 1;
}

static void SleepMs(long ms) {
  struct timespec pause;
  pause.tv_sec = ms / 1000;
  pause.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&pause, NULL); /* a signal cuts it short: the loop looks at the flag at once */
}

int main(int argc, char** argv) {
  XmDeviceKind device = XM_DEVICE_DEFAULT;
  const char* path = NULL;
  size_t songBytes = 0;
  unsigned char* song;
  XmModule* module;
  XmPlayer* player;
  XmPositionReport now;
  XM_INIT_RECORD(now);
  int lastOrder = -1;
  int ended = 0;
  long chunkMs;

  if (argc == 3 && strcmp(argv[1], "--null") == 0) {
    device = XM_DEVICE_NULL;
    path = argv[2];
  } else if (argc == 2 && argv[1][0] != '-') {
    path = argv[1];
  } else {
    fprintf(stderr, "usage: play_file [--null] SONG.xm\n");
    return 2;
  }

  /* Ctrl+C from here on only asks the loop below to end, so the player is always stopped. */
  signal(SIGINT, OnStopSignal);
  signal(SIGTERM, OnStopSignal);

  song = ReadWholeFile("play_file", path, &songBytes);
  if (!song) return 1;
  module = XmLoadModuleFromMemory(song, songBytes, NULL, NULL);
  free(song);
  if (!module) {
    fprintf(stderr, "play_file: %s is not an XM file that can be loaded\n", path);
    return 1;
  }

  player = XmPlayerCreate(device);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    fprintf(stderr, "play_file: cannot start playing %s (no sound device? try --null)\n", path);
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return 1;
  }
  printf("Playing %s%s. Ctrl+C stops.\n", path, device == XM_DEVICE_NULL ? " on the null device" : "");
  fflush(stdout);

  chunkMs = (long)XmPlayerChunkFrames(player) * 1000 / MIXING_RATE;
  while (!stopRequested) {
    int64_t end;
    /* `now` describes the chunk the device plays now; its frame is where that chunk ends. */
    if (!XmPlayerGetPosition(player, &now)) break; /* nothing plays any more */
    end = XmPlayerPlayThroughEnd(player);
    if (end >= 0 && now.frame >= end) {
      /* The end lies inside the chunk that plays now: let that chunk finish. */
      SleepMs(chunkMs);
      ended = 1;
      break;
    }
    if (now.order != lastOrder) {
      lastOrder = now.order;
      printf("order %3u  %d:%02d\n", (unsigned)now.order, (int)(now.timeMs / 60000), (int)(now.timeMs / 1000 % 60));
      fflush(stdout);
    }
    SleepMs(POLL_MS);
  }

  /* Stop first (the feeder thread leaves, the device closes), then release the song. */
  XmPlayerDestroy(player);
  XmFreeModule(module);
  printf("%s\n", ended ? "The song has ended." : "Stopped.");
  return 0;
}

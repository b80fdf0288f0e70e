/* two_songs: renders two XM songs at the same time, each on a thread of its own.
 *
 *   two_songs A.xm A.wav B.xm B.wav CHUNKS
 *
 * Each WAV file holds the first CHUNKS chunks of its song (884 frames each, 16-bit stereo at
 * 44,100 Hz), byte for byte what `render_wav` or `xmrender --chunks CHUNKS` write for that
 * song alone: players share nothing, so one never changes what another renders.
 *
 * Each thread does everything for its song: it loads it (loads may run on any thread, several
 * at once), creates an offline player (the thread that creates a player is its owner and
 * makes all its calls), renders, and releases both.
 *
 * Threads here are POSIX threads. A Windows host would start each one with _beginthreadex
 * (or CreateThread) and wait for both with WaitForMultipleObjects; nothing else changes.
 *
 * Build (see README.md): cc -std=c99 -pthread $(pkg-config --cflags xmplayer) two_songs.c \
 *                           $(pkg-config --libs xmplayer) -o two_songs
 */
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <xmplayer/xmplayer.h>

#include "example_read_file.h"
#include "example_wav.h"

#define CHUNK_BYTES ((unsigned long)XM_CHUNK_FRAMES * BYTES_PER_FRAME)

/* One song's work: what the thread gets, and what it leaves for main to report. */
typedef struct SongJob {
  const char* songPath;
  const char* wavPath;
  long chunks;
  char problem[256]; /* empty when the job succeeded */
  int error;         /* the errno that goes with the problem, or 0; main prints it (strerror
                        is not for threads) */
} SongJob;

/* Writes `chunks` chunks of an offline player to `wav`, after the header. 1 on success. */
static int WriteChunks(XmPlayer* player, long chunks, FILE* wav) {
  const size_t chunkSamples = (size_t)XmPlayerChunkFrames(player) * 2;
  int16_t* pcm = malloc(chunkSamples * sizeof(int16_t));
  unsigned char* bytes = malloc(chunkSamples * 2);
  unsigned char header[WAV_HEADER_BYTES];
  int ok = pcm && bytes;
  long index;
  size_t i;

  if (ok) {
    MakeWavHeader(header, (unsigned long)chunks * (unsigned long)(chunkSamples * 2));
    ok = fwrite(header, 1, sizeof header, wav) == sizeof header;
  }
  for (index = 0; ok && index < chunks; ++index) {
    ok = (XmPlayerRenderChunk(player, pcm, XmPlayerChunkFrames(NULL), NULL) == XM_OK);
    /* Samples come in the host's byte order; a WAV file's are little-endian. */
    for (i = 0; ok && i < chunkSamples; ++i) Put16(bytes + 2 * i, (uint16_t)pcm[i]);
    ok = ok && fwrite(bytes, 1, chunkSamples * 2, wav) == chunkSamples * 2;
  }
  free(pcm);
  free(bytes);
  return ok;
}

/* A thread's whole life: load, render, release. Touches nothing but its own job. */
static void* RenderSong(void* argument) {
  SongJob* job = argument;
  size_t songBytes = 0;
  unsigned char* song;
  XmModule* module;
  XmPlayer* player;
  FILE* wav;
  int ok;

  song = ReadFileBytes(job->songPath, &songBytes, job->problem, sizeof job->problem, &job->error);
  if (!song) return NULL;
  module = XmLoadModuleFromMemory(song, songBytes, NULL, NULL);
  free(song);
  if (!module) {
    snprintf(job->problem, sizeof job->problem, "%s is not an XM file that can be loaded", job->songPath);
    return NULL;
  }
  /* This thread creates the player, so this thread is its owner. */
  player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    snprintf(job->problem, sizeof job->problem, "cannot start rendering %s (out of memory?)", job->songPath);
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return NULL;
  }
  wav = fopen(job->wavPath, "wb");
  ok = wav && WriteChunks(player, job->chunks, wav);
  if (wav && fclose(wav) != 0) ok = 0;
  XmPlayerDestroy(player);
  XmFreeModule(module);
  if (!ok) snprintf(job->problem, sizeof job->problem, "cannot write %s", job->wavPath);
  return NULL;
}

int main(int argc, char** argv) {
  SongJob jobs[2];
  pthread_t threads[2];
  int started[2] = {0, 0};
  char* end = NULL;
  long chunks;
  int failed = 0;
  int i;

  if (argc != 6) {
    fprintf(stderr, "usage: two_songs A.xm A.wav B.xm B.wav CHUNKS\n");
    return 2;
  }
  errno = 0;
  chunks = strtol(argv[5], &end, 10);
  if (errno != 0 || end == argv[5] || *end != '\0' || chunks < 1 ||
      (unsigned long)chunks > WAV_MAX_DATA_BYTES / CHUNK_BYTES) {
    fprintf(stderr, "two_songs: CHUNKS must be a whole number from 1 to what a WAV file holds\n");
    return 2;
  }

  for (i = 0; i < 2; ++i) {
    jobs[i].songPath = argv[1 + 2 * i];
    jobs[i].wavPath = argv[2 + 2 * i];
    jobs[i].chunks = chunks;
    jobs[i].problem[0] = '\0';
    jobs[i].error = 0;
  }
  /* Both threads run at once; main only waits for them. */
  for (i = 0; i < 2; ++i) {
    int error = pthread_create(&threads[i], NULL, RenderSong, &jobs[i]);
    if (error != 0) {
      snprintf(jobs[i].problem, sizeof jobs[i].problem, "cannot start a thread");
      jobs[i].error = error;
    } else {
      started[i] = 1;
    }
  }
  for (i = 0; i < 2; ++i) {
    if (started[i]) pthread_join(threads[i], NULL);
    if (jobs[i].problem[0] != '\0') {
      if (jobs[i].error != 0) {
        fprintf(stderr, "two_songs: %s: %s\n", jobs[i].problem, strerror(jobs[i].error));
      } else {
        fprintf(stderr, "two_songs: %s\n", jobs[i].problem);
      }
      failed = 1;
    }
  }
  return failed ? 1 : 0;
}

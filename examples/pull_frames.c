/* pull_frames: pulls a song's frames a block at a time, as an audio callback asks for them,
 * into a WAV file.
 *
 *   pull_frames IN.xm OUT.wav FRAMES BLOCK
 *
 * OUT.wav holds the first FRAMES frames of the song, 16-bit stereo at 44,100 Hz, pulled BLOCK
 * frames at a time (the last pull takes what is left). Whatever BLOCK is, the frames are those
 * of `xmrender`: with FRAMES a whole number of chunks (884 frames each) the files are equal.
 *
 * How: a player made with XM_DEVICE_NONE renders on the calling thread; XmPlayerRender writes
 * exactly the frames asked for (16-bit here; XM_SAMPLE_F32 gives floats of full scale 1.0),
 * rendering the player's chunks as it needs them and handing them out in pieces.
 *
 * Build (see README.md): cc -std=c99 $(pkg-config --cflags xmplayer) pull_frames.c \
 *                           $(pkg-config --libs xmplayer) -o pull_frames
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <xmplayer/xmplayer.h>

#include "example_read_file.h"
#include "example_wav.h"

#define MAX_BLOCK 1048576L

/* Writes `frames` frames of an offline player to `wav` after the header, `block` at a time.
 * 1 on success. */
static int WriteFrames(XmPlayer* player, long frames, long block, FILE* wav) {
  int16_t* pcm = malloc((size_t)block * 2 * sizeof(int16_t));
  unsigned char* bytes = malloc((size_t)block * BYTES_PER_FRAME);
  unsigned char header[WAV_HEADER_BYTES];
  int ok = pcm && bytes;
  long done = 0;
  long i;

  if (ok) {
    MakeWavHeader(header, (unsigned long)frames * BYTES_PER_FRAME);
    ok = fwrite(header, 1, sizeof header, wav) == sizeof header;
  }
  while (ok && done < frames) {
    const long count = frames - done < block ? frames - done : block;
    /* The frames of song written come back (fewer only once a repeat count ends the song;
     * by default it plays for ever); -1 is an error. */
    ok = XmPlayerRender(player, pcm, (int32_t)count, XM_SAMPLE_S16) == (int32_t)count;
    /* Samples come in the host's byte order; a WAV file's are little-endian. */
    for (i = 0; ok && i < count * 2; ++i) Put16(bytes + 2 * i, (uint16_t)pcm[i]);
    ok = ok && fwrite(bytes, 1, (size_t)count * BYTES_PER_FRAME, wav) == (size_t)count * BYTES_PER_FRAME;
    done += count;
  }
  free(pcm);
  free(bytes);
  return ok;
}

/* A whole number from `text` in [1, most]; 0 when it is not one. */
static long ParseCount(const char* text, unsigned long most) {
  char* end = NULL;
  long value;
  errno = 0;
  value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || (unsigned long)value > most) return 0;
  return value;
}

int main(int argc, char** argv) {
  long frames;
  long block;
  size_t songBytes = 0;
  unsigned char* song;
  XmModule* module;
  XmPlayer* player;
  FILE* wav;
  int ok;

  if (argc != 5) {
    fprintf(stderr, "usage: pull_frames IN.xm OUT.wav FRAMES BLOCK\n");
    return 2;
  }
  frames = ParseCount(argv[3], WAV_MAX_DATA_BYTES / BYTES_PER_FRAME);
  block = ParseCount(argv[4], MAX_BLOCK);
  if (!frames || !block) {
    fprintf(stderr, "pull_frames: FRAMES (up to what a WAV file holds) and BLOCK (up to %ld) must be whole numbers from 1\n",
            MAX_BLOCK);
    return 2;
  }

  song = ReadWholeFile("pull_frames", argv[1], &songBytes);
  if (!song) return 1;
  module = XmLoadModuleFromMemory(song, songBytes, NULL, NULL);
  free(song);
  if (!module) {
    fprintf(stderr, "pull_frames: %s is not an XM file that can be loaded\n", argv[1]);
    return 1;
  }

  player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    fprintf(stderr, "pull_frames: cannot start rendering (out of memory?)\n");
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return 1;
  }

  wav = fopen(argv[2], "wb");
  ok = wav && WriteFrames(player, frames, block, wav);
  if (wav && fclose(wav) != 0) ok = 0;

  XmPlayerDestroy(player);
  XmFreeModule(module);
  if (!ok) {
    fprintf(stderr, "pull_frames: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

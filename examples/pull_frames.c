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

#define WAV_HEADER_BYTES 44
#define BYTES_PER_FRAME 4 /* 16-bit left, 16-bit right */
#define MIXING_RATE ((unsigned long)XM_OUTPUT_RATE)
#define WAV_MAX_DATA_BYTES (0xFFFFFFFFUL - 36) /* the header's RIFF size field is 32 bits */
#define MAX_BLOCK 1048576L

/* Reads a whole file into a block from malloc; prints why and returns NULL when it cannot. */
static unsigned char* ReadWholeFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  size_t capacity = 0;
  size_t used = 0;
  int failed = 0;
  if (!file) {
    fprintf(stderr, "pull_frames: cannot read %s: %s\n", path, strerror(errno));
    return NULL;
  }
  for (;;) {
    size_t got;
    if (used == capacity) {
      size_t larger = capacity ? capacity * 2 : 65536;
      unsigned char* grown = realloc(bytes, larger);
      if (!grown) {
        fprintf(stderr, "pull_frames: %s does not fit in memory\n", path);
        failed = 1;
        break;
      }
      bytes = grown;
      capacity = larger;
    }
    got = fread(bytes + used, 1, capacity - used, file);
    used += got;
    if (got == 0) break; /* the end, or an error (told apart below) */
  }
  if (!failed && ferror(file)) {
    fprintf(stderr, "pull_frames: cannot read %s\n", path);
    failed = 1;
  }
  fclose(file);
  if (failed) {
    free(bytes);
    return NULL;
  }
  *size = used;
  return bytes;
}

static void Put16(unsigned char* at, unsigned long value) {
  at[0] = (unsigned char)(value & 0xFF);
  at[1] = (unsigned char)((value >> 8) & 0xFF);
}

static void Put32(unsigned char* at, unsigned long value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, (value >> 16) & 0xFFFF);
}

/* The canonical 44-byte header of a 16-bit stereo PCM WAV file; every field little-endian. */
static void MakeWavHeader(unsigned char header[WAV_HEADER_BYTES], unsigned long dataBytes) {
  memcpy(header, "RIFF", 4);
  Put32(header + 4, 36 + dataBytes);
  memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);                             /* size of the fmt chunk */
  Put16(header + 20, 1);                              /* PCM */
  Put16(header + 22, 2);                              /* channels */
  Put32(header + 24, MIXING_RATE);                    /* frames per second */
  Put32(header + 28, MIXING_RATE * BYTES_PER_FRAME);  /* bytes per second */
  Put16(header + 32, BYTES_PER_FRAME);                /* bytes per frame */
  Put16(header + 34, 16);                             /* bits per sample */
  memcpy(header + 36, "data", 4);
  Put32(header + 40, dataBytes);
}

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

  song = ReadWholeFile(argv[1], &songBytes);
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

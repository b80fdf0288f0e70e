/* render_wav: renders the start of an XM song to a WAV file, without a sound device.
 *
 *   render_wav IN.xm OUT.wav CHUNKS
 *
 * OUT.wav holds exactly what a sound device would have received from the song's start:
 * CHUNKS chunks of 884 frames, 16-bit stereo at 44,100 Hz (a song that ends starts over, as
 * it does when it plays). The bytes equal those of `xmrender --chunks CHUNKS IN.xm OUT.wav`.
 *
 * How: the file is read into memory and loaded with XmLoadModuleFromMemory; a player made
 * with XM_DEVICE_NONE has no device and no thread of its own: each XmPlayerRenderChunk call
 * renders the next chunk on the calling thread, as fast as the machine goes.
 *
 * Build (see README.md): cc -std=c99 $(pkg-config --cflags xmplayer) render_wav.c \
 *                           $(pkg-config --libs xmplayer) -o render_wav
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <xmplayer/xmplayer.h>

#include "example_read_file.h"
#include "example_wav.h"

#define CHUNK_BYTES ((unsigned long)XM_CHUNK_FRAMES * BYTES_PER_FRAME)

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
    /* The chunk's position report (order, row, time) is not needed here: NULL. */
    ok = (XmPlayerRenderChunk(player, pcm, XmPlayerChunkFrames(NULL), NULL) == XM_OK);
    /* Samples come in the host's byte order; a WAV file's are little-endian. */
    for (i = 0; ok && i < chunkSamples; ++i) Put16(bytes + 2 * i, (uint16_t)pcm[i]);
    ok = ok && fwrite(bytes, 1, chunkSamples * 2, wav) == chunkSamples * 2;
  }
  free(pcm);
  free(bytes);
  return ok;
}

int main(int argc, char** argv) {
  const char* inPath;
  const char* outPath;
  char* end = NULL;
  long chunks;
  size_t songBytes = 0;
  unsigned char* song;
  XmModule* module;
  XmPlayer* player;
  FILE* wav;
  int ok;

  if (argc != 4) {
    fprintf(stderr, "usage: render_wav IN.xm OUT.wav CHUNKS\n");
    return 2;
  }
  inPath = argv[1];
  outPath = argv[2];
  errno = 0;
  chunks = strtol(argv[3], &end, 10);
  if (errno != 0 || end == argv[3] || *end != '\0' || chunks < 1 ||
      (unsigned long)chunks > WAV_MAX_DATA_BYTES / CHUNK_BYTES) {
    fprintf(stderr, "render_wav: CHUNKS must be a whole number from 1 to what a WAV file holds\n");
    return 2;
  }

  /* Load. The loader copies what it keeps, so the file's bytes can go right after. */
  song = ReadWholeFile("render_wav", inPath, &songBytes);
  if (!song) return 1;
  module = XmLoadModuleFromMemory(song, songBytes, NULL, NULL);
  free(song);
  if (!module) {
    fprintf(stderr, "render_wav: %s is not an XM file that can be loaded\n", inPath);
    return 1;
  }

  /* An offline player: XmPlayerStart renders the first chunks at once, and each
   * XmPlayerRenderChunk hands out the next one. */
  player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    fprintf(stderr, "render_wav: cannot start rendering (out of memory?)\n");
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return 1;
  }

  wav = fopen(outPath, "wb");
  ok = wav && WriteChunks(player, chunks, wav);
  if (wav && fclose(wav) != 0) ok = 0;

  /* The player first (it stops), then the module it played. */
  XmPlayerDestroy(player);
  XmFreeModule(module);
  if (!ok) {
    fprintf(stderr, "render_wav: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

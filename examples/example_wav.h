/* The examples' WAV files: the canonical 44-byte header of 16-bit stereo PCM at the player's
 * default rate, and little-endian numbers. Included by the examples that write WAV files. */
#ifndef EXAMPLE_WAV_H
#define EXAMPLE_WAV_H

#include <string.h>

#include <xmplayer/xmplayer.h>

#define WAV_HEADER_BYTES 44
#define BYTES_PER_FRAME 4 /* 16-bit left, 16-bit right */
#define MIXING_RATE ((unsigned long)XM_OUTPUT_RATE)
#define WAV_MAX_DATA_BYTES (0xFFFFFFFFUL - 36) /* the header's RIFF size field is 32 bits */

static inline void Put16(unsigned char* at, unsigned long value) {
  at[0] = (unsigned char)(value & 0xFF);
  at[1] = (unsigned char)((value >> 8) & 0xFF);
}

static inline void Put32(unsigned char* at, unsigned long value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, (value >> 16) & 0xFFFF);
}

/* The canonical 44-byte header of a 16-bit stereo PCM WAV file; every field little-endian. */
static inline void MakeWavHeader(unsigned char header[WAV_HEADER_BYTES], unsigned long dataBytes) {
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

#endif

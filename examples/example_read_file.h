/* The examples' one way to read a song: the whole file into memory.
 * Included by the examples; a program of your own may copy it as it is. */
#ifndef EXAMPLE_READ_FILE_H
#define EXAMPLE_READ_FILE_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads a whole file into a block from malloc; prints why (after `program`'s name) and returns
 * NULL when it cannot. */
static inline unsigned char* ReadWholeFile(const char* program, const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  size_t capacity = 0;
  size_t used = 0;
  int failed = 0;
  if (!file) {
    fprintf(stderr, "%s: cannot read %s: %s\n", program, path, strerror(errno));
    return NULL;
  }
  for (;;) {
    size_t got;
    if (used == capacity) {
      size_t larger = capacity ? capacity * 2 : 65536;
      unsigned char* grown = realloc(bytes, larger);
      if (!grown) {
        fprintf(stderr, "%s: %s does not fit in memory\n", program, path);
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
    fprintf(stderr, "%s: cannot read %s\n", program, path);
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

#endif

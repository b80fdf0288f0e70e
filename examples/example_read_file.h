/* The examples' one way to read a song: the whole file into memory.
 * Included by the examples; a program of your own may copy it as it is. */
#ifndef EXAMPLE_READ_FILE_H
#define EXAMPLE_READ_FILE_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads a whole file into a block from malloc. When it cannot: NULL, why in `problem` (at most
 * `capacity` bytes) and the errno that goes with it in `*error` (0 when none does). Prints
 * nothing, so that any thread may call it. */
static inline unsigned char* ReadFileBytes(const char* path, size_t* size, char* problem, size_t capacity,
                                           int* error) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  size_t allocated = 0;
  size_t used = 0;
  int failed = 0;
  *error = 0;
  if (!file) {
    *error = errno;
    snprintf(problem, capacity, "cannot read %s", path);
    return NULL;
  }
  for (;;) {
    size_t got;
    if (used == allocated) {
      size_t larger = allocated ? allocated * 2 : 65536;
      unsigned char* grown = realloc(bytes, larger);
      if (!grown) {
        snprintf(problem, capacity, "%s does not fit in memory", path);
        failed = 1;
        break;
      }
      bytes = grown;
      allocated = larger;
    }
    got = fread(bytes + used, 1, allocated - used, file);
    used += got;
    if (got == 0) break; /* the end, or an error (told apart below) */
  }
  if (!failed && ferror(file)) {
    snprintf(problem, capacity, "cannot read %s", path);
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

/* The same, printing why (after `program`'s name) when it cannot. */
static inline unsigned char* ReadWholeFile(const char* program, const char* path, size_t* size) {
  char problem[512];
  int error = 0;
  unsigned char* bytes = ReadFileBytes(path, size, problem, sizeof problem, &error);
  if (!bytes) {
    if (error != 0) {
      fprintf(stderr, "%s: %s: %s\n", program, problem, strerror(error));
    } else {
      fprintf(stderr, "%s: %s\n", program, problem);
    }
  }
  return bytes;
}

#endif

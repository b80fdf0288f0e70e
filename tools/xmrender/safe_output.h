// An output file that appears at its path only once it is complete: it is written to a
// temporary file in the target's folder and renamed into place when everything succeeded, so
// a failure leaves whatever was at the path as it was. Standard output ("-") and a path that
// names something other than a regular file (a device such as /dev/null, a pipe) are written
// directly; they cannot be taken back and cannot seek.
#ifndef TOOLS_XMRENDER_SAFE_OUTPUT_H
#define TOOLS_XMRENDER_SAFE_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeOutput {
  FILE* file;
  bool direct;            // written in place, without a temporary file
  bool standardOutput;
  int error;              // the first errno of a failed operation; 0 while none failed
  std::string finalPath;  // where the file goes (symbolic links followed)
  std::string tempPath;   // empty when direct
};

// Opens `path` for writing; "-" is standard output when `dashIsStandardOutput`. False with
// `error` set when no file can be written there (checked before anything is rendered).
bool SafeOutputOpen(SafeOutput* output, const char* path, bool dashIsStandardOutput);

// Writes `count` bytes; false (with `error` set) once any write has failed.
bool SafeOutputWrite(SafeOutput* output, const void* bytes, size_t count);

// Writes `count` bytes again at the start of the file (not for direct outputs).
bool SafeOutputRewriteStart(SafeOutput* output, const void* bytes, size_t count);

// Flushes and closes the file; false with `error` set when any of the data did not get there.
bool SafeOutputClose(SafeOutput* output);

// Renames the closed temporary file into place; false with `error` set.
bool SafeOutputPublish(SafeOutput* output);

// Closes the file if open and removes the temporary file: the path stays as it was.
void SafeOutputDiscard(SafeOutput* output);

#endif

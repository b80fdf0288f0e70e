// Stream callbacks over an open file or standard input, read as the loader goes: nothing of
// the file is kept beyond one block. A regular file is reached through seeks; anything else
// (a pipe, a terminal, a device) is read forward only: a forward seek reads and drops, and the
// last bytes read stay in the block, so the short steps back the loader takes inside a header
// are served from memory. A step back past them fails the stream (ESPIPE).
#ifndef TOOLS_COMMON_FILE_STREAM_H
#define TOOLS_COMMON_FILE_STREAM_H

#include <cstdint>
#include <cstdio>

#include "xmplayer/xmplayer.h"

constexpr int32_t FILE_STREAM_BLOCK_BYTES = 64 * 1024;
constexpr int32_t FILE_STREAM_KEPT_BYTES = 4 * 1024;  // bytes behind the read position a pipe keeps

struct FileStream {
  FILE* file;
  bool ownsFile;        // false for standard input
  bool seekable;        // a regular file
  int error;            // the first errno of a failed read or seek; 0 while none failed
  int64_t position;     // where the loader's next read starts
  int64_t fileOffset;   // where the file itself stands
  int64_t blockStart;   // file offset of block[0]
  int32_t blockBytes;   // bytes of the file held in block
  uint8_t block[FILE_STREAM_BLOCK_BYTES];
};

// Opens `path` for reading ("-" is standard input). False with errno set when it cannot be
// opened or is a folder.
bool FileStreamOpen(FileStream* stream, const char* path);
void FileStreamClose(FileStream* stream);

// The five stream callbacks; the source handed to the load is an open FileStream.
const XmStreamCallbacks* FileStreamCallbacks();

#endif

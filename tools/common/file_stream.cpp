/*
 * Serves the loader's reads, seeks and tells out of one block of the file held in a FileStream.
 * ReadStream copies from the block while the position lies inside it and otherwise calls Reach to
 * refill it. Reach seeks a regular file straight to the position. It reads a forward-only source
 * on until the position falls inside, keeping the last FILE_STREAM_KEPT_BYTES each time. The first
 * failed read or seek stays in error and stops every later refill. FileStreamOpen must succeed
 * before the callbacks go to the load, and FileStreamClose closes only a file it opened itself.
 */
#include "tools/common/file_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif


namespace {

// Reads the next part of the file into the block, after the bytes kept from before it.
// False at the end of the file or on an error.
bool ReadOn(FileStream* stream, int32_t keep) {
  // The kept bytes are the block's tail, moved to its front, and blockStart moves so block[0]
  // still maps to the byte it holds. Example: 64 KiB held from offset 0, keep 4096: fileOffset is
  // 65536, so the block now starts at 61440.
  keep = std::min(keep, stream->blockBytes);
  std::memmove(stream->block, stream->block + stream->blockBytes - keep, static_cast<size_t>(keep));
  stream->blockStart = stream->fileOffset - keep;
  stream->blockBytes = keep;
  errno = 0;
  const size_t got = std::fread(stream->block + keep, 1, static_cast<size_t>(FILE_STREAM_BLOCK_BYTES - keep),
                                stream->file);
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. Only the
  // first error is recorded, with EIO when errno was left at 0.
  if (got == 0 && std::ferror(stream->file) && stream->error == 0) stream->error = errno ? errno : EIO;
  stream->blockBytes += static_cast<int32_t>(got);
  stream->fileOffset += static_cast<int64_t>(got);
  return got > 0;
}

// Makes the block hold the byte at `position`. False at the end of the file or on an error.
bool Reach(FileStream* stream) {
  // Once an error is recorded the stream is finished, so every later read comes back short.
  if (stream->error != 0) return false;
  if (stream->seekable) {
    // A regular file is read afresh from the position with no bytes kept, and the seek is skipped
    // when the file already stands there. fseek takes a long, so a position past LONG_MAX fails
    // with EINVAL.
    if (stream->position != stream->fileOffset) {
      errno = 0;
      if (stream->position > LONG_MAX || std::fseek(stream->file, static_cast<long>(stream->position), SEEK_SET) != 0) {
        stream->error = errno ? errno : EINVAL;
        return false;
      }
      stream->fileOffset = stream->position;
    }
    stream->blockBytes = 0;
    return ReadOn(stream, 0);
  }
  // A forward-only source cannot go back, so a position before the kept bytes fails the stream
  // with ESPIPE.
  if (stream->position < stream->blockStart) {
    stream->error = ESPIPE;
    return false;
  }
  // A forward gap is read and dropped one block at a time, and each refill keeps the last 4 KiB.
  while (stream->position >= stream->blockStart + stream->blockBytes) {
    if (!ReadOn(stream, FILE_STREAM_KEPT_BYTES)) return false;
  }
  return true;
}

void* OpenStream(void* source) { return source; }

void CloseStream(void*) {}

// Returns fewer than count bytes at the end or after an error, and 0 when nothing could be read. A
// position already inside the block is served with no file access.
int32_t ReadStream(uint8_t* destination, int32_t count, void* handle) {
  auto* stream = static_cast<FileStream*>(handle);
  int32_t copied = 0;
  while (copied < count) {
    const int64_t held = stream->blockStart + stream->blockBytes - stream->position;
    if (stream->position >= stream->blockStart && held > 0) {
      // Here held is at most blockBytes, 64 KiB at most, so the cast to int32_t cannot overflow.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(held, count - copied));
      std::memcpy(destination + copied, stream->block + (stream->position - stream->blockStart), static_cast<size_t>(n));
      stream->position += n;
      copied += n;
      continue;
    }
    if (!Reach(stream)) break;
  }
  return copied;
}

// The end of a regular file is its size; a pipe's end is found by reading it all.
int64_t EndOfStream(FileStream* stream) {
  // A regular file's size comes from fstat without moving anything, and if fstat fails the current
  // position is taken as the end.
  if (stream->seekable) {
    struct stat status;
    if (fstat(fileno(stream->file), &status) == 0) return static_cast<int64_t>(status.st_size);
    return stream->position;
  }
  // A pipe is read through to its end. Only the last kept bytes stay in the block, so a seek back
  // from the end is served only within them.
  stream->position = stream->blockStart + stream->blockBytes;
  while (Reach(stream)) stream->position = stream->blockStart + stream->blockBytes;
  return stream->position;
}

// whence 0, 1 and 2 act as SEEK_SET, SEEK_CUR and SEEK_END, and any other value leaves the
// position where it is. A target before 0 is held at 0. Apart from whence 2, nothing is read until
// the next ReadStream.
void SeekStream(void* handle, int32_t offset, int32_t whence) {
  auto* stream = static_cast<FileStream*>(handle);
  int64_t target = stream->position;
  if (whence == 0) target = offset;
  if (whence == 1) target = stream->position + offset;
  if (whence == 2) target = EndOfStream(stream) + offset;
  stream->position = std::max<int64_t>(target, 0);
}

// Any position past INT32_MAX is reported as INT32_MAX.
int32_t TellStream(void* handle) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<FileStream*>(handle)->position, INT32_MAX));
}

}  // namespace

bool FileStreamOpen(FileStream* stream, const char* path) {
  // Only a path of exactly "-" means standard input, and FileStreamClose never closes it.
  stream->ownsFile = std::strcmp(path, "-") != 0;
  if (stream->ownsFile) {
    stream->file = std::fopen(path, "rb");
    if (!stream->file) return false;
  } else {
    stream->file = stdin;
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  }
  struct stat status;
  // The error is saved before FileStreamClose runs and restored into errno afterwards, so whatever
  // fclose does to errno cannot replace it.
  int error = fstat(fileno(stream->file), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (error != 0) {
    FileStreamClose(stream);
    errno = error;
    return false;
  }
  // Standard input is read from where it stands, as a stream, whatever it is.
  stream->seekable = stream->ownsFile && S_ISREG(status.st_mode);
  // Standard input also starts at position 0 wherever it stands, so its offsets count from there.
  stream->error = 0;
  stream->position = 0;
  stream->fileOffset = 0;
  stream->blockStart = 0;
  stream->blockBytes = 0;
  return true;
}

void FileStreamClose(FileStream* stream) {
  if (stream->file && stream->ownsFile) std::fclose(stream->file);
  stream->file = nullptr;
}

const XmStreamCallbacks* FileStreamCallbacks() {
  // A single static table serves every stream. The load's source is the FileStream, which
  // OpenStream returns unchanged as the handle.
  static const XmStreamCallbacks callbacks = {OpenStream, CloseStream, ReadStream, SeekStream, TellStream};
  return &callbacks;
}

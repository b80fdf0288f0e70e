/*
 * Writes output files so that a path changes only when the file is complete. SafeOutputOpen
 * chooses a direct stream (standard output, a device or a pipe) or a hidden temporary file beside
 * the target. SafeOutputWrite stops at the first failure. SafeOutputClose flushes, and then
 * SafeOutputPublish renames the temporary over the target or SafeOutputDiscard removes it.
 * Temporary paths sit in a fixed table so that a signal handler can unlink them.
 */
#include "tools/xmrender/safe_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Temporary files still to be published, removed when a signal ends the program first.
constexpr int MAX_PENDING = 4;
constexpr size_t MAX_PENDING_PATH = 4096;
// A free slot starts with a 0 byte. Plain arrays let the handler read them without allocating.
char pendingPaths[MAX_PENDING][MAX_PENDING_PATH];

void RemovePendingAndReraise(int signalNumber) {
  for (char* path : pendingPaths) {
    if (path[0] != '\0') unlink(path);
  }
  // The default action is restored before the signal is raised again, so the program ends with
  // that signal's own status instead of returning to the interrupted code.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void AddPending(const std::string& path) {
  static bool handlersInstalled = false;
  if (!handlersInstalled) {
    handlersInstalled = true;
    for (int signalNumber : {SIGINT, SIGTERM
#ifndef _WIN32
                             , SIGHUP
#endif
         }) {
      std::signal(signalNumber, RemovePendingAndReraise);
    }
  }
  // A path too long for a slot, or a fifth pending path, is not recorded.
  if (path.size() >= MAX_PENDING_PATH) return;
  for (char* slot : pendingPaths) {
    if (slot[0] == '\0') {
      std::memcpy(slot, path.c_str(), path.size() + 1);
      return;
    }
  }
}

void DropPending(const std::string& path) {
  for (char* slot : pendingPaths) {
    if (path == slot) slot[0] = '\0';
  }
}

bool Fail(SafeOutput* output, int error) {
  // Only the first failure is kept. An errno of 0, such as from a short write that set none,
  // becomes EIO.
  if (output->error == 0) output->error = error != 0 ? error : EIO;
  return false;
}

// The file a path leads to once its symbolic links are followed; the path itself when it names
// nothing yet.
std::string FollowLinks(const char* path) {
#ifdef _WIN32
  return path;
#else
  char* resolved = realpath(path, nullptr);
  if (!resolved) return path;
  std::string followed = resolved;
  std::free(resolved);
  return followed;
#endif
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets (0666 less the umask), or those of the file it replaces.
void TakePermissions(int descriptor, const struct stat* replaced) {
#ifdef _WIN32
  (void)descriptor;
  (void)replaced;
#else
  mode_t mode;
  if (replaced) {
    mode = replaced->st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and put straight back. With
    // umask 022, a new file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(descriptor, mode);
#endif
}

bool OpenTemporary(SafeOutput* output, const struct stat* replaced) {
  // The temporary sits beside the target: out/song.wav gets out/.song.wav.XXXXXX, so the final
  // rename stays within one filesystem.
  std::string pattern = FolderOf(output->finalPath) + "/." + NameOf(output->finalPath) + ".XXXXXX";
  const int descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) return Fail(output, errno);
  output->tempPath = pattern;
  AddPending(output->tempPath);
  TakePermissions(descriptor, replaced);
#ifdef _WIN32
  _setmode(descriptor, _O_BINARY);
#endif
  output->file = fdopen(descriptor, "wb");
  if (!output->file) {
    const int error = errno;
    close(descriptor);
    // Discard runs while file is still null, so it only unlinks the temporary and frees its
    // pending slot.
    SafeOutputDiscard(output);
    return Fail(output, error);
  }
  return true;
}

}  // namespace

bool SafeOutputOpen(SafeOutput* output, const char* path, bool dashIsStandardOutput) {
  *output = SafeOutput{};
  if (dashIsStandardOutput && std::strcmp(path, "-") == 0) {
    output->file = stdout;
    output->direct = true;
    output->standardOutput = true;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return true;
  }
  if (path[0] == '\0') return Fail(output, ENOENT);
  // Links are followed first, so the rename replaces the file a link points to rather than the
  // link itself.
  output->finalPath = FollowLinks(path);
  struct stat status;
  if (stat(output->finalPath.c_str(), &status) != 0) {
    if (errno != ENOENT) return Fail(output, errno);
    return OpenTemporary(output, nullptr);
  }
  if (S_ISDIR(status.st_mode)) return Fail(output, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    output->direct = true;
    output->file = std::fopen(output->finalPath.c_str(), "wb");
    return output->file != nullptr || Fail(output, errno);
  }
  // A file the user may not write stays as it is, as it would with a plain open.
  if (access(output->finalPath.c_str(), W_OK) != 0) return Fail(output, errno);
  return OpenTemporary(output, &status);
}

bool SafeOutputWrite(SafeOutput* output, const void* bytes, size_t count) {
  if (output->error != 0) return false;
  // errno is cleared first, so a failed write that sets no errno is reported as EIO.
  errno = 0;
  if (std::fwrite(bytes, 1, count, output->file) != count) return Fail(output, errno);
  return true;
}

bool SafeOutputRewriteStart(SafeOutput* output, const void* bytes, size_t count) {
  if (output->error != 0) return false;
  errno = 0;
  if (std::fseek(output->file, 0, SEEK_SET) != 0) return Fail(output, errno);
  return SafeOutputWrite(output, bytes, count);
}

bool SafeOutputClose(SafeOutput* output) {
  if (!output->file) return output->error == 0;
  errno = 0;
  if (std::fflush(output->file) != 0 || std::ferror(output->file)) Fail(output, errno);
  // Standard output is flushed but left open for the rest of the program.
  if (!output->standardOutput) {
    errno = 0;
    if (std::fclose(output->file) != 0) Fail(output, errno);
  }
  output->file = nullptr;
  return output->error == 0;
}

bool SafeOutputPublish(SafeOutput* output) {
  if (output->direct) return true;
#ifdef _WIN32
  if (!MoveFileExA(output->tempPath.c_str(), output->finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Fail(output, EACCES);
  }
#else
  // rename replaces an existing target in one step, so the path always holds either the old file
  // or the complete new one.
  if (std::rename(output->tempPath.c_str(), output->finalPath.c_str()) != 0) return Fail(output, errno);
#endif
  // Once renamed, the temporary name is gone, and dropping it leaves the signal handler nothing to
  // remove.
  DropPending(output->tempPath);
  output->tempPath.clear();
  return true;
}

void SafeOutputDiscard(SafeOutput* output) {
  if (output->file && !output->standardOutput) std::fclose(output->file);
  output->file = nullptr;
  if (!output->tempPath.empty()) {
    unlink(output->tempPath.c_str());
    DropPending(output->tempPath);
    output->tempPath.clear();
  }
}

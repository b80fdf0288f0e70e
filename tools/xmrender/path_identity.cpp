/*
 * Decides whether two command-line paths name one file. IdentifyPath records, for a path or for
 * the descriptor "-" stands for, whether it exists, whether it is regular, its device and file
 * number, and for a named path its absolute form. SameFile compares two records by device and file
 * number where both exist and numbers are known, and by resolved paths otherwise.
 */
#include "tools/xmrender/path_identity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string Resolve(const char* path) {
#ifdef _WIN32
  char full[4096];
  return _fullpath(full, path, sizeof full) ? full : path;
#else
  if (char* resolved = realpath(path, nullptr)) {
    std::string whole = resolved;
    std::free(resolved);
    return whole;
  }
  // Not there yet: its folder resolved, and its own name.
  const std::string text = path;
  const size_t slash = text.find_last_of('/');
  // The folder is taken from the last slash: "a/b" gives "a", "/b" gives "/", and a bare "b" gives
  // ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  char* resolvedFolder = realpath(folder.c_str(), nullptr);
  // When even the folder cannot be resolved, the text is kept as given, so it only matches an
  // identical text.
  if (!resolvedFolder) return text;
  // The root adds no second slash: "/x" gives "/x", not "//x".
  std::string whole = std::string(resolvedFolder) + (std::strcmp(resolvedFolder, "/") == 0 ? "" : "/") + name;
  std::free(resolvedFolder);
  return whole;
#endif
}

}  // namespace

PathIdentity IdentifyPath(const char* path, int standardDescriptor) {
  PathIdentity identity{};
  struct stat status;
  // Only the exact text "-" with a descriptor is a standard stream; it gets no resolved path, so
  // it can match only by file number.
  const bool standard = standardDescriptor >= 0 && std::strcmp(path, "-") == 0;
  identity.exists = standard ? fstat(standardDescriptor, &status) == 0 : stat(path, &status) == 0;
  if (identity.exists) {
    identity.regular = S_ISREG(status.st_mode);
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.fileNumber = static_cast<uint64_t>(status.st_ino);
  }
  if (!standard) identity.resolved = Resolve(path);
  return identity;
}

bool SameFile(const PathIdentity& a, const PathIdentity& b) {
  if (a.exists && b.exists) {
    if (!a.regular || !b.regular) return false;
    // Windows gives no file numbers: there the resolved paths decide.
    if (a.fileNumber != 0) return a.device == b.device && a.fileNumber == b.fileNumber;
  }
  if (a.resolved.empty() || b.resolved.empty()) return false;
#ifdef _WIN32
  return _stricmp(a.resolved.c_str(), b.resolved.c_str()) == 0;
#else
  return a.resolved == b.resolved;
#endif
}

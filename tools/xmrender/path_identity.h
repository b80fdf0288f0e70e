// Whether two paths of the command line name the same file: the same regular file (device and
// file number) where both exist, or the same path once folders and symbolic links are resolved
// where one is still to be written. Devices, pipes and terminals may be named twice: writing to
// one never destroys what another reads. "-" stands for the standard input or output it is given.
#ifndef TOOLS_XMRENDER_PATH_IDENTITY_H
#define TOOLS_XMRENDER_PATH_IDENTITY_H

#include <cstdint>
#include <string>

struct PathIdentity {
  bool exists;
  bool regular;  // a regular file
  uint64_t device;
  uint64_t fileNumber;
  std::string resolved;  // absolute, links followed; empty for a standard stream
};

// `standardDescriptor` is the descriptor "-" stands for, or -1 when "-" is an ordinary name.
PathIdentity IdentifyPath(const char* path, int standardDescriptor);

bool SameFile(const PathIdentity& a, const PathIdentity& b);

#endif

#include "tools/xmplay/song_file.h"

#include "tools/common/load_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

SongFile LoadSongFile(const std::string& path) {
  SongFile song{nullptr, "", ""};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    song.problem = "cannot read " + path + ": " + std::strerror(errno);
    return song;
  }
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError != 0) {
    song.problem = "cannot read " + path + ": " + std::strerror(readError);
    return song;
  }
  XmLoadInfo info{};
  song.module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, &info);
  if (!song.module) {
    song.problem = LoadFailureText(path, info);
  } else if (info.truncated) {
    song.warning = TruncationText(path, info);
  }
  return song;
}

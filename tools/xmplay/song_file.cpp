#include "tools/xmplay/song_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

std::string DescribeLoadFailure(const std::string& name, const XmLoadInfo& info) {
  switch (info.status) {
    case XM_LOAD_NOT_XM:
      return name + " is not an XM file: it does not start with \"Extended Module: \"";
    case XM_LOAD_HEADER_CUT:
      return name + " is too short for an XM file: it ends at byte " + std::to_string(info.bytesRead) +
             ", inside the " + std::to_string(info.bytesExpected) + "-byte header";
    case XM_LOAD_NO_SOURCE:
      return name + " is empty";
    case XM_LOAD_TOO_MANY_CHANNELS:
      return name + " has more than 32 channels, more than the player has";
    case XM_LOAD_TOO_MANY_SAMPLES:
      return name + " has an instrument of more than 16 samples";
    case XM_LOAD_OFFSET_TOO_LARGE:
      return name + " has a header size that points past 2 GB";
    default:
      return "out of memory loading " + name;
  }
}

SongFile LoadSongFile(const std::string& path) {
  SongFile song{nullptr, "", "", {}};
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
    song.problem = bytes.empty() ? path + " is empty" : DescribeLoadFailure(path, info);
  } else if (info.truncated) {
    song.warning = path + ": truncated at byte " + std::to_string(info.bytesRead) + " of the expected " +
                   std::to_string(info.bytesExpected) + "; playing what it holds";
  }
  if (song.module) song.bytes = std::move(bytes);
  return song;
}

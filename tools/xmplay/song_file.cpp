#include "tools/xmplay/song_file.h"

#include <cerrno>
#include <cstring>

#include "tools/common/file_stream.h"
#include "tools/common/load_messages.h"

SongFile LoadSongFile(const std::string& path) {
  SongFile song{nullptr, "", ""};
  static FileStream input;  // one block of the file at a time, whatever its size
  // "-" names a file here: standard input is the keyboard.
  if (!FileStreamOpen(&input, path == "-" ? "./-" : path.c_str())) {
    song.problem = "cannot read " + path + ": " + std::strerror(errno);
    return song;
  }
  XmLoadInfo info;
  XM_INIT_RECORD(info);
  song.module = XmLoadModuleWith(FileStreamCallbacks(), &input, nullptr, &info);
  const int readError = input.error;
  FileStreamClose(&input);
  if (readError != 0) {
    XmFreeModule(song.module);
    song.module = nullptr;
    song.problem = "cannot read " + path + ": " + std::strerror(readError);
  } else if (!song.module) {
    song.problem = LoadFailureText(path, info);  // an empty file is XM_LOAD_NO_SOURCE: "is empty"
  } else if (info.truncated) {
    song.warning = TruncationText(path, info);
  }
  return song;
}

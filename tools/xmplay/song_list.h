// The files to play out of the command line's files and folders.
#ifndef TOOLS_XMPLAY_SONG_LIST_H
#define TOOLS_XMPLAY_SONG_LIST_H

#include <string>
#include <vector>

// Whether the file's first bytes are an XM file's or a MOD file's.
bool LooksLikeSong(const std::string& path);

// Each argument that names a folder becomes the songs in it and in its folders, by
// LooksLikeSong, in name order (a folder's files and folders sorted together by name); any
// other argument stays as it is. A folder that holds no song, or cannot be read, is named in
// `problems`.
std::vector<std::string> ExpandFolders(const std::vector<std::string>& arguments, std::vector<std::string>* problems);

#endif

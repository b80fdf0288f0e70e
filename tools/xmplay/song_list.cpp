/*
 * Turns the command line's arguments into the songs to play. ExpandFolders keeps each non-folder
 * argument as given and hands each folder to AddFolder. AddFolder walks the folder depth first in
 * filename order and keeps the regular files whose first bytes LooksLikeSong accepts. A folder
 * that cannot be read, or that adds no song, becomes a problem text, and expansion goes on with
 * the next argument.
 */
#include "tools/xmplay/song_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char XM_MAGIC[] = "Extended Module: ";
constexpr size_t MOD_SIGNATURE_AT = 1080;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The signatures of 4-channel MOD files and their many-channel kin.
bool IsModSignature(const unsigned char* s) {
  for (const char* known : {"M.K.", "M!K!", "FLT4", "FLT8"})
    if (std::memcmp(s, known, 4) == 0) return true;
  if (IsDigit(s[0]) && std::memcmp(s + 1, "CHN", 3) == 0) return true;
  return IsDigit(s[0]) && IsDigit(s[1]) && (std::memcmp(s + 2, "CH", 2) == 0 || std::memcmp(s + 2, "CN", 2) == 0);
}

// Adds the songs of `folder` and its folders to `songs`, in name order.
void AddFolder(const fs::path& folder, std::vector<std::string>* songs, std::error_code* error) {
  std::vector<fs::path> entries;
  // The first error stops the listing, and the return below then adds nothing from this folder.
  for (fs::directory_iterator it(folder, *error), end; !*error && it != end; it.increment(*error))
    entries.push_back(it->path());
  if (*error) return;
  // Files and subfolders share one filename order, so "a.xm", then folder "b", then "c.xm".
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const fs::path& entry : entries) {
    std::error_code ignored;
    if (fs::is_directory(entry, ignored)) {
      std::error_code inner;
      AddFolder(entry, songs, &inner);  // an unreadable folder inside is passed over
    } else if (fs::is_regular_file(entry, ignored) && LooksLikeSong(entry.string())) {
      songs->push_back(entry.string());
    }
  }
}

}  // namespace

bool LooksLikeSong(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // Large enough to reach the four signature bytes that start at MOD_SIGNATURE_AT.
  unsigned char head[MOD_SIGNATURE_AT + 4];
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // The minus one leaves out the string's terminating zero, so only the magic's visible characters
  // must match.
  if (read >= sizeof XM_MAGIC - 1 && std::memcmp(head, XM_MAGIC, sizeof XM_MAGIC - 1) == 0) return true;
  // A file shorter than MOD_SIGNATURE_AT + 4 bytes can never pass as MOD.
  return read == sizeof head && IsModSignature(head + MOD_SIGNATURE_AT);
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& arguments, std::vector<std::string>* problems) {
  std::vector<std::string> songs;
  for (const std::string& argument : arguments) {
    std::error_code error;
    // A path whose status cannot be read counts as no folder and is kept unchanged.
    if (!fs::is_directory(argument, error)) {
      songs.push_back(argument);
      continue;
    }
    // The count before the walk shows whether this folder added any song.
    const size_t before = songs.size();
    AddFolder(argument, &songs, &error);
    if (error) {
      problems->push_back("cannot read the folder " + argument + ": " + error.message());
    } else if (songs.size() == before) {
      problems->push_back(argument + " holds no XM or MOD file");
    }
  }
  return songs;
}

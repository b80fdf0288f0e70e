// Writes the program's song from its score and its instrument recipes.
//   songgen SCORE OUTPUT.xm [--report]
// --report prints the play time of every order entry, the effects used and the sizes.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "tools/songgen/echo.h"
#include "tools/songgen/instruments.h"
#include "tools/songgen/play_time.h"
#include "tools/songgen/score.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// Sample bytes count two per value for 16-bit samples. Order start times are frames divided by
// 44,100. Effect and volume column names go into sets, so each one prints once, in sorted order.
void PrintReport(const XmwSong& song, const PlayTrace& trace, size_t fileBytes) {
  std::printf("file: %zu bytes, %zu patterns, %zu orders, %zu instruments\n", fileBytes, song.patterns.size(),
              song.orders.size(), song.instruments.size());
  for (size_t i = 0; i < song.instruments.size(); ++i) {
    size_t bytes = 0;
    for (const XmwSample& sample : song.instruments[i].samples)
      bytes += sample.data.size() * (sample.sixteenBit ? 2 : 1);
    std::printf("instrument %2zu %-12s %6zu sample bytes\n", i + 1, song.instruments[i].name.c_str(), bytes);
  }
  for (size_t i = 0; i < trace.orderStartFrame.size(); ++i)
    std::printf("order %2zu pattern %2d starts at %8.3f s\n", i, song.orders[i],
                trace.orderStartFrame[i] / 44100.0);
  std::printf("song leaves its last order at %.3f s; orders in sequence: %s\n", trace.endFrame / 44100.0,
              trace.inSequence ? "yes" : "no");
  std::set<std::string> effects, volumeCommands;
  for (const XmwPattern& pattern : song.patterns)
    for (const XmwCell& cell : pattern.cells) {
      if (cell.effect || cell.param) {
        char name[4];
        // Effect codes below 10 print as a digit and higher ones as letters from A. For E and 0x21
        // the parameter's high nibble picks the sub-command and is added to the name, so E with
        // parameter 0x62 prints as "E6".
        std::snprintf(name, sizeof name, "%c", cell.effect < 10 ? '0' + cell.effect : 'A' + cell.effect - 10);
        if (cell.effect == 0xE) std::snprintf(name, sizeof name, "E%X", cell.param >> 4);
        if (cell.effect == 0x21) std::snprintf(name, sizeof name, "X%X", cell.param >> 4);
        effects.insert(name);
      }
      // Bytes 0x10..0x5F are set-volume commands (kinds 1..5). Higher bytes pick their kind from
      // the high nibble, so 0x8A lands on kind 8, "fine-".
      if (cell.volume >= 0x10) {
        static const char* kinds[] = {"set", "set", "set", "set", "set", "set", "slide-", "slide+",
                                      "fine-", "fine+", "vibspeed", "vibrato", "pan", "panslideL",
                                      "panslideR", "porta"};
        volumeCommands.insert(kinds[cell.volume >> 4]);
      }
    }
  std::printf("%zu effects:", effects.size());
  for (const std::string& name : effects) std::printf(" %s", name.c_str());
  std::printf("\n%zu volume column commands:", volumeCommands.size());
  for (const std::string& name : volumeCommands) std::printf(" %s", name.c_str());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two or three arguments are accepted, and the third must be --report. A usage error
  // exits with 2 and every other failure with 1.
  if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "--report") != 0) || argc > 4) {
    std::fprintf(stderr, "usage: songgen SCORE OUTPUT.xm [--report]\n");
    return 2;
  }
  ScoreSong score;
  if (!ReadScore(argv[1], score)) return 1;
  XmwSong song;
  song.name = score.name;
  song.tracker = "songgen";
  song.channels = static_cast<uint16_t>(score.channels);
  song.speed = static_cast<uint16_t>(score.speed);
  song.bpm = static_cast<uint16_t>(score.bpm);
  song.restartPosition = static_cast<uint16_t>(score.restart);
  song.flags = 1;
  song.orders = score.orders;
  song.patterns = score.patterns;
  song.instruments = BuildInstruments();
  // The check comes before TracePlay because TracePlay indexes song.patterns by order entry
  // without any bounds check.
  for (uint8_t entry : song.orders)
    if (entry >= song.patterns.size()) {
      std::fprintf(stderr, "songgen: order entry %d names no pattern\n", entry);
      return 1;
    }
  // The trace is taken from the patterns as read from the score. ApplyEchoes uses it to follow the
  // rows in the order they play.
  PlayTrace trace = TracePlay(song);
  if (!ApplyEchoes(song, score.echoes, trace)) return 1;
  std::vector<uint8_t> bytes = WriteXm(song);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "songgen: cannot write %s\n", argv[2]);
    return 1;
  }
  // The report is printed only after the file has been written, so the size it shows is that of
  // the bytes written.
  if (argc == 4) PrintReport(song, trace, bytes.size());
  return 0;
}

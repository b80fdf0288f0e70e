// Plays a song on the platform's sound device at a rate of its own, through the public
// interface alone, for a given time, then stops: what the device heard must equal
// `xmrender --rate RATE` (with --repeat COUNT: one song to its stop, then silence).
//   rate_player SONG RATE SECONDS [REPEAT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "xmplayer/xmplayer.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: rate_player SONG RATE SECONDS [REPEAT]\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(file);
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_DEFAULT;
  config.rate = std::atoi(argv[2]);
  XmPlayer* player = nullptr;
  if (!module || XmPlayerCreateWithConfig(&config, &player) != XM_OK) {
    std::fprintf(stderr, "rate_player: no module or no player\n");
    return 1;
  }
  if (argc == 5) XmPlayerSetRepeatCount(player, std::atoi(argv[4]));
  if (XmPlayerStart(player, module) != XM_OK) {
    char why[256];
    XmPlayerDeviceError(player, why, sizeof why);
    std::fprintf(stderr, "rate_player: %s\n", why);
    return 1;
  }
  std::printf("Playing at %d Hz\n", config.rate);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(std::atof(argv[3]) * 1000)));
  XmPositionReport position;
  XM_INIT_RECORD(position);
  XmPlayerGetPosition(player, &position);
  std::printf("Stopped at frame %lld, %d play-through(s) ended, %s\n", static_cast<long long>(position.frame),
              position.playThroughs, position.ended ? "ended" : "playing");
  XmPlayerDestroy(player);
  XmFreeModule(module);
  return 0;
}

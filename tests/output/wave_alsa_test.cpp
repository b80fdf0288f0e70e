// The ALSA wave device against a real sound server: a private PulseAudio with a null sink,
// started here and ended by its process id on every way out (and by the kernel if this
// process dies first). Its monitor is recorded to check the bytes that were played.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_out.h"
#include "tests/support/memory_song.h"

using namespace xm;

namespace {

// The ALSA device through its table, under the names of the operations it stands for.
struct WaveOut;
uint32_t WaveOutOpen(WaveOut** device, int32_t rate) {
  void* handle = nullptr;
  uint32_t result = PlatformWaveDevice()->open(nullptr, rate, &handle);
  *device = static_cast<WaveOut*>(handle);
  return result;
}
uint32_t WaveOutPrepareRing(WaveOut* device, void* ring, uint32_t bytes) {
  return PlatformWaveDevice()->prepareRing(device, ring, bytes);
}
uint32_t WaveOutWriteRing(WaveOut* device) { return PlatformWaveDevice()->writeRing(device); }
uint32_t WaveOutGetPosition(WaveOut* device, uint32_t* bytesPlayed) {
  return PlatformWaveDevice()->getPosition(device, bytesPlayed);
}
uint32_t WaveOutReset(WaveOut* device) { return PlatformWaveDevice()->reset(device); }
uint32_t WaveOutUnprepareRing(WaveOut* device) { return PlatformWaveDevice()->unprepareRing(device); }
uint32_t WaveOutClose(WaveOut* device) { return PlatformWaveDevice()->close(device); }

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t RATE = 44100;
constexpr uint32_t RING_FRAMES = 88400;

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// A child process that dies with the test and is ended by its id otherwise.
struct ChildProcess {
  pid_t pid = -1;

  // `outputPath` receives its standard output, `logPath` its standard error.
  bool Start(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& logPath) {
    pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (output >= 0) dup2(output, 1);
      if (log >= 0) dup2(log, 2);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return true;
  }
  bool Running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    return true;
  }
  void Stop(int signal = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, signal);
    for (int wait = 0; wait < 200; ++wait) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ChildProcess() { Stop(SIGKILL); }
};

bool CanConnect(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// A private sound server with a null sink at 44,100 Hz, reached through ALSA's pulse
// plugin; it and the recorder end with the fixture.
class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xm-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime = pattern;
    socketPath = runtime + "/native";
    WriteText(runtime + "/null.pa",
              "load-module module-null-sink sink_name=nullsink rate=44100 channels=2\n"
              "set-default-sink nullsink\n"
              "load-module module-native-protocol-unix socket=" + socketPath + " auth-anonymous=1\n");
    setenv("HOME", runtime.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    ASSERT_TRUE(server.Start({"pulseaudio", "-n", "-F", runtime + "/null.pa", "--daemonize=no",
                              "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no", "--high-priority=no"},
                             "/dev/null", runtime + "/server.log"));
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!CanConnect(socketPath)) {
      ASSERT_TRUE(server.Running()) << "pulseaudio did not start (is it installed?):\n"
                                    << ReadText(runtime + "/server.log");
      ASSERT_LT(Clock::now(), deadline) << "pulseaudio never opened its socket";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void TearDown() override {
    recorder.Stop(SIGTERM);
    server.Stop(SIGTERM);
    if (!runtime.empty()) {
      std::string command = "rm -rf '" + runtime + "'";
      (void)std::system(command.c_str());
    }
  }
  // Records the null sink's monitor as raw 16-bit stereo frames.
  void StartRecorder() {
    ASSERT_TRUE(recorder.Start({"parec", "-d", "nullsink.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                                "--latency-msec=20"},
                               runtime + "/capture.raw", runtime + "/recorder.log"));
  }
  std::vector<int16_t> Recorded() {
    std::vector<uint8_t> bytes = ReadFileBytes(runtime + "/capture.raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  std::string runtime;
  std::string socketPath;
  ChildProcess server;
  ChildProcess recorder;
};

// Every ring frame names itself: left = index mod 2^15, right = index / 2^15 + 1, so the
// recording shows which ring frame was heard when, and no frame is silent.
std::vector<int16_t> MakeIndexRing() {
  std::vector<int16_t> ring(RING_FRAMES * 2);
  for (uint32_t i = 0; i < RING_FRAMES; ++i) {
    ring[2 * i] = static_cast<int16_t>(i & 0x7FFF);
    ring[2 * i + 1] = static_cast<int16_t>((i >> 15) + 1);
  }
  return ring;
}

uint32_t PositionFrames(WaveOut* device) {
  uint32_t bytes = 0;
  EXPECT_EQ(WaveOutGetPosition(device, &bytes), 0u);
  return bytes / 4;
}

TEST_F(SoundServerTest, PlaysTheLoopedRingInOrderAtTheRealRate) {
  StartRecorder();
  // An idle null sink runs slow for up to two seconds after it wakes.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(recorder.Running()) << ReadText(runtime + "/recorder.log");

  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  EXPECT_EQ(PositionFrames(device), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  Clock::time_point start = Clock::now();

  // The position never goes backwards and runs at the real rate, round the ring's end.
  uint32_t last = 0;
  uint32_t atHalfSecond = 0;
  Clock::time_point halfSecond;
  while (Clock::now() - start < std::chrono::milliseconds(2800)) {
    uint32_t frames = PositionFrames(device);
    ASSERT_GE(frames, last);
    last = frames;
    if (!atHalfSecond && Clock::now() - start >= std::chrono::milliseconds(500)) {
      atHalfSecond = frames;
      halfSecond = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - halfSecond).count();
  double rate = (last - atHalfSecond) / seconds / RATE;
  EXPECT_GT(rate, 0.95);
  EXPECT_LT(rate, 1.05);
  EXPECT_GT(last, RING_FRAMES);  // past the ring's end: the loop went on

  ASSERT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(PositionFrames(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PositionFrames(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  recorder.Stop(SIGTERM);

  // What the sink played: silence, then ring frames in order round the ring's end, then
  // silence again after the reset. The server drops the first few milliseconds of every
  // new stream (a stream of its own tools loses them too), so the run may begin a little
  // after frame 0.
  std::vector<int16_t> heard = Recorded();
  size_t frames = heard.size() / 2;
  size_t first = 0;
  while (first < frames && heard[2 * first] == 0 && heard[2 * first + 1] == 0) ++first;
  ASSERT_LT(first, frames) << "nothing was heard";
  uint32_t firstIndex = static_cast<uint32_t>(heard[2 * first]) + ((static_cast<uint32_t>(heard[2 * first + 1]) - 1) << 15);
  EXPECT_LT(firstIndex, static_cast<uint32_t>(RATE / 10)) << "the first ring frame heard";
  size_t played = 0;
  while (first + played < frames) {
    uint32_t index = static_cast<uint32_t>((firstIndex + played) % RING_FRAMES);
    const int16_t* frame = &heard[2 * (first + played)];
    if (frame[0] != ring[2 * index] || frame[1] != ring[2 * index + 1]) break;
    ++played;
  }
  EXPECT_GT(played, RING_FRAMES + RING_FRAMES / 5) << "frames heard in ring order";
  size_t stray = 0;
  for (size_t i = first + played; i < frames; ++i) stray += heard[2 * i] != 0 || heard[2 * i + 1] != 0;
  EXPECT_EQ(stray, 0u) << "frames after the ring stopped";
}

TEST_F(SoundServerTest, ResetThenWriteStartsTheRingAgain) {
  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  WaveOut* second = nullptr;
  ASSERT_EQ(WaveOutOpen(&second, RATE), 0u);  // every player opens a device of its own
  EXPECT_NE(second, device);
  EXPECT_EQ(WaveOutClose(second), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(WaveOutWriteRing(device), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    uint32_t frames = PositionFrames(device);
    EXPECT_GT(frames, RATE / 10u) << "run " << run;
    EXPECT_LT(frames, RATE * 6u / 10u) << "run " << run;
    EXPECT_NE(WaveOutClose(device), 0u);  // not while the ring plays
    ASSERT_EQ(WaveOutReset(device), 0u);
  }
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  // Closed for good (the handle is gone with it), and a new open works.
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

TEST_F(SoundServerTest, AServerThatGoesAwayStopsThePositionAndNothingHangs) {
  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop(SIGKILL);

  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t stopped = PositionFrames(device);
  double cpuBefore = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(PositionFrames(device), stopped);
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.2) << "the writer must not spin on a dead device";

  Clock::time_point start = Clock::now();
  EXPECT_EQ(WaveOutReset(device), 0u);
  WaveOutUnprepareRing(device);
  WaveOutClose(device);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  WaveOut* again = nullptr;
  EXPECT_NE(WaveOutOpen(&again, RATE), 0u);
  EXPECT_EQ(again, nullptr);
}

// Runs `open` with standard error redirected to a file; returns what was written there.
std::string StandardErrorOf(uint32_t* result, WaveOut** device) {
  char path[] = "/tmp/xm-stderr-XXXXXX";
  int file = mkstemp(path);
  int saved = dup(2);
  dup2(file, 2);
  *result = WaveOutOpen(device, RATE);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::string text = ReadText(path);
  unlink(path);
  return text;
}

TEST(WaveAlsaWithoutServer, OpenFailsCleanlyAndSilently) {
  char pattern[] = "/tmp/xm-nosound-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string runtime = pattern;
  setenv("HOME", runtime.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + runtime + "/no-such-socket").c_str(), 1);

  uint32_t result = 0;
  WaveOut* device = reinterpret_cast<WaveOut*>(&result);
  Clock::time_point start = Clock::now();
  std::string errors = StandardErrorOf(&result, &device);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(errors, "");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  rmdir(runtime.c_str());
}

// ALSA's null plugin takes every frame at once and reports no delay: the device's own
// clock must pace it, or the engine would race through the song.
TEST(WaveAlsaWithoutPacing, TheDevicesOwnClockKeepsTheRealRate) {
  char pattern[] = "/tmp/xm-nullpcm-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  WriteText(folder + "/asound.conf", "pcm.!default { type null }\n");
  setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);

  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t early = PositionFrames(device);
  Clock::time_point earlyTime = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  uint32_t late = PositionFrames(device);
  double seconds = std::chrono::duration<double>(Clock::now() - earlyTime).count();
  double rate = (late - early) / seconds / RATE;
  EXPECT_GT(rate, 0.95);
  EXPECT_LT(rate, 1.05);
  double sinceStart = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LE(late, static_cast<uint32_t>(sinceStart * RATE) + 100u);
  EXPECT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  unlink((folder + "/asound.conf").c_str());
  rmdir(folder.c_str());
}

}  // namespace

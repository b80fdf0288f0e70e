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
    setenv("HOME", runtime.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    StartServer(socketPath);
  }
  // Starts the server (again, after a test ended it) at `socket` and waits until it takes
  // connections. `sinkOptions` are further arguments of the null sink.
  void StartServer(const std::string& socket, const std::string& sinkOptions = "") {
    WriteText(runtime + "/null.pa",
              "load-module module-null-sink sink_name=nullsink rate=44100 channels=2" + sinkOptions + "\n"
              "set-default-sink nullsink\n"
              "load-module module-native-protocol-unix socket=" + socket + " auth-anonymous=1\n");
    ASSERT_TRUE(server.Start({"pulseaudio", "-n", "-F", runtime + "/null.pa", "--daemonize=no",
                              "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no", "--high-priority=no"},
                             "/dev/null", runtime + "/server.log"));
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!CanConnect(socket)) {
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
  // Records the null sink's monitor as raw 16-bit stereo frames (of the server at `socket`).
  void StartRecorder(const std::string& socket = "") {
    ASSERT_TRUE(recorder.Start({"parec", "--server=unix:" + (socket.empty() ? socketPath : socket), "-d",
                                "nullsink.monitor", "--format=s16le", "--rate=44100", "--channels=2",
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

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The position's rate against the real one over `milliseconds`.
double PositionRate(WaveOut* device, int milliseconds) {
  uint32_t before = PositionFrames(device);
  Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  uint32_t after = PositionFrames(device);
  return (after - before) / std::chrono::duration<double>(Clock::now() - start).count() / RATE;
}

// The ring frame a recorded frame names (MakeIndexRing), or -1 for silence.
int64_t RingIndexOf(const int16_t* frame) {
  if (frame[0] == 0 && frame[1] == 0) return -1;
  return static_cast<int64_t>(static_cast<uint16_t>(frame[0])) + ((static_cast<int64_t>(frame[1]) - 1) << 15);
}

// How far ring frame `heard` lies after ring frame `expected`, going round the ring:
// between -RING_FRAMES / 2 and RING_FRAMES / 2.
int64_t RingDistance(int64_t heard, int64_t expected) {
  int64_t distance = (heard - expected) % RING_FRAMES;
  if (distance > RING_FRAMES / 2) distance -= RING_FRAMES;
  if (distance < -static_cast<int64_t>(RING_FRAMES / 2)) distance += RING_FRAMES;
  return distance;
}

TEST_F(SoundServerTest, AServerThatGoesAwayLeavesTheClockRunningAndANewOneHearsTheRightPart) {
  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_GT(PositionFrames(device), 0u);
  server.Stop(SIGKILL);

  // The position runs on at the real rate, and trying the server again costs next to nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double cpuBefore = ProcessCpuSeconds();
  double rate = PositionRate(device, 1000);
  EXPECT_GT(rate, 0.95);
  EXPECT_LT(rate, 1.05);
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.2) << "the writer must not spin on a lost server";

  // A new server takes the old one's place (its socket moves in once the recorder has kept
  // its sink awake for a while: an idle null sink runs slow for up to two seconds). Within
  // 2 s the device plays the ring again, from where the position is (less the frames a
  // server drops from a new stream and the recorder's lag).
  const std::string waiting = runtime + "/native-new";
  StartServer(waiting);
  StartRecorder(waiting);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_EQ(rename(waiting.c_str(), socketPath.c_str()), 0);
  Clock::time_point serverBack = Clock::now();
  int64_t heardAfterMs = -1;
  int64_t firstHeard = -1;
  uint32_t positionWhenHeard = 0;
  while (MsSince(serverBack) < 4000 && firstHeard < 0) {
    std::vector<int16_t> heard = Recorded();
    for (size_t i = 0; i + 1 < heard.size() && firstHeard < 0; i += 2) firstHeard = RingIndexOf(&heard[i]);
    if (firstHeard >= 0) {
      heardAfterMs = MsSince(serverBack);
      positionWhenHeard = PositionFrames(device);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(firstHeard, 0) << "the ring was not heard again";
  EXPECT_LT(heardAfterMs, 2000);
  int64_t distance = RingDistance(firstHeard, positionWhenHeard % RING_FRAMES);
  EXPECT_GT(distance, -RATE / 2) << "heard ring frame " << firstHeard << " at position " << positionWhenHeard;
  EXPECT_LT(distance, RATE / 10) << "heard ring frame " << firstHeard << " at position " << positionWhenHeard;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  Clock::time_point start = Clock::now();
  EXPECT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  EXPECT_LT(MsSince(start), 250);

  // From the first frame heard on, the ring in order.
  std::vector<int16_t> heard = Recorded();
  size_t first = 0;
  while (first + 1 < heard.size() / 2 && RingIndexOf(&heard[2 * first]) < 0) ++first;
  size_t inOrder = 0;
  while (2 * (first + inOrder) + 1 < heard.size() &&
         RingIndexOf(&heard[2 * (first + inOrder)]) == static_cast<int64_t>((firstHeard + inOrder) % RING_FRAMES)) {
    ++inOrder;
  }
  EXPECT_GT(inOrder, static_cast<size_t>(RATE / 4)) << "frames heard in ring order";
}

uint32_t WaveOutPause(WaveOut* device, bool paused) { return PlatformWaveDevice()->pause(device, paused ? 1 : 0); }

// Paused, the position stands and the sink hears nothing; resumed, the ring plays on from
// the very next frame. The sink here never rewinds: one that does stops a paused stream at
// once by taking back what it had mixed ahead, which its monitor has recorded already, so
// the recording would repeat or skip up to a sink latency across the pause.
TEST_F(SoundServerTest, APauseStandsAndPlaysOnFromTheNextFrame) {
  server.Stop(SIGTERM);
  StartServer(socketPath, " norewinds=1");
  StartRecorder();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // an idle null sink runs slow at first
  ASSERT_TRUE(recorder.Running()) << ReadText(runtime + "/recorder.log");
  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  EXPECT_NE(WaveOutPause(device, true), 0u);  // nothing plays yet
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  ASSERT_EQ(WaveOutPause(device, true), 0u);
  const uint32_t stood = PositionFrames(device);
  EXPECT_GT(stood, RATE / 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the writer's stall limit
  EXPECT_EQ(PositionFrames(device), stood);
  ASSERT_EQ(WaveOutPause(device, false), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const uint32_t after = PositionFrames(device);
  EXPECT_GT(after, stood + RATE / 2u);
  EXPECT_LT(after, stood + RATE);
  ASSERT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  recorder.Stop(SIGTERM);

  // Sound, a silence of about the pause, and sound again that goes on from the next frame.
  std::vector<int16_t> heard = Recorded();
  const size_t frames = heard.size() / 2;
  size_t at = 0;
  while (at < frames && RingIndexOf(&heard[2 * at]) < 0) ++at;
  ASSERT_LT(at, frames) << "nothing was heard";
  int64_t expected = RingIndexOf(&heard[2 * at]);
  size_t before = 0;
  while (at < frames && RingIndexOf(&heard[2 * at]) == expected % RING_FRAMES) {
    ++expected;
    ++before;
    ++at;
  }
  size_t silence = 0;
  while (at < frames && RingIndexOf(&heard[2 * at]) < 0) {
    ++silence;
    ++at;
  }
  ASSERT_LT(at, frames) << "nothing was heard after the pause";
  const int64_t resumedAt = RingIndexOf(&heard[2 * at]);
  EXPECT_EQ(RingDistance(resumedAt, expected % RING_FRAMES), 0)
      << "the first frame after the pause: " << resumedAt << " after " << expected - 1;
  expected = resumedAt;
  size_t afterPause = 0;
  while (at < frames && RingIndexOf(&heard[2 * at]) == expected % RING_FRAMES) {
    ++expected;
    ++afterPause;
    ++at;
  }
  EXPECT_GT(before, RATE / 2u);
  EXPECT_GT(silence, RATE * 13u / 10u);
  EXPECT_LT(silence, RATE * 17u / 10u);
  EXPECT_GT(afterPause, RATE / 2u);
}

// Nothing the player calls waits on a frozen server (SIGSTOP: its socket stays open and
// never answers): an open goes on without it, a stop returns at once.
TEST_F(SoundServerTest, AFrozenServerHoldsUpNoCallAndTheClockRunsOn) {
  std::vector<int16_t> ring = MakeIndexRing();
  WaveOut* device = nullptr;
  kill(server.pid, SIGSTOP);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);  // goes on without it
  EXPECT_LT(MsSince(start), 400);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PositionFrames(device), 0u) << "nothing was heard: the song's clock has not started";
  start = Clock::now();
  EXPECT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  EXPECT_LT(MsSince(start), 250);
  kill(server.pid, SIGCONT);

  ASSERT_EQ(WaveOutOpen(&device, RATE), 0u);
  ASSERT_EQ(WaveOutPrepareRing(device, ring.data(), RING_FRAMES * 4), 0u);
  ASSERT_EQ(WaveOutWriteRing(device), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const uint32_t atFreeze = PositionFrames(device);
  ASSERT_GT(atFreeze, 0u);
  kill(server.pid, SIGSTOP);
  Clock::time_point frozen = Clock::now();
  // Held a while at most (the frames handed over, a measure a second old), then on by the
  // clock: after 2.5 s the position has caught up with the time that passed, but for what
  // the server's last answers may have cost (a stream behind by less than 0.3 s is followed).
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const double passed = std::chrono::duration<double>(Clock::now() - frozen).count();
  const double kept = static_cast<double>(PositionFrames(device) - atFreeze) / RATE;
  EXPECT_NEAR(kept, passed, 0.4);
  start = Clock::now();
  EXPECT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  EXPECT_LT(MsSince(start), 250);
  kill(server.pid, SIGCONT);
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
  // The device says why, in one line, for the program to show.
  char text[160] = "?";
  ASSERT_EQ(PlatformWaveDevice()->errorText(nullptr, result, text, sizeof text), 0u);
  const std::string reason = text;
  const std::string prefix = "cannot open ALSA device 'default': ";
  EXPECT_EQ(reason.substr(0, prefix.size()), prefix) << reason;
  EXPECT_GT(reason.size(), prefix.size()) << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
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

  // Paused, that clock stands too, and resumed it runs on from there.
  ASSERT_EQ(WaveOutPause(device, true), 0u);
  const uint32_t stood = PositionFrames(device);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PositionFrames(device), stood);
  ASSERT_EQ(WaveOutPause(device, false), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t resumed = PositionFrames(device);
  EXPECT_GT(resumed, stood + RATE / 5u);
  EXPECT_LT(resumed, stood + RATE / 2u);
  EXPECT_EQ(WaveOutReset(device), 0u);
  EXPECT_EQ(WaveOutUnprepareRing(device), 0u);
  EXPECT_EQ(WaveOutClose(device), 0u);
  unlink((folder + "/asound.conf").c_str());
  rmdir(folder.c_str());
}

}  // namespace

// The live program's cost: runs it (standard input and output on /dev/null, so it shows its
// panel there and reads no keys), until it ends by itself or for S seconds and then SIGTERM,
// and prints its processor time, share of one core, and peak memory. With the
// device_start_shim preloaded (bench/live_program.sh does that), also the times from the
// start to the device's first calls.
//   live_program_bench [--seconds S] PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A "Name:   value kB" line of /proc/PID/status, in kB; -1 when missing.
int64_t StatusKb(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  char line[256];
  int64_t value = -1;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof(line), file)) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      value = std::strtoll(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--seconds") == 0) {
    seconds = std::atof(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: live_program_bench [--seconds S] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int64_t launchNs = MonotonicNs();
  setenv("XM_BENCH_LAUNCH_NS", std::to_string(launchNs).c_str(), 1);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execvp(argv[first], argv + first);
    _exit(127);
  }

  int64_t peakAnonKb = 0, peakRssKb = 0;
  int status = 0;
  rusage usage{};
  bool stopped = false;
  for (;;) {
    pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    int64_t anon = StatusKb(child, "RssAnon");
    int64_t rss = StatusKb(child, "VmRSS");
    if (anon > peakAnonKb) peakAnonKb = anon;
    if (rss > peakRssKb) peakRssKb = rss;
    if (!stopped && seconds > 0 && MonotonicNs() - launchNs >= static_cast<int64_t>(seconds * 1e9)) {
      kill(child, SIGTERM);
      stopped = true;
    }
    usleep(20000);
  }
  const double wall = static_cast<double>(MonotonicNs() - launchNs) * 1e-9;
  const double user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6;
  const double system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
  std::printf("wall %.2f s, processor %.3f s (user %.3f, system %.3f): %.2f %% of one core\n", wall, user + system,
              user, system, 100.0 * (user + system) / wall);
  std::printf("peak resident %ld kB (sampled %lld kB, of which anonymous %lld kB); %ld context switches\n",
              usage.ru_maxrss, static_cast<long long>(peakRssKb), static_cast<long long>(peakAnonKb),
              usage.ru_nvcsw + usage.ru_nivcsw);
  if (WIFEXITED(status)) std::printf("exit code %d\n", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) std::printf("ended by signal %d\n", WTERMSIG(status));
  return 0;
}

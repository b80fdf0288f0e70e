/* Preloaded into the live program by bench/live_program.sh: notes when the program first
 * opens the ALSA device, has it configured, hands it its first frames and starts it, in ms
 * after live_program_bench launched it (XM_BENCH_LAUNCH_NS), into the file named by
 * XM_BENCH_MARKS (written again at each new mark: a process ended by a signal keeps them).
 * Built there with the C compiler; not a part of any build of the project. */
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double marks[4] = {-1, -1, -1, -1};
static const char* const names[4] = {"snd_pcm_open called", "snd_pcm_hw_params done", "first frames handed over",
                                     "snd_pcm_start called"};

static double SinceLaunchMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* launch = getenv("XM_BENCH_LAUNCH_NS");
  double launchNs = launch ? atof(launch) : 0.0;
  return ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - launchNs) / 1e6;
}

static void WriteMarks(void) {
  const char* path = getenv("XM_BENCH_MARKS");
  if (!path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  for (int i = 0; i < 4; ++i) fprintf(file, "%s: %.1f ms\n", names[i], marks[i]);
  fclose(file);
}

static void Mark(int which) {
  if (marks[which] >= 0) return;
  marks[which] = SinceLaunchMs();
  WriteMarks();
}

int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
  Mark(0);
  int (*real)(snd_pcm_t**, const char*, snd_pcm_stream_t, int) = dlsym(RTLD_NEXT, "snd_pcm_open");
  return real(pcm, name, stream, mode);
}

int snd_pcm_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
  int (*real)(snd_pcm_t*, snd_pcm_hw_params_t*) = dlsym(RTLD_NEXT, "snd_pcm_hw_params");
  int result = real(pcm, params);
  Mark(1);
  return result;
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
  snd_pcm_sframes_t (*real)(snd_pcm_t*, const void*, snd_pcm_uframes_t) = dlsym(RTLD_NEXT, "snd_pcm_writei");
  snd_pcm_sframes_t result = real(pcm, buffer, size);
  if (result > 0) Mark(2);
  return result;
}

int snd_pcm_start(snd_pcm_t* pcm) {
  Mark(3);
  int (*real)(snd_pcm_t*) = dlsym(RTLD_NEXT, "snd_pcm_start");
  return real(pcm);
}

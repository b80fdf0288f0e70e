// Compares what a sound server played (a raw capture of its monitor) with the offline render
// of the same song, and prints what it finds as NAME=VALUE lines for the e2e scripts.
//   audio_match [--lead-near SECONDS] [--close-gaps] CAPTURE.raw RENDER.wav [REPORTS.txt]
//
// The capture is silence, then the song from some frame near its start (a server drops the
// first frames of a new stream), then silence again once the program stopped the sound.
// The sounding stretch is aligned with the render first by exact equality (a server that
// passes samples through), else by the highest normalised correlation (a server that
// converts); then it is compared frame by frame over its whole length.
//
// With --close-gaps, silences of at least 50 ms inside the sounding stretch (a pause) are
// taken out before the comparison: a sound that goes on after a pause with the very next frame
// then equals the render in one piece. It prints how many it took out and their length.
//
// With the render's position reports (xmrender --reports), it also tells where the chunk
// whose report first names order 44 begins in the capture: from then on the program sees
// order 44 as the audible one, and the hold before its stop begins.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kChunkFrames = 884;
constexpr int kFinalOrder = 44;
// How far into the render the first captured frame may lie: the server's dropped start, or
// with --lead-near, this far either way of where a capture that begins mid-song should begin
// (searched nearest first: a song may repeat itself exactly).
constexpr int64_t kMaxLeadFrames = 2 * kRate;
// Frames compared when the alignment is found by correlation.
constexpr int64_t kCorrelationWindow = 8192;
// An exact alignment takes the first lead with this many equal frames in a row, else the
// lead with the longest run of at least kPieceMin frames.
constexpr int64_t kExactRunNeeded = 2048;
constexpr int64_t kPieceMin = 256;

struct Frame {
  int16_t left;
  int16_t right;
};

bool operator==(Frame a, Frame b) { return a.left == b.left && a.right == b.right; }
bool Silent(Frame f) { return f.left == 0 && f.right == 0; }

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes->insert(bytes->end(), block, block + got);
  std::fclose(file);
  return true;
}

std::vector<Frame> FramesOf(const uint8_t* bytes, size_t size) {
  std::vector<Frame> frames(size / 4);
  if (!frames.empty()) std::memcpy(frames.data(), bytes, frames.size() * 4);
  return frames;
}

// The first chunk whose report names order 44, or -1.
int64_t FinalOrderChunk(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  long long chunk;
  unsigned order, row;
  int timeMs;
  int64_t found = -1;
  while (std::fscanf(file, "%lld %u %u %d", &chunk, &order, &row, &timeMs) == 4) {
    if (order == kFinalOrder) {
      found = chunk;
      break;
    }
  }
  std::fclose(file);
  return found;
}

// Equal frames in a row from capture[first] and render[lead].
int64_t EqualRun(const std::vector<Frame>& capture, int64_t first, const std::vector<Frame>& render, int64_t lead,
                 int64_t limit) {
  int64_t n = 0;
  while (n < limit && first + n < static_cast<int64_t>(capture.size()) &&
         lead + n < static_cast<int64_t>(render.size()) && capture[first + n] == render[lead + n]) {
    ++n;
  }
  return n;
}

double Correlation(const std::vector<Frame>& capture, int64_t first, const std::vector<Frame>& render, int64_t lead,
                   int64_t count) {
  double xy = 0, xx = 0, yy = 0;
  for (int64_t i = 0; i < count; ++i) {
    const Frame a = capture[first + i];
    const Frame b = render[lead + i];
    xy += double(a.left) * b.left + double(a.right) * b.right;
    xx += double(a.left) * a.left + double(a.right) * a.right;
    yy += double(b.left) * b.left + double(b.right) * b.right;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The sounding stretch as pieces that each equal the render at an offset of their own: a
// stream that lost or gained frames on the way (an underrun) shows as several pieces.
void PrintPieces(const std::vector<Frame>& capture, int64_t first, int64_t last, const std::vector<Frame>& render,
                 int64_t lead) {
  constexpr int64_t kSkip = 64;
  const int64_t renderFrames = static_cast<int64_t>(render.size());
  int64_t position = first;
  int64_t pieces = 0, unmatched = 0, largestShift = 0;
  int64_t previousLead = lead;
  while (position <= last) {
    int64_t run = EqualRun(capture, position, render, previousLead, last + 1 - position);
    int64_t foundLead = previousLead;
    if (run < kPieceMin && run < last + 1 - position) {
      // Look for the render again within a second either way, nearest first: a song that
      // repeats itself also equals the render a whole repeat away.
      run = 0;
      for (int64_t i = 1; i <= 2 * kRate + 1; ++i) {
        const int64_t candidate = previousLead + (i % 2 == 0 ? i / 2 : -(i + 1) / 2);
        if (candidate < 0 || candidate >= renderFrames) continue;
        int64_t r = EqualRun(capture, position, render, candidate, kPieceMin);
        if (r > run) {
          run = r;
          foundLead = candidate;
          if (r >= kPieceMin) break;
        }
      }
      if (run >= kPieceMin) run = EqualRun(capture, position, render, foundLead, last + 1 - position);
    }
    if (run >= kPieceMin || (run > 0 && position + run > last)) {
      const int64_t shift = (foundLead - previousLead);
      if (pieces > 0) {
        std::printf("piece_%lld=capture %lld frames %lld render-shift %lld\n", (long long)pieces,
                    (long long)(position - first), (long long)run, (long long)shift);
      }
      if (std::llabs(shift) > largestShift) largestShift = std::llabs(shift);
      ++pieces;
      position += run;
      previousLead = foundLead + run;
    } else {
      const int64_t skip = last + 1 - position < kSkip ? last + 1 - position : kSkip;
      unmatched += skip;
      position += skip;
      previousLead += skip;
    }
  }
  std::printf("pieces=%lld\nunmatched_frames=%lld\nlargest_shift=%lld\n", (long long)pieces, (long long)unmatched,
              (long long)largestShift);
}

// Takes out the silences of at least kGapFrames between the first and the last sound.
void CloseGaps(std::vector<Frame>* capture) {
  constexpr int64_t kGapFrames = kRate / 20;
  const int64_t size = static_cast<int64_t>(capture->size());
  int64_t first = 0, last = size - 1;
  while (first < size && Silent((*capture)[first])) ++first;
  while (last >= first && Silent((*capture)[last])) --last;
  std::vector<Frame> kept(capture->begin(), capture->begin() + first);
  int64_t gaps = 0, gapFrames = 0;
  for (int64_t i = first; i <= last;) {
    int64_t run = 0;
    while (i + run <= last && Silent((*capture)[i + run])) ++run;
    if (run >= kGapFrames) {
      ++gaps;
      gapFrames += run;
      std::printf("gap_%lld_at=%lld\n", (long long)gaps, (long long)(i - first));
    } else {
      kept.insert(kept.end(), capture->begin() + i, capture->begin() + i + run);
    }
    i += run;
    while (i <= last && !Silent((*capture)[i])) kept.push_back((*capture)[i++]);
  }
  kept.insert(kept.end(), capture->begin() + last + 1, capture->end());
  std::printf("gaps=%lld\ngap_ms=%lld\n", (long long)gaps, (long long)(gapFrames * 1000 / kRate));
  *capture = kept;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t expectedLead = -1;
  bool closeGaps = false;
  for (;;) {
    if (argc > 2 && std::strcmp(argv[1], "--lead-near") == 0) {
      expectedLead = static_cast<int64_t>(std::atof(argv[2]) * kRate);
      argv += 2;
      argc -= 2;
    } else if (argc > 1 && std::strcmp(argv[1], "--close-gaps") == 0) {
      closeGaps = true;
      argv += 1;
      argc -= 1;
    } else {
      break;
    }
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: audio_match [--lead-near SECONDS] [--close-gaps] CAPTURE.raw RENDER.wav [REPORTS.txt]\n");
    return 2;
  }
  std::vector<uint8_t> captureBytes, renderBytes;
  if (!ReadFile(argv[1], &captureBytes) || !ReadFile(argv[2], &renderBytes) || renderBytes.size() < 44) {
    std::fprintf(stderr, "audio_match: cannot read the capture or the render\n");
    return 1;
  }
  std::vector<Frame> capture = FramesOf(captureBytes.data(), captureBytes.size());
  if (closeGaps) CloseGaps(&capture);
  const std::vector<Frame> render = FramesOf(renderBytes.data() + 44, renderBytes.size() - 44);
  const int64_t captureFrames = static_cast<int64_t>(capture.size());
  const int64_t renderFrames = static_cast<int64_t>(render.size());
  std::printf("capture_frames=%lld\nrender_frames=%lld\n", (long long)captureFrames, (long long)renderFrames);

  int64_t first = 0;
  while (first < captureFrames && Silent(capture[first])) ++first;
  int64_t last = captureFrames - 1;
  while (last >= first && Silent(capture[last])) --last;
  if (first >= captureFrames) {
    std::printf("sound=0\n");
    return 0;
  }
  const int64_t sounding = last - first + 1;
  std::printf("sound=1\nfirst_sound=%lld\nlast_sound=%lld\nsound_ms=%lld\ntrailing_silence_ms=%lld\n",
              (long long)first, (long long)last, (long long)(sounding * 1000 / kRate),
              (long long)((captureFrames - 1 - last) * 1000 / kRate));

  // Alignment: the render frame heard as the capture's first sounding frame.
  int64_t lead = -1;
  bool exact = false;
  int64_t bestRun = 0;
  // Candidates in the order they are tried: from 0 up, or nearest the expected lead first.
  const int64_t candidates = expectedLead < 0 ? kMaxLeadFrames + 1 : 2 * kMaxLeadFrames + 1;
  auto candidateAt = [&](int64_t i) {
    return expectedLead < 0 ? i : expectedLead + (i % 2 == 0 ? i / 2 : -(i + 1) / 2);
  };
  for (int64_t i = 0; i < candidates; ++i) {
    const int64_t candidate = candidateAt(i);
    if (candidate < 0 || candidate >= renderFrames) continue;
    int64_t run = EqualRun(capture, first, render, candidate, kExactRunNeeded);
    if (run > bestRun) {
      bestRun = run;
      lead = candidate;
    }
    if (run >= kExactRunNeeded || run >= sounding) break;
  }
  exact = bestRun >= kPieceMin || (bestRun >= sounding && bestRun > 0);
  if (!exact) {
    const int64_t window = sounding < kCorrelationWindow ? sounding : kCorrelationWindow;
    double best = -2.0;
    for (int64_t i = 0; i < candidates; ++i) {
      const int64_t candidate = candidateAt(i);
      if (candidate < 0 || candidate + window > renderFrames) continue;
      double c = Correlation(capture, first, render, candidate, window);
      if (c > best) {
        best = c;
        lead = candidate;
      }
    }
  }
  if (lead < 0) {
    std::printf("aligned=0\n");
    return 0;
  }
  const int64_t offset = first - lead;  // capture frame = render frame + offset
  std::printf("aligned=1\nalignment=%s\nlead_frames=%lld\n", exact ? "exact" : "correlation", (long long)lead);

  // The whole sounding stretch against the render.
  int64_t compared = 0, equal = 0, firstMismatch = -1, maxDifference = 0;
  const int64_t end = last - offset + 1 < renderFrames ? last + 1 : renderFrames + offset;
  for (int64_t c = first; c < end; ++c) {
    const Frame a = capture[c];
    const Frame b = render[c - offset];
    ++compared;
    if (a == b) {
      ++equal;
      continue;
    }
    if (firstMismatch < 0) firstMismatch = c - first;
    int64_t d = std::llabs(int64_t{a.left} - b.left);
    int64_t e = std::llabs(int64_t{a.right} - b.right);
    if (d > maxDifference) maxDifference = d;
    if (e > maxDifference) maxDifference = e;
  }
  std::printf("compared_frames=%lld\nequal_frames=%lld\nmismatched_frames=%lld\nfirst_mismatch=%lld\n"
              "max_difference=%lld\ncorrelation=%.6f\n",
              (long long)compared, (long long)equal, (long long)(compared - equal), (long long)firstMismatch,
              (long long)maxDifference, Correlation(capture, first, render, lead, compared));
  std::printf("past_render=%lld\n", (long long)(last + 1 - end));
  PrintPieces(capture, first, last, render, lead);
  // The render frame at which the sound stopped.
  std::printf("stop_render_frame=%lld\nstop_render_ms=%lld\n", (long long)(last + 1 - offset),
              (long long)((last + 1 - offset) * 1000 / kRate));

  if (argc == 4) {
    const int64_t chunk = FinalOrderChunk(argv[3]);
    if (chunk >= 0) {
      const int64_t seen = chunk * kChunkFrames;  // render frame where the program sees order 44
      std::printf("final_order_render_frame=%lld\nhold_ms=%lld\n", (long long)seen,
                  (long long)((last + 1 - offset - seen) * 1000 / kRate));
    }
  }
  return 0;
}

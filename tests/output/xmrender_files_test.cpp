// xmrender and its files: the input read as it goes (files, standard input, endless devices,
// files cut short), outputs that replace their paths only when complete, refused same paths.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/memory_song.h"
#include "tools/xmwriter/xm_writer.h"

#ifndef XMRENDER_PATH
#error "XMRENDER_PATH must name the xmrender executable"
#endif

namespace {

namespace fs = std::filesystem;

// Sanitizer builds reserve terabytes of address space: a limit on it would stop them at once.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
// In other builds the cases that feed xmrender a gigabyte of zeros run under `ulimit -v`, so a
// tool that held its whole input in memory would fail there rather than print the expected message
// once.
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif

// A fatal assertion here returns only from this helper, not from the test that called it. An empty
// `bytes` leaves a zero-length file, which the sparse-file case then grows.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Reads the whole file so its content can be compared with a short string such as "old".
std::string Text(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  // Each search restarts one past the last match, so overlapping matches count: "aa" in "aaa"
  // gives 2. The tests count "\n" this way to get the number of lines written to standard error.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Two orders of two 16-row patterns with a looped sample: a few seconds of sound.
std::vector<uint8_t> SmallSong() {
  XmwSong song;
  song.channels = 2;
  song.orders = {0, 1};
  for (int index = 0; index < 2; ++index) {
    XmwPattern pattern;
    pattern.rows = 16;
    // The second pattern's note is 12 above the first's, so the two orders sound different.
    XmwCellAt(pattern, song.channels, 0, 0) = XmwCell{static_cast<uint8_t>(49 + 12 * index), 1, 0, 0, 0};
    XmwCellAt(pattern, song.channels, 8, 1) = XmwCell{56, 1, 0x30, 0, 0};
    song.patterns.push_back(pattern);
  }
  XmwInstrument instrument;
  XmwSample sample;
  // The values run from -100 up to 99 in steps of 7, modulo 200. The forward loop over all 4000
  // values keeps the note sounding.
  for (int i = 0; i < 4000; ++i) sample.data.push_back(static_cast<int16_t>((i * 7) % 200 - 100));
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopStart = 0;
  sample.loopLength = 4000;
  instrument.samples.push_back(sample);
  song.instruments.push_back(instrument);
  return WriteXm(song);
}

// A folder of its own for each test, with the small song in it as song.xm.
class XmrenderFiles : public testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in `pattern` in place, so `pattern` then names the created folder.
  // `song_` keeps the bytes so later checks can prove song.xm was not touched.
  void SetUp() override {
    char pattern[] = "/tmp/xmrender-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    song_ = SmallSong();
    WriteFile(dir_ / "song.xm", song_);
  }
  // The unmount comes first because a directory still used as a mount point cannot be removed.
  void TearDown() override {
    if (!mounted_.empty()) umount(mounted_.c_str());
    fs::remove_all(dir_);
  }

  // Runs `command` (a shell line; XMRENDER stands for the tool) in the folder.
  struct Run {
    int exitCode;
    std::string standardError;
  };
  Run Shell(const std::string& command) {
    // Every occurrence of the 8-letter word XMRENDER becomes the executable's path.
    std::string line = command;
    for (size_t at = line.find("XMRENDER"); at != std::string::npos; at = line.find("XMRENDER"))
      line.replace(at, 8, XMRENDER_PATH);
    // The command runs in a subshell, so the standard error of every part of it, not only
    // xmrender's, lands in stderr.txt inside the test folder.
    const std::string full = "cd '" + dir_.string() + "' && (" + line + ") 2> stderr.txt";
    const int status = std::system(full.c_str());
    // A shell that ends by a signal gives -1. A command inside it killed by a signal shows as the
    // shell's exit code 128 plus the signal number.
    Run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(dir_ / "stderr.txt")};
    // Removed so that the folder listings made by the tests show only what xmrender left.
    fs::remove(dir_ / "stderr.txt");
    return run;
  }

  // The names in the folder (or one below it), sorted: a temporary file left behind shows here.
  std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator lists entries in no fixed order, hence the sort before comparing.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::vector<uint8_t> song_;
  // Empty unless a test has mounted a filesystem; TearDown unmounts that path.
  std::string mounted_;
};

// Inputs that are not songs, or songs read from a pipe, a device, or cut short.
TEST_F(XmrenderFiles, InputIsReadAsItGoes) {
  ASSERT_EQ(Shell("XMRENDER song.xm whole.wav").exitCode, 0);
  const std::vector<uint8_t> whole = ReadFileBytes((dir_ / "whole.wav").string());
  // A 44-byte header and over 100,000 bytes of sound. The pipe and redirect cases must reproduce
  // these bytes exactly.
  ASSERT_GT(whole.size(), 44u + 100000u);
  // The last 3000 bytes are dropped, so `cutBytes` is song_.size() - 3000, the byte the truncation
  // message names.
  std::vector<uint8_t> cut(song_.begin(), song_.begin() + static_cast<std::ptrdiff_t>(song_.size() - 3000));
  WriteFile(dir_ / "cut.xm", cut);
  WriteFile(dir_ / "sparse-zeros", {});
  // 1 << 30 is 1,073,741,824 bytes of zeros, stored as a hole.
  fs::resize_file(dir_ / "sparse-zeros", uintmax_t{1} << 30);  // 1 GB that uses no disk
  // 262144 KB is 256 MiB, a quarter of the zero file, so the input cannot be held whole.
  const std::string memoryCap = LIMIT_ADDRESS_SPACE ? "ulimit -v 262144; " : "";
  const std::string cutBytes = std::to_string(cut.size());

  struct Case {
    const char* what;
    std::string command;
    int exitCode;
    std::vector<std::string> saysOnce;  // each said exactly once on standard error
    std::function<void()> check;
  };
  // The cases share the folder and run in order. The cut-piped case compares against cut.wav
  // written by the case before it, and the short, empty and folder cases create their inputs in
  // their own commands.
  const std::vector<Case> cases = {
      {"an endless device of zeros fails on its first bytes",
       memoryCap + "timeout 60 XMRENDER /dev/zero out.wav", 1,
       {"xmrender: /dev/zero is not an XM file: it does not start with \"Extended Module: \""}, nullptr},
      {"a gigabyte of zeros fails in bounded memory", memoryCap + "XMRENDER sparse-zeros out.wav", 1,
       {"sparse-zeros is not an XM file"}, nullptr},
      {"a gigabyte of zeros on standard input", memoryCap + "XMRENDER - out.wav < sparse-zeros", 1,
       {"standard input is not an XM file"}, nullptr},
      {"standard input from a pipe renders as the file does", "cat song.xm | XMRENDER - piped.wav", 0, {},
       [&] { EXPECT_EQ(ReadFileBytes((dir_ / "piped.wav").string()), whole); }},
      {"standard input from a file", "XMRENDER - redirected.wav < song.xm", 0, {},
       [&] { EXPECT_EQ(ReadFileBytes((dir_ / "redirected.wav").string()), whole); }},
      {"a song cut short plays what it holds and says so once", "XMRENDER cut.xm cut.wav", 0,
       {"xmrender: cut.xm: truncated at byte " + cutBytes + " of the expected " + std::to_string(song_.size()) +
        "; playing what it holds"},
       [&] { EXPECT_GT(ReadFileBytes((dir_ / "cut.wav").string()).size(), 44u); }},
      {"the same from a pipe", "cat cut.xm | XMRENDER - cut-piped.wav", 0,
       {"xmrender: standard input: truncated at byte " + cutBytes + " of the expected "},
       [&] { EXPECT_EQ(ReadFileBytes((dir_ / "cut-piped.wav").string()), ReadFileBytes((dir_ / "cut.wav").string())); }},
      {"a file too short for the header", "head -c 300 song.xm > short.xm && XMRENDER short.xm out.wav", 1,
       {"short.xm is too short for an XM file: it ends at byte 300, inside the 336-byte header"}, nullptr},
      {"an empty file", ": > empty.xm && XMRENDER empty.xm out.wav", 1,
       {"xmrender: empty.xm is empty"}, nullptr},
      {"a missing file", "XMRENDER missing.xm out.wav", 1,
       {"xmrender: cannot read missing.xm: No such file or directory"}, nullptr},
      {"a folder", "mkdir folder.xm && XMRENDER folder.xm out.wav", 1,
       {"xmrender: cannot read folder.xm: Is a directory"}, nullptr},
  };
  for (const Case& c : cases) {
    const Run run = Shell(c.command);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.standardError;
    // The line count must equal the number of expected messages, so a case with none must print
    // nothing at all.
    int lines = Count(run.standardError, "\n");
    EXPECT_EQ(lines, static_cast<int>(c.saysOnce.size())) << c.what << "\n" << run.standardError;
    for (const std::string& text : c.saysOnce) EXPECT_EQ(Count(run.standardError, text), 1) << c.what << ": " << text;
    // Only failing cases name out.wav as their output; the successful ones write other names. So
    // out.wav must never exist.
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(dir_ / "out.wav")) << c.what << ": an output appeared";
    }
    if (c.check) c.check();
  }
}

// Outputs appear whole or not at all; a failure leaves the paths as they were and says why.
TEST_F(XmrenderFiles, AFailureLeavesTheOutputPathsAsTheyWere) {
  // Both files hold "old" and must still hold exactly that after every failing case.
  WriteFile(dir_ / "old.wav", {'o', 'l', 'd'});
  WriteFile(dir_ / "old.txt", {'o', 'l', 'd'});
  struct Case {
    const char* what;
    std::string command;
    std::string says;
  };
  const Case cases[] = {
      {"reports into a missing folder", "XMRENDER --reports no/such/reports.txt song.xm old.wav",
       "xmrender: cannot write no/such/reports.txt: No such file or directory"},
      {"reports onto a folder", "mkdir -p folder && XMRENDER --reports folder song.xm old.wav",
       "xmrender: cannot write folder: Is a directory"},
      {"the input cannot be read", "XMRENDER --reports old.txt missing.xm old.wav", "cannot read missing.xm"},
      {"the input is no song", "XMRENDER --reports old.txt /dev/zero old.wav", "/dev/zero is not an XM file"},
      // The limit on a file's size makes writing fail part-way: SIGXFSZ ignored, write gives EFBIG.
      {"writing fails part-way", "trap '' XFSZ; ulimit -f 64; XMRENDER --reports old.txt --seconds 30 song.xm old.wav",
       "xmrender: cannot write old.wav: File too large"},
  };
  for (const Case& c : cases) {
    const Run run = Shell(c.command);
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.standardError;
    // Each failure prints exactly one line.
    EXPECT_EQ(Count(run.standardError, "\n"), 1) << c.what << "\n" << run.standardError;
    EXPECT_EQ(Count(run.standardError, c.says), 1) << c.what << "\n" << run.standardError;
    EXPECT_EQ(Text(dir_ / "old.wav"), "old") << c.what;
    EXPECT_EQ(Text(dir_ / "old.txt"), "old") << c.what;
    // The listing must be exactly these three names. "folder" is dropped because the second case
    // creates it. Anything else would be a leftover temporary file.
    std::vector<std::string> names = Names(dir_);
    names.erase(std::remove(names.begin(), names.end(), "folder"), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"old.txt", "old.wav", "song.xm"})) << c.what << ": something was left";
  }
  // When everything succeeds both are replaced, with the permissions of the files they replace.
  fs::permissions(dir_ / "old.wav", fs::perms(0640));
  ASSERT_EQ(Shell("XMRENDER --reports old.txt --chunks 2 song.xm old.wav").exitCode, 0);
  // 3536 bytes is one chunk: 884 frames of 4 bytes, with 2 chunks after the 44-byte header.
  EXPECT_EQ(ReadFileBytes((dir_ / "old.wav").string()).size(), 44u + 2u * 3536u);
  // One report line per chunk.
  EXPECT_EQ(Count(Text(dir_ / "old.txt"), "\n"), 2);
  // The replacing file keeps the 0640 set on the old one.
  EXPECT_EQ(fs::status(dir_ / "old.wav").permissions(), fs::perms(0640));
}

// A full disk: a filesystem of 64 KB (mounting needs root; skipped otherwise).
TEST_F(XmrenderFiles, AFullDiskLeavesTheOldOutputAndNoTemporaryFile) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // Mounting needs the right to mount, normally root; errno tells why it failed.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small filesystem here (" << std::strerror(errno) << ")";
  }
  // Set only after a successful mount, so TearDown unmounts nothing else.
  mounted_ = disk.string();
  WriteFile(disk / "out.wav", {'o', 'l', 'd'});
  // Five seconds at 4 bytes a frame and 44100 frames a second is 882,000 bytes, far past 64 KB, so
  // the write must run out of space.
  const Run run = Shell("XMRENDER --seconds 5 song.xm disk/out.wav");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardError, "xmrender: cannot write disk/out.wav: No space left on device\n");
  EXPECT_EQ(Text(disk / "out.wav"), "old");
  // Only out.wav: the temporary file was removed.
  EXPECT_EQ(Names(disk), std::vector<std::string>({"out.wav"}));
}

TEST_F(XmrenderFiles, OutputsThatAreTheInputOrEachOtherAreRefused) {
  // A relative link target is resolved from the link's own folder, so link.xm reaches song.xm.
  fs::create_symlink("song.xm", dir_ / "link.xm");
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"output is the input", "XMRENDER song.xm song.xm"},
      {"output is the input by another path", "XMRENDER song.xm ./../$(basename $PWD)/song.xm"},
      {"output is a link to the input", "XMRENDER song.xm link.xm"},
      {"reports are the input", "XMRENDER --reports song.xm song.xm out.wav"},
      {"reports are the output", "XMRENDER --reports out.wav song.xm out.wav"},
      {"reports are the output, neither there yet", "XMRENDER --reports new/../out.wav song.xm out.wav"},
      {"standard output appends to the input", "XMRENDER song.xm - >> song.xm"},
      {"standard input is the output", "XMRENDER - song.xm < song.xm"},
  };
  // new/ must exist for new/../out.wav to resolve to out.wav in the folder.
  fs::create_directory(dir_ / "new");
  for (const Case& c : cases) {
    const Run run = Shell(c.command);
    EXPECT_EQ(run.exitCode, 2) << c.what << "\n" << run.standardError;
    EXPECT_NE(run.standardError.find("usage: xmrender"), std::string::npos) << c.what;
    // This includes the `>>` case, where the shell opens song.xm for appending before xmrender
    // runs; appending does not truncate, so a refusal leaves it whole.
    EXPECT_EQ(ReadFileBytes((dir_ / "song.xm").string()), song_) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "out.wav")) << c.what;
  }
  // Devices may be named twice.
  EXPECT_EQ(Shell("XMRENDER --chunks 1 --reports /dev/null song.xm /dev/null").exitCode, 0);
}

// A signal part-way through removes the temporary file: the path stays as it was.
TEST_F(XmrenderFiles, ATerminatedRenderLeavesNothing) {
  // 1800 seconds keeps the render running when the signal arrives after 0.3 s. `wait $!` passes on
  // its status, 128 + 15 if the signal ended it.
  const Run run = Shell("XMRENDER --seconds 1800 song.xm long.wav & sleep 0.3; kill -TERM $!; wait $!; exit $?");
  if (run.exitCode == 0) GTEST_SKIP() << "the render ended before the signal came";
  EXPECT_EQ(run.exitCode, 128 + SIGTERM);
  // No long.wav and no temporary file: the folder holds only the input.
  EXPECT_EQ(Names(dir_), std::vector<std::string>({"song.xm"}));
}

}  // namespace

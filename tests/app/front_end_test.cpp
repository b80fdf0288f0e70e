// The front end with every platform and player call replaced by a script. Each call is logged;
// sleeps are logged instead of slept, and a poll pass ends with its sleep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "app/mem_stream.h"
#include "app/panel.h"
#include "platform/console.h"
#include "platform/system.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// One poll pass as scripted: the Escape state `KeyEscapeState` returns, whether `ForegroundWindow`
// reports the console, and the order the player reports for a loaded song.
struct Pass {
  int16_t escapeState;
  bool consoleInFront;
  int32_t order;  // what the player reports for a loaded song
};

// With `loadFails` set, `XmLoadModule` returns null and the front end runs with a null module.
struct Script {
  bool loadFails;
  std::vector<Pass> passes;  // after the last pass: Escape with the console in front
};

// Distinct pointer values that the fakes hand out and the tests compare what they receive against.
ConsoleOutput const OUTPUT = reinterpret_cast<ConsoleOutput>(0x100);
WindowHandle const CONSOLE_WINDOW = reinterpret_cast<WindowHandle>(0x200);
WindowHandle const OTHER_WINDOW = reinterpret_cast<WindowHandle>(0x300);

// Its address is the handle a successful load returns, which lets `ModuleName` tell the song apart
// from any other handle.
Module loadedModule;
Script script;
// Advanced only by a sleep of `POLL_INTERVAL_MS`, so the KeyState, Foreground and Order calls of
// one pass all read the same `Pass`.
size_t pass;  // poll sleeps so far
std::vector<std::string> calls;

// What the fakes last received, checked after start-up. These are not reset between runs.
const void* titleSeen;
const void* panelSeen;
uint32_t panelBytesSeen;
ConsoleOutput outputSeen;
bool callbacksAreTheMemStream;
bool startFails;          // the device cannot be opened
const char* startError;   // and the player says why (null: it cannot tell)

// How many passes past the end of the script are allowed before the run is reported as a loop that
// did not end.
constexpr size_t RUNAWAY_PASSES = 100000;

// Past the script, it returns Escape with the console in front. If the loop still runs
// `RUNAWAY_PASSES` passes later, it records a failure and also reports order 44, which the
// final-order cases show ends a run with a loaded song.
Pass CurrentPass() {
  if (pass < script.passes.size()) return script.passes[pass];
  if (pass >= script.passes.size() + RUNAWAY_PASSES) {
    ADD_FAILURE() << "the loop did not end after the script";
    return {1, true, 44};
  }
  return {1, true, 0};
}

// Names a handle by the module behind it, so the logs read "song", "null" or "other" rather than
// addresses.
const char* ModuleName(const XmModule* handle) {
  const Module* module = ModuleOf(handle);
  return module == nullptr ? "null" : module == &loadedModule ? "song" : "other";
}

}  // namespace

// ---- the fakes -----------------------------------------------------------------------
namespace xm {

// Every fake appends its name to `calls`, so a test compares the whole sequence of platform and
// player calls.
ConsoleOutput ConsoleGetOutput() {
  calls.push_back("GetOutput");
  return OUTPUT;
}
WindowHandle ConsoleGetWindow() {
  calls.push_back("GetWindow");
  return CONSOLE_WINDOW;
}
void ConsoleSetTitle(const char* title) {
  calls.push_back("SetTitle");
  titleSeen = title;
}
// Records where the panel went and how large it was, and reports every byte as written.
bool ConsoleWrite(ConsoleOutput output, const void* text, uint32_t bytes, uint32_t* written) {
  calls.push_back("Write");
  outputSeen = output;
  panelSeen = text;
  panelBytesSeen = bytes;
  *written = bytes;
  return true;
}
// Both key and window queries read the current pass, so a script sets them per pass.
int16_t KeyEscapeState() {
  calls.push_back("KeyState");
  return CurrentPass().escapeState;
}
WindowHandle ForegroundWindow() {
  calls.push_back("Foreground");
  return CurrentPass().consoleInFront ? CONSOLE_WINDOW : OTHER_WINDOW;
}
// The text is logged exactly as given, trailing newline included, for the error-report test to
// match.
void ConsoleWriteError(const char* text, uint32_t bytes) {
  calls.push_back("WriteError " + std::string(text, bytes));
}
// Only the poll interval ends a pass. Any other sleep, such as the hold, is logged without
// advancing the script. The expected logs take the interval to be 10.
void SleepMs(uint32_t milliseconds) {
  calls.push_back("Sleep " + std::to_string(milliseconds));
  if (milliseconds == POLL_INTERVAL_MS) ++pass;
}
}  // namespace xm

// True only when all five callbacks are the memory-stream functions.
void XmSetStreamCallbacks(XmStreamOpen open, XmStreamClose close, XmStreamRead read, XmStreamSeek seek,
                          XmStreamTell tell) {
  calls.push_back("SetCallbacks");
  callbacksAreTheMemStream =
      open == MemOpen && close == MemClose && read == MemRead && seek == MemSeek && tell == MemTell;
}
// Logs only whether the source and the decoder are null. Start-up expects "Load 0 null".
XmModule* XmLoadModule(void* source, XmSampleDecoder decoder) {
  calls.push_back(std::string("Load ") + (source ? "source" : "0") + (decoder ? " decoder" : " null"));
  return script.loadFails ? nullptr : HandleOf(&loadedModule);
}
// Starting fails for a null module, or for any module while `startFails` is set.
bool XmStartPlayback(XmModule* module) {
  calls.push_back(std::string("Start ") + ModuleName(module));
  return module != nullptr && !startFails;
}
// Copies the scripted reason with `snprintf`, which cuts it at `capacity`. It reports true only
// when a reason exists; with none, the text is empty.
bool XmGetPlaybackError(char* text, size_t capacity) {
  calls.push_back("PlaybackError");
  std::snprintf(text, capacity, "%s", startError ? startError : "");
  return startError != nullptr;
}
// A null module always reports order 0, whatever the script says, which the failed-load test
// depends on.
int32_t XmGetPlayingOrder(const XmModule* module) {
  calls.push_back(std::string("Order ") + ModuleName(module));
  return module ? CurrentPass().order : 0;
}
bool XmStopPlayback(XmModule* module) {
  calls.push_back(std::string("Stop ") + ModuleName(module));
  return module != nullptr;
}
bool XmFreeModule(XmModule* module) {
  calls.push_back(std::string("Free ") + ModuleName(module));
  return module != nullptr;
}

namespace {

// Resets the script, the pass count and the log before running the front end, so each run starts
// from pass 0.
std::vector<std::string> RunScript(const Script& s, uint32_t* exitCode) {
  script = s;
  pass = 0;
  calls.clear();
  *exitCode = RunFrontEnd();
  return calls;
}

// The fixed start-up order: console handles and title, the panel, the stream callbacks, then load
// and start.
const std::vector<std::string> START_UP = {"GetOutput", "GetWindow", "SetTitle",  "Write",
                                           "SetCallbacks", "Load 0 null", "Start song"};

// Concatenates the parts in order, to build an expected log from pass fragments.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An empty script ends on its first pass, because past the script CurrentPass reports Escape with
// the console in front. 396 is the panel's byte count.
TEST(FrontEnd, StartsUpInOrderWithTheTitleAndTheWholePanel) {
  uint32_t exitCode = 1;
  std::vector<std::string> log = RunScript({false, {}}, &exitCode);
  ASSERT_GE(log.size(), START_UP.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + START_UP.size()), START_UP);
  EXPECT_EQ(titleSeen, consoleTitle);
  EXPECT_EQ(outputSeen, OUTPUT);
  EXPECT_EQ(panelSeen, consolePanel);
  EXPECT_EQ(panelBytesSeen, 396u);
  EXPECT_TRUE(callbacksAreTheMemStream);
  EXPECT_EQ(exitCode, 0u);
}

// A pass with no Escape never asks for the foreground window. Any nonzero Escape state does.
// `HOLD` is the extra sleep logged before stopping when the final order is reached.
const std::vector<std::string> QUIET_PASS = {"KeyState", "Order song", "Sleep 10"};
const std::vector<std::string> ESCAPE_PASS = {"KeyState", "Foreground", "Order song", "Sleep 10"};
const std::vector<std::string> STOP_AND_FREE = {"Stop song", "Free song"};
const std::vector<std::string> HOLD = {"Sleep 1508"};

void ExpectRun(const char* name, const Script& s, const std::vector<std::string>& expectedAfterStartUp) {
  SCOPED_TRACE(name);
  uint32_t exitCode = 1;
  std::vector<std::string> log = RunScript(s, &exitCode);
  EXPECT_EQ(log, Join({START_UP, expectedAfterStartUp}));
  EXPECT_EQ(exitCode, 0u);
}

// For example, script {quiet, Escape in front} logs one quiet pass, one Escape pass, then stop and
// free. Order 44 ends the loop only after that pass's sleep and the hold. Orders 45, 0 and 255 do
// not end it.
TEST(FrontEnd, PollLoopEndsOnlyAsTheRulesSayAndExitsWithZero) {
  ExpectRun("EscapeWithTheConsoleInFrontEndsAtOnce", {false, {{0, false, 3}, {1, true, 3}}},
            Join({QUIET_PASS, ESCAPE_PASS, STOP_AND_FREE}));
  ExpectRun("EscapeDownNowCountsToo", {false, {{static_cast<int16_t>(0x8000), true, 3}}},
            Join({ESCAPE_PASS, STOP_AND_FREE}));
  ExpectRun("EscapeWithAnotherWindowInFrontIsIgnored", {false, {{1, false, 3}, {1, false, 3}, {0, false, 3}, {1, true, 3}}},
            Join({ESCAPE_PASS, ESCAPE_PASS, QUIET_PASS, ESCAPE_PASS, STOP_AND_FREE}));
  ExpectRun("FinalOrderEndsAfterThePassSleepAndTheHold", {false, {{0, false, 42}, {0, false, 43}, {0, false, 44}}},
            Join({QUIET_PASS, QUIET_PASS, QUIET_PASS, HOLD, STOP_AND_FREE}));
  ExpectRun("EscapeAndFinalOrderInOnePassStillHold", {false, {{1, true, 44}}},
            Join({ESCAPE_PASS, HOLD, STOP_AND_FREE}));
  ExpectRun("FinalOrderWithEscapeElsewhereHolds", {false, {{1, false, 44}}},
            Join({ESCAPE_PASS, HOLD, STOP_AND_FREE}));
  ExpectRun("OrdersPastTheFinalOneDoNotEnd", {false, {{0, false, 45}, {0, false, 0}, {0, false, 255}, {1, true, 1}}},
            Join({QUIET_PASS, QUIET_PASS, QUIET_PASS, ESCAPE_PASS, STOP_AND_FREE}));
}

// After a failed load every Order call gets the null module and 0, so order 44 in the script never
// ends the run. Escape with another window in front (pass 3000) is checked and passed over. Only
// Escape with the console in front ends the run.
TEST(FrontEnd, SongThatFailsToLoadStaysSilentUntilEscape) {
  Script s{true, {}};
  for (int i = 0; i < 3000; ++i) s.passes.push_back({0, false, 44});  // the null module reports 0
  s.passes.push_back({1, false, 44});
  s.passes.push_back({1, true, 44});
  uint32_t exitCode = 1;
  std::vector<std::string> log = RunScript(s, &exitCode);
  std::vector<std::string> expected = START_UP;
  expected.back() = "Start null";
  for (int i = 0; i < 3000; ++i) expected.insert(expected.end(), {"KeyState", "Order null", "Sleep 10"});
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {"KeyState", "Foreground", "Order null", "Sleep 10"});
  expected.insert(expected.end(), {"Stop null", "Free null"});
  EXPECT_EQ(log, expected);
  EXPECT_EQ(exitCode, 0u);
}

// A device that cannot open: the reason, when the player has one, goes out in one line after
// the panel; the program then polls as for any silent start.
TEST(FrontEnd, ADeviceThatCannotOpenIsReportedInOneLine) {
  // The reason the player gives, and the calls expected between start-up and the first pass.
  struct Case {
    const char* error;
    std::vector<std::string> report;
  };
  // A reason longer than the line: the expected line keeps 244 of its 400 bytes after the "no
  // sound: " prefix.
  const std::string longReason(400, 'x');  // cut to what the line holds
  const Case cases[] = {
      {"cannot open ALSA device 'default': Connection refused",
       {"PlaybackError", "WriteError no sound: cannot open ALSA device 'default': Connection refused\n"}},
      {nullptr, {"PlaybackError"}},
      {longReason.c_str(), {"PlaybackError", "WriteError no sound: " + std::string(244, 'x') + "\n"}},
  };
  // Set for all three cases and cleared after them, so later tests start playback normally.
  startFails = true;
  for (const Case& c : cases) {
    startError = c.error;
    ExpectRun(c.error ? c.error : "no reason", {false, {{0, false, 0}, {1, true, 0}}},
              Join({c.report, QUIET_PASS, ESCAPE_PASS, STOP_AND_FREE}));
  }
  startFails = false;
  startError = nullptr;
}

}  // namespace

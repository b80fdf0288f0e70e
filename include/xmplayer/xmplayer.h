/* xmplayer: an XM (Extended Module) player.
 *
 * Definitions
 *   sample   one signed 16-bit value of a waveform, or of the output
 *   frame    one stereo output position: a left sample, then a right sample
 *   chunk    884 frames (20 ms at 44,100 Hz): the unit the player renders and reports in
 *   ring     100 chunks (about 2 s) that a wave device plays in an endless loop
 *   tick     the song's unit of time, a whole number of frames
 *   row      one line of a pattern, lasting `speed` ticks
 *   order    an index into the song's order table, naming the pattern that plays
 *
 * Output is always 16-bit stereo PCM at 44,100 frames per second, left sample first.
 *
 * Two interfaces share one implementation:
 *   - the classic single-player interface: six operations (and the reason a start found no
 *     device) on one process-wide player that plays on the platform's wave device, with one
 *     process-wide stream callback table;
 *   - players: any number of independent players, each with its own device (the platform's,
 *     a clock-driven null device, one of the host's own, or none for offline rendering),
 *     and songs loaded from memory or through a stream table given with each call.
 *
 * Threads
 *   A player's operations are called from one host thread at a time (the player's owner);
 *   different players may be driven from different threads at once. Loading is independent
 *   of players and may run on any thread, also several loads at once.
 *   While a player plays on a device, a feeder thread of the player renders the song; it
 *   runs the song's tick handler, the mixer and the device's getPosition. Nothing the host
 *   hands over is called on that thread except a device's getPosition.
 *   A module is played by at most one player at a time.
 *
 * Callbacks and what they must never do
 *   Stream callbacks and the sample decoder run only inside the load call that uses them,
 *   on the thread that loads. They must not call back into the player (no load, start, stop
 *   or free) and must not keep the pointers they are given after they return.
 *   Device operations: open, prepareRing, writeRing, reset, unprepareRing and close run on
 *   the owner's thread inside start and stop (errorText inside XmPlayerDeviceError, pause
 *   inside XmPlayerPause);
 *   getPosition runs on the feeder thread (and once on the owner's thread is allowed).
 *   getPosition runs on a time-critical thread: it must not block, allocate, lock against the
 *   owner's thread or call back into the player.
 *
 * Memory
 *   Every block is allocated zero-filled from the process heap by load, create and start,
 *   and released by free, destroy and stop. Rendering allocates nothing.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef XMPLAYER_XMPLAYER_H
#define XMPLAYER_XMPLAYER_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
namespace xm {
struct Module;
struct Player;
}  // namespace xm
typedef xm::Module XmModule;
typedef xm::Player XmPlayer;
extern "C" {
#else
typedef struct XmModule XmModule;
typedef struct XmPlayer XmPlayer;
#endif

/* ---- Streams -------------------------------------------------------------------------
 * Sources and handles are opaque values the player only passes on. Offsets and counts are
 * signed 32-bit: a song is at most 2 GiB.
 *   open(source)                  the callback's handle for the source; 0 when it cannot open
 *   close(handle)
 *   read(destination, count, h)   copies up to `count` bytes from the current position and
 *                                 returns how many it copied (0 at the end)
 *   seek(handle, offset, whence)  whence 0 from the start, 1 from the current position,
 *                                 2 from the end. After one seek to offset 0 at the start the
 *                                 loader moves forward, but for steps back of at most 276
 *                                 bytes inside a header whose stated size is smaller than the
 *                                 bytes read of it (and, with a sample decoder, back to each
 *                                 sample's data). It seeks to the end only after a short read,
 *                                 to learn how many bytes a file that ends early holds
 *   tell(handle)                  the current position from the start of the source */
typedef void* (*XmStreamOpen)(void* source);
typedef void (*XmStreamClose)(void* userHandle);
typedef int32_t (*XmStreamRead)(uint8_t* destination, int32_t byteCount, void* userHandle);
typedef void (*XmStreamSeek)(void* userHandle, int32_t offset, int32_t whence);
typedef int32_t (*XmStreamTell)(void* userHandle);

typedef struct XmStreamCallbacks {
  XmStreamOpen open;
  XmStreamClose close;
  XmStreamRead read;
  XmStreamSeek seek;
  XmStreamTell tell;
} XmStreamCallbacks;

/* An optional sample decoder: writes `byteCount` bytes of final sample values of the stored
 * width (signed 8-bit, or signed 16-bit in the host's byte order; not delta-coded) into
 * `buffer`. Called once per sample of non-zero length, in file order, on the loading thread,
 * while the stream stands at the sample's stored data. Its result is ignored. */
typedef int32_t (*XmSampleDecoder)(void* buffer, int32_t byteCount, int32_t bits, int32_t instrumentIndex,
                                   int32_t sampleIndex);

/* Every operation below is described in one block:
 *   what it does; Parameters; Result; Thread safety; Callback safety (which of the host's
 *   callbacks it runs, on which thread); Allocates. */

/* ---- The classic single-player interface ------------------------------------------------
 * One process-wide player on the platform's wave device and one process-wide stream table. */

/* Installs the five stream callbacks of XmLoadModule.
 * Parameters: the callbacks (see Streams); if any is null, all five are cleared.
 * Result: none.
 * Thread safety: not while a load through this table runs.
 * Callback safety: calls none of them.
 * Allocates: nothing. */
void XmSetStreamCallbacks(XmStreamOpen open, XmStreamClose close, XmStreamRead read, XmStreamSeek seek,
                          XmStreamTell tell);

/* Loads one XM file through the process-wide stream callbacks.
 * Parameters: `source`, handed to the open callback; `decoder`, optional (null: none).
 * Result: the module, or null when the table is cleared, the source cannot be opened, or it
 *   is not an XM file the player can load (nothing stays allocated then).
 * Thread safety: any thread, while the table is not being changed.
 * Callback safety: the stream callbacks and the decoder run on this thread, inside the call.
 * Allocates: the module and all it owns, released by XmFreeModule. */
XmModule* XmLoadModule(void* source, XmSampleDecoder decoder);

/* Stops the player that plays `module`, if one does (the classic player or any other), then
 * releases the module and all it owns.
 * Parameters: a loaded module, or null.
 * Result: false for null, true otherwise.
 * Thread safety: the owner's thread of the player that plays the module.
 * Callback safety: a host device's reset, unprepareRing and close, through the stop.
 * Allocates: nothing. */
bool XmFreeModule(XmModule* module);

/* Starts `module` from its beginning on the classic player, stopping whatever played there.
 * Parameters: a loaded module.
 * Result: false for null, a cleared stream table, a module another player plays, memory that
 *   runs out (the player is stopped then) or a device that cannot be opened (the player stays
 *   half-started until the next stop: XmGetPlayingOrder gives 0).
 * Thread safety: one thread for all classic operations.
 * Callback safety: the song's ticks and the mixer run on this thread for the first ring, then
 *   on the feeder thread.
 * Allocates: the ring, mix buffer and reports (about 1.1 MB), released by the stop; a thread. */
bool XmStartPlayback(XmModule* module);

/* Stops whatever the classic player plays: the feeder thread leaves, the device is reset and
 * closed, the buffers are released.
 * Parameters: any module; only null matters.
 * Result: false for null, true otherwise (also when nothing played).
 * Thread safety: the classic operations' thread. Waits for the feeder thread.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmStopPlayback(XmModule* module);

/* The order the classic player's device is playing now.
 * Parameters: any module; only null matters.
 * Result: the order (0..255) of the chunk being heard; 0 when nothing plays or for null.
 * Thread safety: the classic operations' thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
int32_t XmGetPlayingOrder(const XmModule* module);

/* Why the classic player's last XmStartPlayback could not open the wave device (a program
 * may show it: the library prints nothing).
 * Parameters: `text` receives one line without a line end (for example "cannot open ALSA
 *   device 'default': Connection refused"): at most `capacity` bytes with the ending zero.
 * Result: false, and an empty text, when the last start opened its device or failed before it
 *   came to open it (a null module is not a start), or when none was made.
 * Thread safety: the classic operations' thread.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmGetPlaybackError(char* text, size_t capacity);

/* ---- Loading without the process-wide table ---------------------------------------------- */

/* How a load ended. A file that ends anywhere past its 336-byte fixed header loads what it
 * holds: patterns cut short keep the cells read, missing ones are empty (64 rows where an order
 * names them), instruments and samples cut short are shortened or empty. */
typedef enum XmLoadStatus {
  XM_LOAD_WHOLE = 0,             /* loaded, and every read found its bytes */
  XM_LOAD_TRUNCATED = 1,         /* loaded from a file that ends early */
  XM_LOAD_NO_SOURCE = 2,         /* nothing to read: no data, an incomplete table, a source open refused */
  XM_LOAD_NOT_XM = 3,            /* the file does not start with the XM magic text */
  XM_LOAD_HEADER_CUT = 4,        /* the file ends inside its fixed header (or inside the magic text) */
  XM_LOAD_TOO_MANY_CHANNELS = 5, /* more than 32 channels */
  XM_LOAD_TOO_MANY_SAMPLES = 6,  /* an instrument of more than 16 samples */
  XM_LOAD_OFFSET_TOO_LARGE = 7,  /* a header or instrument size that points past 2 GiB */
  XM_LOAD_OUT_OF_MEMORY = 8
} XmLoadStatus;

/* What a load found beyond the module itself. The byte counts are set for XM_LOAD_TRUNCATED
 * and XM_LOAD_HEADER_CUT, and are 0 otherwise. */
typedef struct XmLoadInfo {
  bool truncated;         /* the file ended early: the module holds what it had */
  int64_t bytesRead;      /* the bytes the file held (where the stream ends) */
  int64_t bytesExpected;  /* the least length the structures read before the end say the file
                             has: the furthest end they announce, or the end of the read that
                             came short; 336 for a cut fixed header. Always above bytesRead. */
  XmLoadStatus status;
} XmLoadInfo;

/* Loads one XM file from memory.
 * Parameters: `size` bytes at `data` (read during the call only; the block may be freed after
 *   it); `decoder` and `info` may be null.
 * Result: the module, or null for null data, more than 2 GiB, or bytes that are not an XM
 *   file the player can load.
 * Thread safety: any thread, any number of loads at once.
 * Callback safety: the decoder runs on this thread, inside the call.
 * Allocates: the module and all it owns, released by XmFreeModule. */
XmModule* XmLoadModuleFromMemory(const void* data, size_t size, XmSampleDecoder decoder, XmLoadInfo* info);

/* Loads one XM file through a stream table given for this call alone.
 * Parameters: `callbacks` (all five set; copied), `source` for its open; `decoder` and `info`
 *   may be null.
 * Result: the module, or null for an incomplete table, a source that cannot be opened, or one
 *   that is not an XM file the player can load.
 * Thread safety: any thread, any number of loads at once.
 * Callback safety: the callbacks and the decoder run on this thread, inside the call.
 * Allocates: the module and all it owns, released by XmFreeModule. */
XmModule* XmLoadModuleWith(const XmStreamCallbacks* callbacks, void* source, XmSampleDecoder decoder,
                           XmLoadInfo* info);

/* ---- What a song holds ------------------------------------------------------------------ */

/* A loaded song's description, as its file states it. */
typedef struct XmModuleInfo {
  char name[21];          /* the song's name: the file's 20 bytes (code page 437) and a zero */
  char trackerName[21];   /* the name of the program that saved it, the same way */
  int32_t channels;       /* 1..32 */
  int32_t patterns;       /* patterns stored in the file */
  int32_t instruments;
  int32_t orders;         /* entries of the order table that the song plays (its length) */
  int32_t restartOrder;   /* where the song goes on after its last entry */
  bool linearFrequencies; /* true: linear frequency table; false: Amiga periods */
  int32_t speed;          /* ticks per row at the start */
  int32_t bpm;            /* tempo at the start */
} XmModuleInfo;

/* Describes a loaded song.
 * Parameters: a module; `info` receives the description.
 * Result: false (and `info` untouched) for a null module or null `info`.
 * Thread safety: any thread; the description never changes while the song plays.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmGetModuleInfo(const XmModule* module, XmModuleInfo* info);

/* ---- Wave devices ------------------------------------------------------------------------
 * A device plays one ring of 16-bit stereo frames in an endless loop. Results are 0 for
 * success, any other value for an error. `user` is handed to open; open returns the
 * device's own handle, which the other operations get.
 *   open(user, rate, &device)          open for 16-bit stereo at `rate` frames per second
 *   prepareRing(device, ring, bytes)   the ring that writeRing will play
 *   writeRing(device)                  start playing the ring from its first byte, looping
 *   getPosition(device, &bytesPlayed)  bytes played since writeRing (the count may wrap at
 *                                      2^32); runs on the feeder thread (see Callbacks)
 *   reset(device)                      stop at once; the position goes back to 0
 *   unprepareRing(device)              hand the ring back: the device no longer reads it
 *   close(device)
 *   errorText(user, error, text, n)    optional (may be null): describes an error that open
 *                                      returned, as one line without a line end, in `text`
 *                                      (at most `n` bytes with the ending zero)
 *   pause(device, paused)              optional (may be null): with `paused` non-zero the
 *                                      sound stops at once where it is and the position
 *                                      stands; with 0 the ring plays on from that very frame
 *                                      (nothing skipped, nothing repeated). Runs on the
 *                                      owner's thread. A device without it cannot pause.
 * The ring's memory belongs to the player; the device reads it between writeRing and reset.
 * An unprepareRing that answers 33 (WINMM's WAVERR_STILLPLAYING: the device still reads the
 * ring, after a reset that did not work) keeps it: the player never frees it then.
 *
 * The platform's device keeps time whatever its sound server does: once the ring has been
 * heard its position runs on by the monotonic clock while the server is frozen or gone (never
 * while paused: then it stands), and
 * the sound comes back from that position when a server answers again (ALSA: tried once a
 * second; WINMM: time is kept when the position query fails or stops). No operation of it
 * waits on a sound server for long: an open waits for the server about 150 ms at most and
 * then goes on without it (the position stays 0 until the sound starts), a close about
 * 50 ms. */
typedef struct XmWaveDevice {
  void* user;
  uint32_t (*open)(void* user, int32_t rate, void** device);
  uint32_t (*prepareRing)(void* device, void* ring, uint32_t bytes);
  uint32_t (*writeRing)(void* device);
  uint32_t (*getPosition)(void* device, uint32_t* bytesPlayed);
  uint32_t (*reset)(void* device);
  uint32_t (*unprepareRing)(void* device);
  uint32_t (*close)(void* device);
  uint32_t (*errorText)(void* user, uint32_t error, char* text, uint32_t capacity);
  uint32_t (*pause)(void* device, int32_t paused);
  uint32_t (*ringWritten)(void* device, uint32_t offsetBytes, uint32_t bytes);
} XmWaveDevice;

/* ---- Players ------------------------------------------------------------------------------ */

typedef enum XmDeviceKind {
  XM_DEVICE_DEFAULT = 0, /* the platform's wave device (ALSA "default" on Linux, WINMM on Windows) */
  XM_DEVICE_NULL = 1,    /* plays nothing and keeps real time by the clock */
  XM_DEVICE_NONE = 2     /* no device: the host renders chunks with XmPlayerRenderChunk */
} XmDeviceKind;

/* A chunk's position at its end: order, row, song time in ms, and frames from the song's
 * start. */
typedef struct XmPositionReport {
  uint8_t order;
  uint8_t row;
  int32_t timeMs;
  int64_t frame;
} XmPositionReport;

/* Creates a stopped player.
 * Parameters: the device it plays on.
 * Result: the player, or null for an unknown kind or when memory runs out.
 * Thread safety: any thread; the thread that starts and stops it is its owner.
 * Callback safety: none.
 * Allocates: the player record (about 12 KB), released by XmPlayerDestroy. */
XmPlayer* XmPlayerCreate(XmDeviceKind kind);

/* Creates a stopped player on a device of the host's own.
 * Parameters: the device's table (the seven operations set, errorText and pause optional;
 *   copied).
 * Result: the player, or null for a missing operation or when memory runs out.
 * Thread safety, Callback safety, Allocates: as XmPlayerCreate. */
XmPlayer* XmPlayerCreateWithDevice(const XmWaveDevice* device);

/* Stops the player and releases it.
 * Parameters: a player, or null (nothing happens).
 * Result: none.
 * Thread safety: the owner's thread.
 * Callback safety: a host device's reset, unprepareRing and close, through the stop.
 * Allocates: nothing. */
void XmPlayerDestroy(XmPlayer* player);

/* Starts `module` from its beginning, stopping whatever the player played. With a device the
 * first ring is rendered, the device started and the feeder thread with it; with
 * XM_DEVICE_NONE the first ring is rendered and XmPlayerRenderChunk hands the chunks out.
 * Parameters: a player, a loaded module.
 * Result: false for null, a module another player plays, a device that cannot be opened or
 *   memory that runs out (the player is stopped then, everything released).
 * Thread safety: the owner's thread.
 * Callback safety: the song's ticks and the mixer run on this thread for the first ring, then
 *   on the feeder thread; a host device's open, prepareRing and writeRing run on this thread,
 *   its getPosition on the feeder thread.
 * Allocates: the ring, mix buffer and reports (about 1.1 MB), released by the stop; a thread
 *   when the player has a device. */
bool XmPlayerStart(XmPlayer* player, XmModule* module);

/* Starts `module` at entry `order` of its order table, as XmPlayerStart starts it at entry 0:
 * speed, tempo, global volume and every channel as at the song's start, from row 0 of that
 * entry's pattern; reports count time and frames from this start. The play-through watch
 * (XmPlayerPlayThroughEnd) starts here too. A player that plays starts over: to jump to
 * another entry while playing, start again at it (a device's ring is filled from the new
 * entry, nothing of the old one is heard after the start returns).
 * Parameters: a player, a loaded module, an entry 0..orders-1 (XmModuleInfo).
 * Result: as XmPlayerStart; also false for an entry outside the song, which changes nothing
 *   (what played plays on). XmPlayerStart is XmPlayerStartAt at entry 0.
 * Thread safety, Callback safety, Allocates: as XmPlayerStart. */
bool XmPlayerStartAt(XmPlayer* player, XmModule* module, int32_t order);

/* Pauses or resumes a player that plays on a device: paused, the sound stops at once and the
 * position stands; resumed, it goes on from the very next frame. Pausing a paused player or
 * resuming a playing one changes nothing (the device is not asked). A stop or start ends the
 * pause. While paused nothing is rendered and XmPlayerGetPosition stands. The platform's
 * devices and the null device can pause.
 * Parameters: a player; `paused` true to pause, false to resume.
 * Result: true when the player now is in the state asked for; false for null, a player that
 *   does not play, an offline player (XM_DEVICE_NONE), a device without pause, or a device
 *   that failed to pause or resume (the player stays as it was).
 * Thread safety: the owner's thread.
 * Callback safety: a host device's pause, on this thread.
 * Allocates: nothing. */
bool XmPlayerPause(XmPlayer* player, bool paused);

/* Stops the player: the feeder thread leaves, the device is reset and closed, the buffers are
 * released.
 * Parameters: a player.
 * Result: false for null, true otherwise (also when nothing played).
 * Thread safety: the owner's thread. Waits for the feeder thread.
 * Callback safety: a host device's reset, unprepareRing and close, on this thread.
 * Allocates: nothing. */
bool XmPlayerStop(XmPlayer* player);

/* Where the player is: the report of the chunk the device is playing now (with
 * XM_DEVICE_NONE, of the chunk last handed out).
 * Parameters: a player; `position` (may be null) receives the report, zero when nothing plays.
 * Result: true while the player plays a song.
 * Thread safety: the owner's thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmPlayerGetPosition(const XmPlayer* player, XmPositionReport* position);

/* Why the player's last start could not open its device, as the device describes it.
 * Parameters: a player; `text` receives one line without a line end (for example "cannot open
 *   ALSA device 'default': Connection refused"): at most `capacity` bytes with the ending zero.
 * Result: false, and an empty text, when the last start opened its device or failed before it
 *   came to open it, when no start was made, or when the device cannot describe the error (no
 *   errorText); the error is kept until the next start.
 * Thread safety: the owner's thread.
 * Callback safety: a host device's errorText, on this thread.
 * Allocates: nothing. */
bool XmPlayerDeviceError(const XmPlayer* player, char* text, size_t capacity);

/* Frames per chunk.
 * Parameters: a player, or null.
 * Result: 884 (20 ms at 44,100 Hz).
 * Thread safety: any thread. Callback safety: none. Allocates: nothing. */
int32_t XmPlayerChunkFrames(const XmPlayer* player);

/* Hands out the next chunk of an XM_DEVICE_NONE player exactly as a device would receive
 * it: first the ring rendered at the start, then each chunk as it is rendered again.
 * Parameters: a player; `pcm` (may be null) receives XmPlayerChunkFrames stereo frames, left
 *   sample first; `report` (may be null) the chunk's position.
 * Result: false when the player runs no offline render (not started, stopped, or a player
 *   with a device).
 * Thread safety: the owner's thread.
 * Callback safety: the song's ticks and the mixer run on this thread.
 * Allocates: nothing. */
bool XmPlayerRenderChunk(XmPlayer* player, int16_t* pcm, XmPositionReport* report);

/* Where the first play-through of the playing song ends: the frame at which it first steps
 * past its last order entry (on to the restart position) or enters an order it has already
 * played.
 * Parameters: a player.
 * Result: that frame, counted from the song's start; -1 while rendering has not got there
 *   (rendering runs about one ring, 2 s, ahead of what is heard) or when nothing plays.
 * Thread safety: the owner's thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
int64_t XmPlayerPlayThroughEnd(const XmPlayer* player);

/* Finds where the first play-through ends ahead of time, running the song's ticks without
 * mixing. The module is left as it was: what playing changes in a loaded song (the finetunes
 * of effect E5y, the global volume slide memory) is put back.
 * Parameters: a module no player plays; `limitFrames`, where to give up.
 * Result: the end frame; `limitFrames` when the end lies beyond; -1 for null, a module that a
 *   player plays, or memory that runs out.
 * Thread safety: any thread, while nothing else uses the module.
 * Callback safety: none (the song's ticks run on this thread).
 * Allocates: a scratch player for the call, released before it returns. */
int64_t XmMeasurePlayThrough(XmModule* module, int64_t limitFrames);

/* As XmMeasurePlayThrough, for a song started at entry `order` (XmPlayerStartAt): the frame,
 * counted from that start, where the play-through that XmPlayerPlayThroughEnd finds ends.
 * Parameters: a module no player plays; an entry 0..orders-1; `limitFrames`.
 * Result: as XmMeasurePlayThrough; also -1 for an entry outside the song.
 * Thread safety, Callback safety, Allocates: as XmMeasurePlayThrough. */
int64_t XmMeasurePlayThroughFrom(XmModule* module, int32_t order, int64_t limitFrames);

#ifdef __cplusplus
}
#endif

#endif

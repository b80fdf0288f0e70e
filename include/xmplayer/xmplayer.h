/* xmplayer: an XM (Extended Module) player.
 *
 * Definitions
 *   sample   one signed 16-bit value of a waveform, or of the output
 *   frame    one stereo output position: a left sample, then a right sample
 *   chunk    (rate * 20 / 1000 + 3) & ~3 frames, 884 at 44,100 Hz (20 ms): the unit the player
 *            renders and reports in
 *   ring     100 chunks (about 2 s) that a wave device plays in an endless loop
 *   tick     the song's unit of time, a whole number of frames
 *   row      one line of a pattern, lasting `speed` ticks
 *   order    an index into the song's order table, naming the pattern that plays
 *
 * Output is stereo, left sample first, at the player's rate (XM_MIN_RATE to XM_MAX_RATE frames
 * per second, XM_OUTPUT_RATE by default): 16-bit PCM, or 32-bit float (XmPlayerRender).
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
 * Growth
 *   XMPLAYER_VERSION (and XmGetVersion, for the library a program runs with) tells a host which
 *   interface it has. Records that cross the interface begin with `structSize`, the size of the
 *   record as the caller's header declared it: the library reads a table the host fills, and
 *   writes a record it fills, only as far as that size goes, so a host built against an older
 *   header keeps working when a newer library adds fields at the end. Set it with
 *   XM_INIT_RECORD(record), which also zeroes the record: zero is the default of every field.
 *   Operations that can fail in more than one way return an XmResult; XmResultText names it.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef XMPLAYER_XMPLAYER_H
#define XMPLAYER_XMPLAYER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#define XMPLAYER_VERSION_MAJOR 2
#define XMPLAYER_VERSION_MINOR 0
#define XMPLAYER_VERSION_PATCH 0
/* The version as one number: major << 16 | minor << 8 | patch. */
#define XMPLAYER_VERSION ((XMPLAYER_VERSION_MAJOR << 16) | (XMPLAYER_VERSION_MINOR << 8) | XMPLAYER_VERSION_PATCH)

/* The numbers of the contract. */
#define XM_OUTPUT_RATE 44100   /* frames per second of the classic player, and of players by default */
#define XM_MIN_RATE 8000       /* the lowest rate a player may have */
#define XM_MAX_RATE 192000     /* the highest rate a player may have */
#define XM_CHUNK_FRAMES 884    /* frames per chunk at XM_OUTPUT_RATE: (rate * 20 / 1000 + 3) & ~3 */
#define XM_RING_CHUNKS 100     /* chunks in a device's ring (about 2 s) */
#define XM_MAX_CHANNELS 32     /* channels a song may have */
#define XM_DEVICE_STILL_PLAYING 33 /* an unprepareRing answer: the device still reads the ring */

/* Zeroes a record and sets its structSize: every field then has its default. */
#define XM_INIT_RECORD(record) \
  (memset(&(record), 0, sizeof(record)), (record).structSize = (uint32_t)sizeof(record))

/* The same opaque types in C and C++: a host never sees inside them. */
typedef struct XmModule XmModule;
typedef struct XmPlayer XmPlayer;

#ifdef __cplusplus
extern "C" {
#endif

/* What an operation came to. XM_OK and XM_LOAD_TRUNCATED are successes; every other value
 * says why nothing was done. */
typedef enum XmResult {
  XM_OK = 0,
  XM_LOAD_TRUNCATED = 1,         /* loaded from a file that ends early: the module holds what it had */
  XM_LOAD_NO_SOURCE = 2,         /* nothing to read: no data, an incomplete table, a source open refused */
  XM_LOAD_NOT_XM = 3,            /* the file does not start with the XM magic text */
  XM_LOAD_HEADER_CUT = 4,        /* the file ends inside its fixed header (or inside the magic text) */
  XM_LOAD_TOO_MANY_CHANNELS = 5, /* more than XM_MAX_CHANNELS channels */
  XM_LOAD_TOO_MANY_SAMPLES = 6,  /* an instrument of more than 16 samples */
  XM_LOAD_OFFSET_TOO_LARGE = 7,  /* a header or instrument size that points past 2 GiB */
  XM_ERROR_OUT_OF_MEMORY = 8,
  XM_ERROR_INVALID_ARGUMENT = 9, /* a null pointer, a value out of range, a record too small */
  XM_ERROR_MODULE_IN_USE = 10,   /* the module plays on another player */
  XM_ERROR_DEVICE_OPEN = 11,     /* the device could not be opened (XmPlayerDeviceError says why) */
  XM_ERROR_NOT_PLAYING = 12,     /* the operation needs a player that plays */
  XM_ERROR_NOT_SUPPORTED = 13,   /* the player or its device cannot do it (an offline player, no pause) */
  XM_ERROR_DEVICE = 14           /* the device refused the operation */
} XmResult;

/* What a player's frames are made of (XmPlayerRender). */
typedef enum XmSampleFormat {
  XM_SAMPLE_S16 = 0, /* signed 16-bit */
  XM_SAMPLE_F32 = 1  /* 32-bit float, full scale +-1.0, not clamped: rounded (x 32,768, to
                        nearest, ties to even) and clamped to 16 bits it is the S16 frame */
} XmSampleFormat;

/* A short English text for a result, for example "the file is not an XM file".
 * Parameters: any value. Result: a static text; "unknown result" for a value not listed.
 * Thread safety: any thread. Callback safety: none. Allocates: nothing. */
const char* XmResultText(XmResult result);

/* The library's version, as XMPLAYER_VERSION encodes it: compare it with the header's.
 * Thread safety: any thread. Callback safety: none. Allocates: nothing. */
uint32_t XmGetVersion(void);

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

/* What a load found beyond the module itself (XM_INIT_RECORD it). A file that ends anywhere
 * past its 336-byte fixed header loads what it holds: patterns cut short keep the cells read,
 * missing ones are empty (64 rows where an order names them), instruments and samples cut
 * short are shortened or empty. The byte counts are set for XM_LOAD_TRUNCATED and
 * XM_LOAD_HEADER_CUT, and are 0 otherwise. */
typedef struct XmLoadInfo {
  uint32_t structSize;
  XmResult result;        /* XM_OK (whole), XM_LOAD_TRUNCATED, or why there is no module */
  bool truncated;         /* the file ended early: the module holds what it had */
  int64_t bytesRead;      /* the bytes the file held (where the stream ends) */
  int64_t bytesExpected;  /* the least length the structures read before the end say the file
                             has: the furthest end they announce, or the end of the read that
                             came short; 336 for a cut fixed header. Always above bytesRead. */
} XmLoadInfo;

/* Loads one XM file from memory.
 * Parameters: `size` bytes at `data` (read during the call only; the block may be freed after
 *   it); `decoder` and `info` may be null (`info` with its structSize set).
 * Result: the module, or null for null data, no bytes, more than 2 GiB, or bytes that are not
 *   an XM file the player can load (`info->result` says which).
 * Thread safety: any thread, any number of loads at once.
 * Callback safety: the decoder runs on this thread, inside the call.
 * Allocates: the module and all it owns, released by XmFreeModule. */
XmModule* XmLoadModuleFromMemory(const void* data, size_t size, XmSampleDecoder decoder, XmLoadInfo* info);

/* Loads one XM file through a stream table given for this call alone.
 * Parameters: `callbacks` (all five set; copied), `source` for its open; `decoder` and `info`
 *   may be null (`info` with its structSize set).
 * Result: the module, or null for an incomplete table, a source that cannot be opened, or one
 *   that is not an XM file the player can load.
 * Thread safety: any thread, any number of loads at once.
 * Callback safety: the callbacks and the decoder run on this thread, inside the call.
 * Allocates: the module and all it owns, released by XmFreeModule. */
XmModule* XmLoadModuleWith(const XmStreamCallbacks* callbacks, void* source, XmSampleDecoder decoder,
                           XmLoadInfo* info);

/* ---- What a song holds ------------------------------------------------------------------ */

/* A loaded song's description, as its file states it (XM_INIT_RECORD it). */
typedef struct XmModuleInfo {
  uint32_t structSize;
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
 * Parameters: a module; `info` receives the description, as far as its structSize goes.
 * Result: false (and `info` untouched) for a null module, a null `info` or a structSize too
 *   small for any field.
 * Thread safety: any thread; the description never changes while the song plays.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmGetModuleInfo(const XmModule* module, XmModuleInfo* info);

/* One instrument as the file states it (XM_INIT_RECORD it). Instruments are counted from 0
 * here; a pattern cell names instrument i + 1. */
typedef struct XmInstrumentInfo {
  uint32_t structSize;
  char name[23];    /* the file's 22 bytes (code page 437) and a zero */
  int32_t samples;  /* 0..16 */
} XmInstrumentInfo;

/* One sample of an instrument, as loaded (XM_INIT_RECORD it). Lengths count sample values. */
typedef struct XmSampleInfo {
  uint32_t structSize;
  char name[23];         /* the file's 22 bytes (code page 437) and a zero */
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopLength;
  int32_t loopType;      /* 0 none, 1 forward, 2 ping-pong */
  int32_t bitsStored;    /* 8 or 16: the width the file stored */
  int32_t volume;        /* 0..64 */
  int32_t finetune;      /* -128..127 */
  int32_t panning;       /* 0..255 */
  int32_t relativeNote;  /* -128..127 semitones */
} XmSampleInfo;

/* Describes instrument `instrument` (0..instruments-1) of a song.
 * Parameters: a module, an instrument, `info` (filled as far as its structSize goes).
 * Result: false (`info` untouched) for a null module or info, an instrument outside the song,
 *   or a structSize too small for any field.
 * Thread safety, Callback safety, Allocates: as XmGetModuleInfo. */
bool XmGetInstrumentInfo(const XmModule* module, int32_t instrument, XmInstrumentInfo* info);

/* Describes sample `sample` (0..samples-1) of instrument `instrument`.
 * Result: false (`info` untouched) for a null module or info, a sample outside the
 *   instrument, or a structSize too small for any field.
 * Thread safety, Callback safety, Allocates: as XmGetModuleInfo. */
bool XmGetSampleInfo(const XmModule* module, int32_t instrument, int32_t sample, XmSampleInfo* info);

/* The pattern that entry `order` (0..orders-1) of the order table plays; -1 outside the song
 * or for a null module.
 * Thread safety, Callback safety, Allocates: as XmGetModuleInfo. */
int32_t XmGetOrderPattern(const XmModule* module, int32_t order);

/* Rows of pattern `pattern` (any pattern the file stores or an order names: 1..256); 0 for a
 * pattern that does not exist or a null module.
 * Thread safety, Callback safety, Allocates: as XmGetModuleInfo. */
int32_t XmGetPatternRows(const XmModule* module, int32_t pattern);

/* A pattern cell: the format's five bytes, as loaded. This record never grows. */
typedef struct XmPatternCell {
  uint8_t note;        /* 0 none, 1..96 C-0..B-7, 97 key-off */
  uint8_t instrument;  /* 0 none, 1..128 */
  uint8_t volume;      /* the volume column: 0 empty, 0x10..0x50 volume 0..64, 0x60.. commands */
  uint8_t effect;      /* 0..35: 0..9 and A..Z */
  uint8_t param;
} XmPatternCell;

/* The cell at `row` of `pattern` in `channel` (0..channels-1).
 * Result: false (`cell` untouched) for a null module or cell, or a place outside the pattern.
 * Thread safety, Callback safety, Allocates: as XmGetModuleInfo. */
bool XmGetPatternCell(const XmModule* module, int32_t pattern, int32_t row, int32_t channel, XmPatternCell* cell);

/* ---- Wave devices ------------------------------------------------------------------------
 * A device plays one ring of 16-bit stereo frames in an endless loop. Results are 0 for
 * success, any other value for an error. `user` is handed to open; open returns the
 * device's own handle (any value, null too), which the other operations get.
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
 *   ringWritten(device, offset, bytes) optional (may be null): the player has just written
 *                                      `bytes` bytes of the ring from byte `offset` (one
 *                                      chunk). Runs on the thread that rendered them (the
 *                                      feeder, or the owner's thread while a start fills
 *                                      the ring) right after the writes: a device whose own
 *                                      thread reads the ring publishes the chunk from here
 *                                      (a release store its reader acquires), which orders
 *                                      the player's writes before its reads. It must not
 *                                      block, allocate or call back into the player.
 * The ring's memory belongs to the player; the device reads it between writeRing and reset.
 * An unprepareRing that answers XM_DEVICE_STILL_PLAYING (33, WINMM's WAVERR_STILLPLAYING: the
 * device still reads the ring, after a reset that did not work) keeps it: the player never
 * frees it then.
 *
 * A table of an older header (a smaller structSize) has no operations beyond its size: they
 * count as not set.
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
  uint32_t structSize;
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

/* The rules a player plays songs by. */
typedef enum XmPlayback {
  XM_PLAYBACK_TRACKER = 0, /* as the format's tracker plays them (the default) */
  XM_PLAYBACK_CLASSIC = 1  /* the player's reference rules, as the classic operations play: every
                              render bit for bit as the reference renders */
} XmPlayback;

/* How to make a player (XM_INIT_RECORD it; all zero: the platform's device, XM_OUTPUT_RATE,
 * the tracker playback). */
typedef struct XmPlayerConfig {
  uint32_t structSize;
  XmDeviceKind deviceKind;    /* used when `device` is null */
  const XmWaveDevice* device; /* a device of the host's own (copied), or null */
  int32_t rate;               /* frames per second, XM_MIN_RATE to XM_MAX_RATE; 0: XM_OUTPUT_RATE.
                                 A device opens at this rate; chunks, ticks, steps and the
                                 ramps of the voices follow from it */
  XmPlayback playback;
} XmPlayerConfig;

/* A chunk's position at its end (XM_INIT_RECORD it): order, row, song time in ms, and frames
 * from the song's start; the play-throughs ended by then (XmPlayerSetRepeatCount), and whether
 * the song has stopped by the repeat count (the rest of the chunk and all after it are
 * silence). */
typedef struct XmPositionReport {
  uint32_t structSize;
  uint8_t order;
  uint8_t row;
  int32_t timeMs;
  int64_t frame;
  int32_t playThroughs;
  bool ended;
} XmPositionReport;

/* Creates a stopped player.
 * Parameters: `config` (null: all defaults), `player` receives it (null on failure).
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for a null `player`, an unknown device kind or
 *   playback, a rate outside XM_MIN_RATE..XM_MAX_RATE, a host device with one of its seven required
 *   operations missing, or a structSize too small; XM_ERROR_OUT_OF_MEMORY.
 * Thread safety: any thread; the thread that starts and stops it is its owner.
 * Callback safety: none.
 * Allocates: the player record (about 12 KB), released by XmPlayerDestroy. */
XmResult XmPlayerCreateWithConfig(const XmPlayerConfig* config, XmPlayer** player);

/* XmPlayerCreateWithConfig with the defaults but the device kind.
 * Result: the player, or null for an unknown kind or when memory runs out. */
XmPlayer* XmPlayerCreate(XmDeviceKind kind);

/* XmPlayerCreateWithConfig with the defaults but a device of the host's own.
 * Result: the player, or null for a missing operation or when memory runs out. */
XmPlayer* XmPlayerCreateWithDevice(const XmWaveDevice* device);

/* Stops the player and releases it.
 * Parameters: a player, or null (nothing happens).
 * Result: none.
 * Thread safety: the owner's thread.
 * Callback safety: a host device's reset, unprepareRing and close, through the stop.
 * Allocates: nothing. */
void XmPlayerDestroy(XmPlayer* player);

/* The result of the player's last operation that returns one (create, start, pause, render,
 * and those to come); XM_ERROR_INVALID_ARGUMENT for null.
 * Thread safety: the owner's thread. Callback safety: none. Allocates: nothing. */
XmResult XmPlayerLastResult(const XmPlayer* player);

/* Starts `module` from its beginning, stopping whatever the player played. With a device the
 * feeder thread renders the first ring and starts the device (the call returns at once, the
 * sound starts within a few milliseconds); with XM_DEVICE_NONE nothing is rendered ahead:
 * XmPlayerRenderChunk and XmPlayerRender render each chunk as they need it.
 * The player's gains, mutes and repeat count stay as they were set (also before the start).
 * Parameters: a player, a loaded module.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT (null), XM_ERROR_MODULE_IN_USE (another player plays
 *   the module), XM_ERROR_DEVICE_OPEN (XmPlayerDeviceError says why), XM_ERROR_OUT_OF_MEMORY.
 *   On failure the player is stopped, everything released.
 * Thread safety: the owner's thread.
 * Callback safety: the song's ticks and the mixer run on the feeder thread (offline: on this
 *   thread); a host device's open and prepareRing run on this thread, its writeRing,
 *   ringWritten and getPosition on the feeder thread.
 * Allocates: the ring, mix buffer and reports (about 1.1 MB at 44,100 Hz, in proportion to the
 *   rate), released by the stop; a thread when the player has a device. */
XmResult XmPlayerStart(XmPlayer* player, XmModule* module);

/* Starts `module` at entry `order` of its order table, as XmPlayerStart starts it at entry 0:
 * speed, tempo, global volume and every channel as at the song's start, from row 0 of that
 * entry's pattern; reports count time and frames from this start. The play-through watch
 * (XmPlayerPlayThroughEnd) starts here too. A player that plays starts over: to jump to
 * another entry while playing, start again at it (a device's ring is filled from the new
 * entry, nothing of the old one is heard after the start returns).
 * Parameters: a player, a loaded module, an entry 0..orders-1 (XmModuleInfo).
 * Result: as XmPlayerStart; XM_ERROR_INVALID_ARGUMENT also for an entry outside the song,
 *   which changes nothing (what played plays on). XmPlayerStart is XmPlayerStartAt at entry 0.
 * Thread safety, Callback safety, Allocates: as XmPlayerStart. */
XmResult XmPlayerStartAt(XmPlayer* player, XmModule* module, int32_t order);

/* Pauses or resumes a player that plays on a device: paused, the sound stops at once and the
 * position stands; resumed, it goes on from the very next frame. Pausing a paused player or
 * resuming a playing one changes nothing (the device is not asked). A stop or start ends the
 * pause. While paused nothing is rendered and XmPlayerGetPosition stands. The platform's
 * devices and the null device can pause.
 * Parameters: a player; `paused` true to pause, false to resume.
 * Result: XM_OK when the player now is in the state asked for; XM_ERROR_INVALID_ARGUMENT
 *   (null), XM_ERROR_NOT_PLAYING, XM_ERROR_NOT_SUPPORTED (an offline player, a device without
 *   pause), XM_ERROR_DEVICE (the device failed to pause or resume: the player stays as it was).
 * Thread safety: the owner's thread.
 * Callback safety: a host device's pause, on this thread.
 * Allocates: nothing. */
XmResult XmPlayerPause(XmPlayer* player, bool paused);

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
 * Parameters: a player; `position` (may be null) receives the report as far as its
 *   structSize goes, zero when nothing plays.
 * Result: true while the player plays a song.
 * Thread safety: the owner's thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
bool XmPlayerGetPosition(const XmPlayer* player, XmPositionReport* position);

/* How loud each channel is in the chunk being heard (as XmPlayerGetPosition's chunk), for
 * level meters: per channel a left and a right value from 0 (silent) to 1 (full scale), the
 * loudest of the channel's voices' gains times the peak of the sample each plays, times the
 * channel's gain (0 while muted).
 * Parameters: a player; `levels` receives 2 x `channels` floats (channel c's left at 2c, its
 *   right at 2c + 1); `channels` how many channels it has room for.
 * Result: the channels written (the song's channels, at most `channels`); 0 when nothing
 *   plays, for null or for no room.
 * Thread safety: the owner's thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
int32_t XmPlayerGetChannelLevels(const XmPlayer* player, float* levels, int32_t channels);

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

/* Frames per chunk at the player's rate: (rate * 20 / 1000 + 3) & ~3.
 * Parameters: a player, or null.
 * Result: the player's chunk frames; XM_CHUNK_FRAMES (884, 20 ms at 44,100 Hz) for null.
 * Thread safety: any thread. Callback safety: none. Allocates: nothing. */
int32_t XmPlayerChunkFrames(const XmPlayer* player);

/* Hands out the next chunk of an XM_DEVICE_NONE player exactly as a device would receive
 * it, rendered when asked for. After XmPlayerRender took part of a chunk, the next chunk
 * follows; after a seek, the chunk that holds the frame sought, whole.
 * Parameters: a player; `pcm` (may be null) receives XmPlayerChunkFrames stereo frames, left
 *   sample first, and has room for `capacityFrames` frames; `report` (may be null) the
 *   chunk's position, as far as its structSize goes.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for a null player or a `pcm` with room for fewer
 *   frames than a chunk (nothing is written, no chunk is used up); XM_ERROR_NOT_PLAYING when
 *   the player runs no offline render (not started, stopped); XM_ERROR_NOT_SUPPORTED for a
 *   player with a device.
 * Thread safety: the owner's thread.
 * Callback safety: the song's ticks and the mixer run on this thread.
 * Allocates: nothing. */
XmResult XmPlayerRenderChunk(XmPlayer* player, int16_t* pcm, int32_t capacityFrames, XmPositionReport* report);

/* Renders exactly `frameCount` frames of an XM_DEVICE_NONE player into the host's buffer, for
 * an audio callback that asks for any number of frames: any sequence of sizes gives the frames
 * that XmPlayerRenderChunk's chunks hold, one after the other (the chunks are rendered as
 * needed and handed out in pieces).
 * Parameters: a player; `frames` receives `frameCount` interleaved stereo frames, left first,
 *   of `format`; `frameCount` 0 or more.
 * Result: the frames of song written: `frameCount`, or fewer when the song stopped by its
 *   repeat count (XmPlayerSetRepeatCount) inside them, the rest being silence; 0 once it has
 *   stopped. -1 on error, and XmPlayerLastResult says why: XM_ERROR_INVALID_ARGUMENT (null
 *   player, null `frames` with frames asked, a negative count, an unknown format),
 *   XM_ERROR_NOT_PLAYING (not started), XM_ERROR_NOT_SUPPORTED (a player with a device).
 * Thread safety: the owner's thread.
 * Callback safety: the song's ticks and the mixer run on this thread.
 * Allocates: nothing. */
int32_t XmPlayerRender(XmPlayer* player, void* frames, int32_t frameCount, XmSampleFormat format);

/* Sets the master gain, applied to the mix before it becomes 16-bit or float frames; 0 dB
 * leaves every frame as it is. The gain goes from where it stands to the new one in a straight
 * line over `rampMs`, frame by frame, so that a fade never clicks. It is heard from the next
 * chunk rendered (offline: the next one handed out; on a device about one ring, 2 s, later)
 * and holds across starts and seeks.
 * Parameters: a player; `decibels` up to +24 (-INFINITY or anything below -120: silence);
 *   `rampMs` 0 (at once) to 60,000.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for null, NaN, more than +24 dB or a ramp out of
 *   range (nothing changes).
 * Thread safety: the owner's thread, also while a device plays.
 * Callback safety: none.
 * Allocates: nothing. */
XmResult XmPlayerSetGain(XmPlayer* player, float decibels, int32_t rampMs);

/* Mutes or unmutes a channel: its voices (also one still fading out after its channel moved to
 * another voice) add nothing, but move through their samples exactly as when heard, and the
 * song plays on as before (a muted channel's effects still act: its Bxx still jumps). Muting
 * nothing leaves every frame as it is. Heard from the next chunk rendered; holds across starts.
 * A stem is a render with all channels but one muted: the stems of all channels add up to the
 * mix, within float rounding.
 * Parameters: a player; `channel` 0..XM_MAX_CHANNELS-1 (from 0); `muted`.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for null or a channel out of range.
 * Thread safety: the owner's thread, also while a device plays.
 * Callback safety: none.
 * Allocates: nothing. */
XmResult XmPlayerSetChannelMuted(XmPlayer* player, int32_t channel, bool muted);

/* Sets a channel's gain: what its voices add is scaled by it (0 dB, the default, leaves them as
 * they are). Heard from the next chunk rendered; holds across starts.
 * Parameters: a player; `channel` 0..XM_MAX_CHANNELS-1; `decibels` up to +24 (-INFINITY or
 *   below -120: silence, though the channel is not muted).
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for null, a channel out of range, NaN or more
 *   than +24 dB.
 * Thread safety: the owner's thread, also while a device plays.
 * Callback safety: none.
 * Allocates: nothing. */
XmResult XmPlayerSetChannelGain(XmPlayer* player, int32_t channel, float decibels);

/* Moves a playing player to frame `frame` of the song, counted from its start (the entry
 * XmPlayerStartAt started at) at the player's rate: the frames after it are exactly those an
 * uninterrupted render has there. The song's ticks and the voices move on without mixing
 * (backward: from the start again), far faster than playing. Offline, XmPlayerRender goes on
 * from that very frame (XmPlayerRenderChunk from the start of its chunk); on a device the ring
 * is filled again from the start of the chunk that holds it, as a start fills it. Reports,
 * times and play-throughs count on as if played there.
 * Parameters: a player that plays; `frame` 0 or more.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT (null, a negative frame), XM_ERROR_NOT_PLAYING;
 *   on a device as XmPlayerStart (XM_ERROR_DEVICE_OPEN, XM_ERROR_OUT_OF_MEMORY: stopped then).
 * Thread safety: the owner's thread.
 * Callback safety: as XmPlayerStart on a device; offline the ticks run on this thread.
 * Allocates: on a device as XmPlayerStart; offline nothing. */
XmResult XmPlayerSeek(XmPlayer* player, int64_t frame);

/* Moves a playing player to where its song first starts row `row` of order entry `order`,
 * playing from its start (the entry it was started at), as XmPlayerSeek moves it to that
 * frame. A row the song never reaches within its first play-through is started at as
 * XmPlayerStartAt starts at its entry, then reached from there; a row not reached even so (a
 * jump on a row before it) gives XM_ERROR_INVALID_ARGUMENT with the song started again at its
 * start entry.
 * Parameters: a player that plays; `order` 0..orders-1; `row` 0..rows-1 of its pattern.
 * Result: as XmPlayerSeek; XM_ERROR_INVALID_ARGUMENT also for an entry or row outside the song
 *   (nothing changes then).
 * Thread safety, Callback safety: as XmPlayerSeek.
 * Allocates: as XmPlayerSeek, and a scratch player for the call, released before it returns. */
XmResult XmPlayerSeekOrderRow(XmPlayer* player, int32_t order, int32_t row);

/* How many times the song plays on after its first play-through before it stops: 0 plays it
 * once, N plays it N more times, -1 (the default) plays for ever. A play-through ends as
 * XmPlayerPlayThroughEnd finds it (a step past the last entry, or into an entry already played
 * since the last end). Once stopped the player renders silence: offline XmPlayerRender returns
 * the frames of song it wrote, on a device the ring is filled with silence; reports say
 * `ended`. Taken from the next chunk rendered; holds across starts.
 * Parameters: a player; `count` -1 or more.
 * Result: XM_OK; XM_ERROR_INVALID_ARGUMENT for null or a count below -1.
 * Thread safety: the owner's thread, also while a device plays.
 * Callback safety: none.
 * Allocates: nothing. */
XmResult XmPlayerSetRepeatCount(XmPlayer* player, int32_t count);

/* Where the first play-through of the playing song ends: the frame at which it first steps
 * past its last order entry (on to the restart position) or enters an order it has already
 * played.
 * Parameters: a player.
 * Result: that frame, counted from the song's start; -1 while rendering has not got there
 *   (on a device rendering runs about one ring, 2 s, ahead of what is heard; offline it is
 *   where the last chunk handed out ends) or when nothing plays.
 * Thread safety: the owner's thread; never blocks.
 * Callback safety: none.
 * Allocates: nothing. */
int64_t XmPlayerPlayThroughEnd(const XmPlayer* player);

/* Finds where the first play-through ends ahead of time, running the song's ticks without
 * mixing, as a player made with the defaults plays it (XmMeasurePlayThroughFor: with other
 * settings). The module is left as it was: what playing
 * changes in a loaded song (the finetunes of effect E5y, the global volume slide memory) is
 * put back.
 * Parameters: a module no player plays; `limitFrames` (0 or more), where to give up.
 * Result: the end frame; `limitFrames` when the end lies beyond; -1 for null, a negative
 *   limit, a module that a player plays, or memory that runs out.
 * Thread safety: any thread, while nothing else uses the module.
 * Callback safety: none (the song's ticks run on this thread).
 * Allocates: a scratch player for the call, released before it returns. */
int64_t XmMeasurePlayThrough(XmModule* module, int64_t limitFrames);

/* As XmMeasurePlayThrough, for a song started at entry `order` (XmPlayerStartAt): the frame,
 * counted from that start, where the play-through that XmPlayerPlayThroughEnd finds ends.
 * Parameters: a module no player plays; an entry 0..orders-1; `limitFrames` (0 or more).
 * Result: as XmMeasurePlayThrough; also -1 for an entry outside the song.
 * Thread safety, Callback safety, Allocates: as XmMeasurePlayThrough. */
int64_t XmMeasurePlayThroughFrom(XmModule* module, int32_t order, int64_t limitFrames);

/* As XmMeasurePlayThroughFrom, as a player made with `config` plays the song (its rate and
 * playback count; its device does not).
 * Parameters: `config` (null: the defaults), then as XmMeasurePlayThroughFrom.
 * Result: as XmMeasurePlayThroughFrom; also -1 for a config XmPlayerCreateWithConfig refuses.
 * Thread safety, Callback safety, Allocates: as XmMeasurePlayThrough. */
int64_t XmMeasurePlayThroughFor(const XmPlayerConfig* config, XmModule* module, int32_t order, int64_t limitFrames);

#ifdef __cplusplus
}
#endif

#endif

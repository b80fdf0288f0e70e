#!/usr/bin/env python3
"""Renders songs with xmrender, xmp and openmpt123 and compares them, one line per song:
the play-through length of each render, and how closely each loudness contour follows
openmpt123's (mono RMS per 50 ms; Pearson correlation per 10 s block of openmpt123's render,
the last block or a song shorter than 10 s ending with the shorter render, the other render
shifted by up to 1 s either way for its best match; the song's figure is the
mean over its blocks, its worst block beside it). Only the length both renders have counts
(the lengths are shown apart); blocks silent in either render are skipped.
Figures only: nothing passes or fails.

  bench/compare_players.py [--xmrender PATH] [--classic] [--keep DIR] SONG_OR_FOLDER ...

Songs: tools/fetch-real-songs.sh DEST (XM) and tools/fetch-mod-songs.sh DEST (MOD).

Needs numpy (python3-numpy), xmp and openmpt123. All three run at 44,100 Hz, 16-bit stereo,
with linear interpolation; openmpt123 at full stereo separation, on the first subsong only
(by default it plays the orders that the song never reaches as further subsongs).
"""
import argparse, os, subprocess, sys, tempfile, wave
import numpy as np

RATE = 44100
WINDOW = RATE // 20          # 50 ms
BLOCK = 200                  # windows: 10 s
LAG = 20                     # windows: 1 s
SONG_SUFFIXES = ('.xm', '.mod')


def songs_of(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, files in sorted(os.walk(path)):
                for name in sorted(files):
                    if name.lower().endswith(SONG_SUFFIXES):
                        yield os.path.join(root, name)
        else:
            yield path


def render(player, song, out, args):
    if player == 'ours':
        cmd = [args.xmrender] + (['--classic'] if args.classic else []) + [song, out]
    elif player == 'xmp':
        cmd = ['xmp', '--norc', '--nocmd', '-q', '-f', str(RATE), '-b', '16', '-i', 'linear', '-o', out, song]
    else:
        cmd = ['openmpt123', '-q', '--batch', '--force', '--samplerate', str(RATE), '--no-float',
               '--filter', '2', '--stereo', '100', '--subsong', '0', '-o', out, song]
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0 and os.path.exists(out)


def read_mono(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    data = np.frombuffer(frames, dtype='<i2').astype(np.float64).reshape(-1, channels)
    return data.mean(axis=1) / 32768.0


def contour(mono):
    count = len(mono) // WINDOW
    windows = mono[:count * WINDOW].reshape(count, WINDOW)
    return np.sqrt((windows ** 2).mean(axis=1))


def follows(reference, other):
    """Mean and worst block correlation of `other` against `reference`."""
    figures = []
    common = min(len(reference), len(other))
    # A block ends where the shorter render does, so a song shorter than one block (or the
    # last part of a longer one) still finds its match at lag 0; a tail shorter than half a
    # block joins no figure unless it is the whole song.
    for start in range(0, max(common - BLOCK // 2, 1), BLOCK):
        block = reference[start:min(start + BLOCK, common)]
        if len(block) < 2:
            continue
        if block.std() < 1e-6:
            continue
        best = None
        for lag in range(-LAG, LAG + 1):
            lo = start + lag
            if lo < 0 or lo + len(block) > len(other):
                continue
            match = other[lo:lo + len(block)]
            if match.std() < 1e-6:
                continue
            r = float(np.corrcoef(block, match)[0, 1])
            best = r if best is None else max(best, r)
        figures.append(0.0 if best is None else best)
    if not figures:
        return float('nan'), float('nan')
    return float(np.mean(figures)), float(np.min(figures))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument('--xmrender', default=os.path.join(root, 'build/release/tools/xmrender/xmrender'))
    parser.add_argument('--classic', action='store_true', help='render ours with the classic playback')
    parser.add_argument('--keep', help='keep the renders in this folder')
    parser.add_argument('paths', nargs='+')
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    print('%-44s %8s %8s %8s  %-11s %-11s' % ('song', 'ours s', 'xmp s', 'mpt s', 'ours~mpt', 'xmp~mpt'))
    summary = {'ours': [], 'xmp': []}
    for song in songs_of(args.paths):
        name = os.path.basename(song)
        contours, seconds = {}, {}
        for player in ('ours', 'xmp', 'openmpt123'):
            out = os.path.join(work, '%s.%s.wav' % (name, player))
            if render(player, song, out, args):
                mono = read_mono(out)
                seconds[player] = len(mono) / RATE
                contours[player] = contour(mono)
            if not args.keep and os.path.exists(out):
                os.remove(out)
        line = '%-44s' % name[:44]
        for player in ('ours', 'xmp', 'openmpt123'):
            line += ' %8.2f' % seconds[player] if player in seconds else ' %8s' % '-'
        for player in ('ours', 'xmp'):
            if player in contours and 'openmpt123' in contours:
                mean, worst = follows(contours['openmpt123'], contours[player])
                summary[player].append((mean, abs(seconds[player] - seconds['openmpt123'])))
                line += '  %.3f/%.3f' % (mean, worst)
            else:
                line += '  %-11s' % '-'
        print(line, flush=True)
    for player, rows in summary.items():
        if rows:
            close = sum(1 for mean, _ in rows if mean >= 0.9)
            timed = sum(1 for _, gap in rows if gap <= 0.5)
            print('%s: contour >= 0.9 on %d of %d; length within 0.5 s of openmpt123 on %d of %d'
                  % (player, close, len(rows), timed, len(rows)))


if __name__ == '__main__':
    sys.exit(main())

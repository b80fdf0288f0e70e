#!/usr/bin/env python3
"""Figures of the program's song, for judging a new draft (needs numpy).

    bench/song_figures.py SONG.xm XMRENDER [--stems]

Prints, from the file's cells, each reprise order's newness against the themes (1 minus
its best Jaccard similarity, in (row, note) cells, with orders 6-22); and from a render up
to 1508 ms after order 44 starts (what the program plays): the power of each band in dB
of the whole, the order levels and the figures the song tests check. --stems adds each
instrument's share of every band (rendered again with that instrument's samples zeroed).
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

THEMES = range(6, 23)
REPRISE = range(29, 43)
BANDS = [(0, 60), (60, 300), (300, 1000), (1000, 4000), (4000, 22051)]
CHUNK = 884  # frames per render chunk


def read_xm(data):
    """Order table, channel count, patterns as rows of (note, instr, vol, fx, param),
    and for each instrument its name and the span of its sample data."""
    header = struct.unpack_from('<I', data, 60)[0]
    length, _, channels, npatterns, ninstruments = struct.unpack_from('<HHHHH', data, 64)
    orders = list(data[80:80 + length])
    at = 60 + header
    patterns = []
    for _ in range(npatterns):
        size, _, rows, packed = struct.unpack_from('<IBHH', data, at)
        cells, i = data[at + size:at + size + packed], 0
        pattern = []
        for _ in range(rows):
            row = []
            for _ in range(channels):
                fields = [0] * 5
                if packed:
                    first = cells[i]
                    if first & 0x80:
                        i += 1
                        for k in range(5):
                            if first & (1 << k):
                                fields[k] = cells[i]
                                i += 1
                    else:
                        fields = list(cells[i:i + 5])
                        i += 5
                row.append(fields)
            pattern.append(row)
        patterns.append(pattern)
        at += size + packed
    instruments = []
    for _ in range(ninstruments):
        size = struct.unpack_from('<I', data, at)[0]
        samples = struct.unpack_from('<H', data, at + 27)[0]
        name = bytes(data[at + 4:at + 26]).rstrip(b'\0').decode(errors='replace')
        at += size
        lengths = [struct.unpack_from('<I', data, at + 40 * s)[0] for s in range(samples)]
        at += 40 * samples
        instruments.append((name, at, sum(lengths)))
        at += sum(lengths)
    return orders, patterns, instruments


def note_cells(orders, patterns, order):
    return {(r, cell[0]) for r, row in enumerate(patterns[orders[order]]) for cell in row if 1 <= cell[0] <= 96}


def newness(orders, patterns):
    themes = [note_cells(orders, patterns, o) for o in THEMES]
    values = []
    for order in REPRISE:
        cells = note_cells(orders, patterns, order)
        scores = [len(cells & t) / len(cells | t) for t in themes]
        best = int(np.argmax(scores))
        values.append(1 - scores[best])
        print(f'  order {order}: newness {values[-1]:.2f} (closest: order {THEMES[best]})')
    print(f'reprise newness: mean {np.mean(values):.3f}, {sum(v < 0.25 for v in values)} orders below 0.25')


def render(xmrender, path, workdir):
    wav, reports = os.path.join(workdir, 'song.wav'), os.path.join(workdir, 'reports.txt')
    subprocess.run([xmrender, '--reports', reports, path, wav], check=True)
    lines = [line.split() for line in open(reports) if line.split() and line.split()[0].isdigit()]
    with wave.open(wav) as w:
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2).astype(float)
    first = next(int(line[0]) for line in lines if int(line[1]) == 44)
    chunks = -(-((first + 1) * CHUNK + 1508 * 44100 // 1000) // CHUNK)
    pcm = pcm[:chunks * CHUNK]
    orders = np.array([int(line[1]) for line in lines[:chunks]])
    rows = np.array([int(line[2]) for line in lines[:chunks]])
    return pcm, orders, rows, first


def band_powers(pcm):
    """Welch spectrum of the mono mix: 8192-point Hann blocks overlapping by half."""
    mono, size = pcm.mean(axis=1), 8192
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(size) / size)
    power = np.zeros(size // 2 + 1)
    for start in range(0, len(mono) - size + 1, size // 2):
        power += np.abs(np.fft.rfft(mono[start:start + size] * window)) ** 2
    hz = np.arange(size // 2 + 1) * 44100 / size
    return np.array([power[1:][(hz[1:] >= lo) & (hz[1:] < hi)].sum() for lo, hi in BANDS])


def db(power, count):
    return 10 * np.log10(power / count / 32768 ** 2 + 1e-30)


def shape(pcm, orders, rows, first):
    squares = (pcm.reshape(-1, CHUNK, 2) ** 2).sum(axis=(1, 2))
    level = np.array([db(squares[orders == o].sum(), (orders == o).sum() * 2 * CHUNK) for o in range(45)])
    print('order levels (dBFS):', ' '.join(f'{o}:{v:.1f}' for o, v in enumerate(level)))
    themes = 10 * np.log10(np.mean(10 ** (level[[*range(6, 14), *range(15, 23)]] / 10)))
    median = np.sort(level)[len(level) // 2]
    bars = (orders == 42) | ((orders == 43) & (rows < 28))
    breath = (orders == 43) & (rows >= 28)
    bars_db = db(squares[bars].sum(), bars.sum() * 2 * CHUNK)
    hit = pcm[first * CHUNK:]
    windows = [db((hit[i:i + 2205] ** 2).sum(), 4410) for i in range(0, 57330 - 2204, 2205)]
    loudest = int(np.argmax(windows))
    growth = max([windows[i] - windows[i - 1] for i in range(loudest + 1, len(windows))], default=0)
    print(f'peak {20 * np.log10(np.abs(pcm).max() / 32768):.2f} dBFS, RMS {db((pcm ** 2).sum(), pcm.size):.2f} dBFS, '
          f'left - right {db((pcm[:, 0] ** 2).sum(), len(pcm)) - db((pcm[:, 1] ** 2).sum(), len(pcm)):.2f} dB, '
          f'order 44 at {first * CHUNK / 44100:.1f} s')
    print(f'break below the themes (>= 6): {min(themes - level[o] for o in range(23, 27)):.2f} dB; '
          f'orders within 1 dB of the median (<= 22): {(np.abs(level - median) <= 1).sum()}; '
          f'breath below the bars (>= 12): {bars_db - db(squares[breath].sum(), breath.sum() * 2 * CHUNK):.2f} dB')
    print(f'last hit above the bars (2..3): {db((hit[:17640] ** 2).sum(), 35280) - bars_db:.2f} dB; '
          f'largest growth after its peak (<= 1): {growth:.2f} dB; '
          f'from 1.3 s (< -60): {db((hit[57330:] ** 2).sum(), hit[57330:].size):.1f} dBFS')


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, xmrender, stems = sys.argv[1], sys.argv[2], '--stems' in sys.argv[3:]
    data = open(path, 'rb').read()
    orders, patterns, instruments = read_xm(data)
    newness(orders, patterns)
    labels = ' '.join(f'{lo}-{hi}'.rjust(10) for lo, hi in BANDS)
    with tempfile.TemporaryDirectory() as workdir:
        pcm, chunk_orders, rows, first = render(xmrender, path, workdir)
        whole = band_powers(pcm)
        print(f'band power, dB of the whole   {labels}')
        print('  song'.ljust(30), ' '.join(f'{10 * np.log10(p / whole.sum()):10.2f}' for p in whole))
        for name, start, length in instruments if stems else []:
            muted = bytearray(data)
            muted[start:start + length] = bytes(length)
            mutedpath = os.path.join(workdir, 'muted.xm')
            open(mutedpath, 'wb').write(muted)
            part = np.maximum(whole - band_powers(render(xmrender, mutedpath, workdir)[0]), 1e-30)
            print(f'  {name}'.ljust(30), ' '.join(f'{10 * np.log10(p / whole.sum()):10.2f}' for p in part))
        shape(pcm, chunk_orders, rows, first)


if __name__ == '__main__':
    main()

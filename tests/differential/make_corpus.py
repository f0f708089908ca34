#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The differential corpus: MPEG audio files made by the installed encoders from generated
signals, each with its reference decoding by mpg123 and the options its comparison needs.

  make_corpus.py --list           the case names, one a line
  make_corpus.py --list-plain     those whose reference is a plain decoding of the whole file
  make_corpus.py OUT_FOLDER       makes OUT_FOLDER/<case>.<ext>, <case>.ref.wav, <case>.args

<case>.args holds the input file on its first line, then wavdiff's options and the reference,
one a line. The corpus is made again only when this script or a tool's version changed.
Exit status 77 (skipped) when a tool is missing.
"""
import concurrent.futures
import hashlib
import math
import os
import shutil
import struct
import subprocess
import sys

TOOLS = ['sox', 'lame', 'twolame', 'ffmpeg', 'mpg123']
SECONDS = 3.5

# ---------------------------------------------------------------------------------------------
# MPEG audio frame headers, enough to count frames and find where they are.

BITRATES = {  # (MPEG-1?, layer) -> kbit/s by index
    (True, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (True, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (True, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (False, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (False, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
BITRATES[(False, 3)] = BITRATES[(False, 2)]
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


class Header:
    def __init__(self, word):
        self.word = word
        self.version = (word >> 19) & 3
        self.layer = 4 - ((word >> 17) & 3)
        self.bitrate_index = (word >> 12) & 15
        self.rate = RATES[self.version][(word >> 10) & 3]
        self.padding = (word >> 9) & 1
        mpeg1 = self.version == 3
        self.bitrate = BITRATES[(mpeg1, self.layer)][self.bitrate_index]
        if self.layer == 1:
            self.samples = 384
        elif self.layer == 2 or mpeg1:
            self.samples = 1152
        else:
            self.samples = 576

    def length(self):
        """Frame length in bytes, 0 for free format."""
        if self.bitrate == 0:
            return 0
        if self.layer == 1:
            return (12000 * self.bitrate // self.rate + self.padding) * 4
        return 144000 * self.bitrate // (self.rate * (1 if self.samples == 1152 else 2)) + self.padding


def header_at(data, at):
    if at + 4 > len(data):
        return None
    word = struct.unpack('>I', data[at:at + 4])[0]
    if (word & 0xFFE00000) != 0xFFE00000 or (word >> 19) & 3 == 1 or (word >> 17) & 3 == 0:
        return None
    if (word >> 12) & 15 == 15 or (word >> 10) & 3 == 3:
        return None
    return Header(word)


def frames(data, start=0):
    """(offset, length, header) of each frame from the first whose next header follows it."""
    found = []
    at = start
    free_length = 0
    while at < len(data):
        h = header_at(data, at)
        if h is None:
            if found:
                break
            at += 1
            continue
        length = h.length()
        if length == 0:  # free format: the distance to the next header that agrees
            if not free_length:
                for n in range(at + 16, min(len(data), at + 8000)):
                    other = header_at(data, n)
                    if other and (other.word & 0xFFFFFCC0) == (h.word & 0xFFFFFCC0):
                        free_length = n - at - h.padding
                        break
            length = free_length + h.padding if free_length else len(data) - at
        if not found and header_at(data, at + length) is None and at + length < len(data):
            at += 1
            continue
        found.append((at, length, h))
        at += length
    return found


def is_info_frame(data, offset):
    """Whether the frame at `offset` is an information frame (its tag lies after the side
    information, within the first 200 bytes)."""
    body = data[offset:offset + 200]
    return b'Xing' in body or b'Info' in body


def audio_frames(path):
    """The frames of a file that carry audio: an ID3v2 tag and an information frame left out."""
    data = open(path, 'rb').read()
    start = 0
    if data[:3] == b'ID3':
        start = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
    found = frames(data, start)
    if found and found[0][2].layer == 3 and is_info_frame(data, found[0][0]):
        found = found[1:]
    return found


# ---------------------------------------------------------------------------------------------
# Tags and junk, written here byte by byte.

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v2(picture_bytes=0, padding=512):
    def frame(name, payload):
        return name.encode() + struct.pack('>I', len(payload)) + b'\0\0' + payload
    body = frame('TIT2', b'\0Differential song') + frame('TPE1', b'\0Test signal')
    if picture_bytes:
        body += frame('APIC', b'\0image/png\0\x03cover\0' + junk(picture_bytes, 7))
    body += b'\0' * padding
    return b'ID3\x03\x00\x00' + syncsafe(len(body)) + body


def id3v1():
    tag = b'TAG' + b'Differential song'.ljust(30, b'\0') + b'Test signal'.ljust(30, b'\0')
    return tag + b'Corpus'.ljust(30, b'\0') + b'2026' + b'comment'.ljust(28, b'\0') + b'\0\x01\x0c'


def ape(with_header, cover_bytes=0):
    items = [(b'Title', b'Differential song'), (b'Artist', b'Test signal')]
    if cover_bytes:
        items.append((b'Cover Art (Front)', b'cover.png\0' + junk(cover_bytes, 11)))
    body = b''.join(struct.pack('<II', len(v), 2 if k.startswith(b'Cover') else 0) + k + b'\0' + v
                    for k, v in items)
    size = len(body) + 32

    def block(is_header):
        flags = (0x80000000 if with_header else 0) | (0x20000000 if is_header else 0)
        return b'APETAGEX' + struct.pack('<IIII', 2000, size, len(items), flags) + b'\0' * 8
    return (block(True) if with_header else b'') + body + block(False)


def lyrics3v2(lyrics_bytes=20):
    lyrics = b'[00:01]' + junk(lyrics_bytes, 13)
    fields = b'IND0000210' + b'LYR' + str(len(lyrics)).zfill(5).encode() + lyrics
    return b'LYRICSBEGIN' + fields + str(len(fields) + 11).zfill(6).encode() + b'LYRICS200'


def junk(count, seed):
    """Bytes that hold no frame header: printable, never 0xFF."""
    out = bytearray(count)
    x = seed * 2654435761 & 0xFFFFFFFF
    for i in range(count):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = 0x20 + (x >> 16) % 95
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Layer I, which none of the installed encoders writes: frames of tones put straight into the
# sub-bands, valid streams that both decoders must turn into the same audio.

class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def crc16(bits):
    crc = 0xFFFF
    for bit in bits:
        top = (crc >> 15) & 1
        crc = (crc << 1) & 0xFFFF
        if top ^ bit:
            crc ^= 0x8005
    return crc


def layer1(path, rate, bitrate, mode, crc=False, mode_extension=1, seconds=SECONDS):
    """mode: 0 stereo, 1 joint, 2 dual, 3 mono."""
    version = 3 if rate in RATES[3] else 2
    rate_index = RATES[version].index(rate)
    bitrate_index = BITRATES[(version == 3, 1)].index(bitrate)
    channels = 1 if mode == 3 else 2
    bound = 4 * (mode_extension + 1) if mode == 1 else 32
    count = int(seconds * rate / 384)
    slots_exact = 12000 * bitrate / rate
    carry = 0.0
    out = bytearray()
    for n in range(count):
        carry += slots_exact - int(slots_exact)
        padding = 1 if carry >= 1.0 else 0
        carry -= padding
        length = (int(slots_exact) + padding) * 4
        word = (0x7FF << 21 | version << 19 | 3 << 17 | (0 if crc else 1) << 16 | bitrate_index << 12 |
                rate_index << 10 | padding << 9 | mode << 6 | (mode_extension if mode == 1 else 0) << 4 | 1 << 2)
        budget = length * 8 - 32 - (16 if crc else 0)
        # Sub-bands that carry tones, their bits per sample shrinking until the frame holds them.
        active = [1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26]
        nb = 10
        while True:
            alloc_bits = 4 * (bound * channels + (32 - bound))
            used = alloc_bits
            for sb in active:
                shares = channels if sb < bound else 1
                used += 6 * channels + 12 * (nb + 1) * shares
            if used <= budget or (nb == 1 and not active):
                break
            if nb > 2:
                nb -= 1
            else:
                active = active[:-1]
        allocation = [[nb if sb in active else 0 for sb in range(32)] for _ in range(channels)]
        w = BitWriter()
        for sb in range(32):
            for ch in range(channels if sb < bound else 1):
                w.put(allocation[ch][sb], 4)
        protected = [(word >> i) & 1 for i in range(15, -1, -1)] + w.bits[:]
        for sb in range(32):
            for ch in range(channels):
                if allocation[0 if sb >= bound else ch][sb]:
                    # Louder in the low sub-bands, with a slow swell that differs by channel.
                    swell = 0.5 + 0.5 * math.sin(2 * math.pi * (n / 80.0 + ch * 0.25 + sb * 0.1))
                    w.put(min(62, 10 + sb // 2 + int(6 * (1 - swell)) + 2 * ch), 6)
        levels = (1 << (nb + 1)) - 2
        for s in range(12):
            t = n * 12 + s
            for sb in range(32):
                for ch in range(channels if sb < bound else 1):
                    if allocation[ch][sb]:
                        x = math.sin(2 * math.pi * (0.05 + 0.013 * sb + 0.007 * ch) * t + sb)
                        w.put(int(round((0.5 * x + 1) / 2 * levels)), nb + 1)
        body = w.bytes()
        frame = struct.pack('>I', word)
        if crc:
            frame += struct.pack('>H', crc16(protected))
        frame += body
        out += frame + b'\0' * (length - len(frame))
    open(path, 'wb').write(out)


# ---------------------------------------------------------------------------------------------
# Cases.

def run(*command, **kwargs):
    subprocess.run([str(c) for c in command], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, **kwargs)


class Corpus:
    def __init__(self, out):
        self.out = out
        self.work = os.path.join(out, 'work')

    def source(self, rate, mono=False):
        return os.path.join(self.work, f'source-{rate}{"-mono" if mono else ""}.wav')

    def make_sources(self, rates):
        os.makedirs(self.work, exist_ok=True)

        def one(rate):
            # Tones (one in the 6.85-6.94 kHz band where it fits), a sweep, noise, silence and a
            # chord at the end (which a stream decoded next would hear of this one), different in
            # each channel.
            high = 6896 if rate > 14000 else int(rate * 0.4)
            parts = []
            segments = [
                ['synth', 1.0, 'sine', 220, 'sine', 330, 'synth', 1.0, 'sine', 'mix', high, 'square', 'mix', 110,
                 'gain', -9],
                ['synth', 0.3, 'sine', 0, 'sine', 0, 'gain', -120],
                ['synth', 0.9, 'sine', f'50-{int(rate * 0.45)}', 'pinknoise', 'gain', -12],
                ['synth', 0.7, 'whitenoise', 'sine', 1250, 'synth', 0.7, 'sine', 'amod', 3, 'sine', 'amod', 5,
                 'gain', -15],
                ['synth', 0.6, 'sine', 440, 'sine', 554, 'synth', 0.6, 'sine', 'mix', 659, 'sine', 'mix', 880,
                 'gain', -12],
            ]
            for i, segment in enumerate(segments):
                part = os.path.join(self.work, f'part-{rate}-{i}.wav')
                run('sox', '-R', '-n', '-r', rate, '-c', 2, '-b', 16, part, *segment)
                parts.append(part)
            stereo = self.source(rate)
            run('sox', '-R', *parts, stereo)
            run('sox', '-R', stereo, self.source(rate, True), 'remix', '1-2')
            for part in parts:
                os.remove(part)
        with concurrent.futures.ThreadPoolExecutor() as pool:
            list(pool.map(one, rates))


CASES = []


def case(name, ext, make, check='mpg123', rate=44100, mono=False, **extra):
    """check: 'mpg123' (the reference decoding), 'gapless' (also the source, sample-exact),
    'layer2' (also the source, at the delay of the two filter banks, which no tag takes away),
    'delayed' (also the source, the encoder's delay left in), or one of the cases where mpg123 is
    not the reference: 'layer2-source-only' (the source alone), 'joined-info' (see arguments())."""
    CASES.append(dict(name=name, ext=ext, make=make, check=check, rate=rate, mono=mono, **extra))


def lame(opts, rate, mono=False):
    def make(c, path):
        run('lame', '--quiet', '--resample', rate / 1000, *opts, c.source(rate, mono), path)
    return make


def twolame(opts, rate, mono=False):
    def make(c, path):
        run('twolame', '--quiet', *opts, c.source(rate, mono), path)
    return make


def ffmpeg(opts, rate, mono=False, container=None):
    def make(c, path):
        run('ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', '-i', c.source(rate, mono),
            *opts, *(['-f', container] if container else []), path)
    return make


def then(make, change):
    """The file that `make` writes, changed by change(c, bytes) -> bytes."""
    def made(c, path):
        make(c, path + '.part')
        data = open(path + '.part', 'rb').read()
        os.remove(path + '.part')
        open(path, 'wb').write(change(c, data))
    return made


def joined(*makes):
    def made(c, path):
        data = b''
        for i, make in enumerate(makes):
            make(c, f'{path}.{i}')
            data += open(f'{path}.{i}', 'rb').read()
            os.remove(f'{path}.{i}')
        open(path, 'wb').write(data)
    return made


def cut_last_frame(c, data, part=0.5):
    """Ends the file `part` of the way into its last frame."""
    offset, length, _ = frames(data)[-1]
    return data[:offset + int(length * part)]


# Every sampling rate of the three versions, every bit-rate kind and channel mode.
for rate, kbps in [(32000, 128), (44100, 128), (48000, 160), (16000, 48), (22050, 64), (24000, 64),
                   (8000, 24), (11025, 32), (12000, 32)]:
    short = f'{rate // 1000}k'
    case(f'l3-{short}-cbr-joint', 'mp3', lame(['-b', kbps, '-m', 'j'], rate), 'gapless', rate)
    case(f'l3-{short}-vbr-stereo', 'mp3', lame(['-V', 4, '-m', 's'], rate), 'gapless', rate)
    case(f'l3-{short}-abr-mono', 'mp3', lame(['--abr', kbps // 2, '-m', 'm'], rate, True), 'gapless', rate, True)
case('l3-44k-cbr-dual', 'mp3', lame(['-b', 192, '-m', 'd'], 44100), 'gapless')
case('l3-22k-cbr-dual', 'mp3', lame(['-b', 96, '-m', 'd'], 22050), 'gapless', 22050)
case('l3-48k-cbr-320-stereo', 'mp3', lame(['-b', 320, '-m', 's'], 48000), 'gapless', 48000)
case('l3-24k-vbr-joint', 'mp3', lame(['-V', 2, '-m', 'j'], 24000), 'gapless', 24000)
case('l3-44k-crc', 'mp3', lame(['-b', 128, '-p'], 44100), 'gapless')
case('l3-24k-crc-mono', 'mp3', lame(['-b', 64, '-p', '-m', 'm'], 24000, True), 'gapless', 24000, True)
case('l3-44k-freeformat', 'mp3', lame(['--freeformat', '-b', 200], 44100), 'gapless')
case('l3-44k-nores', 'mp3', lame(['--nores', '-b', 128], 44100), 'gapless')
# (In a frame of less than about 170 bytes the information frame does not fit: lame leaves it out.)
case('l3-12k-nores-mono', 'mp3', lame(['--nores', '-b', 32, '-m', 'm'], 12000, True), 'gapless', 12000, True)
case('l3-44k-cbr-noinfo', 'mp3', lame(['-t', '-b', 128], 44100), 'delayed')
case('l3-44k-vbr-noinfo', 'mp3', lame(['-t', '-V', 3], 44100), 'delayed')
case('l3-22k-abr-noinfo', 'mp3', lame(['-t', '--abr', 48], 22050), 'delayed', 22050)
case('l3-8k-vbr-noinfo-mono', 'mp3', lame(['-t', '-V', 6, '-m', 'm'], 8000, True), 'delayed', 8000, True)

# ffmpeg's own Layer III files (its information frame names the library), Layer II and the
# fixed-point Layer II encoder, and an MP3 inside a RIFF WAVE file.
case('ff-l3-44k-cbr', 'mp3', ffmpeg(['-c:a', 'libmp3lame', '-b:a', '128k'], 44100), 'gapless')
case('ff-l3-22k-vbr', 'mp3', ffmpeg(['-c:a', 'libmp3lame', '-q:a', 4], 22050), 'gapless', 22050)
case('ff-l3-48k-abr-mono', 'mp3', ffmpeg(['-c:a', 'libmp3lame', '-abr', 1, '-b:a', '64k'], 48000, True),
     'gapless', 48000, True)
case('ff-l3-44k-shine', 'mp3', ffmpeg(['-c:a', 'libshine', '-b:a', '128k'], 44100))
case('ff-l3-44k-riff', 'wav', ffmpeg(['-c:a', 'libmp3lame', '-b:a', '128k'], 44100, container='wav'))
case('ff-l2-48k-stereo', 'mp2', ffmpeg(['-c:a', 'mp2', '-b:a', '256k'], 48000), 'layer2', rate=48000)
case('ff-l2-44k-mono', 'mp2', ffmpeg(['-c:a', 'mp2', '-b:a', '96k'], 44100, True), 'layer2', mono=True)
case('ff-l2-24k-stereo', 'mp2', ffmpeg(['-c:a', 'mp2', '-b:a', '96k'], 24000), 'layer2', rate=24000)
case('ff-l2fixed-32k', 'mp2', ffmpeg(['-c:a', 'mp2fixed', '-b:a', '192k'], 32000), 'layer2', rate=32000)

# Layer II by twolame: every mode, CRC, VBR, the lower sampling frequencies, free format.
case('l2-44k-stereo', 'mp2', twolame(['-m', 's', '-b', 192], 44100), 'layer2')
case('l2-48k-joint', 'mp2', twolame(['-m', 'j', '-b', 224], 48000), 'layer2', rate=48000)
case('l2-32k-dual', 'mp2', twolame(['-m', 'd', '-b', 192], 32000), 'layer2', rate=32000)
case('l2-48k-mono', 'mp2', twolame(['-m', 'm', '-b', 96], 48000, True), 'layer2', rate=48000, mono=True)
case('l2-44k-crc', 'mp2', twolame(['-p', '-b', 160], 44100), 'layer2')
case('l2-44k-vbr', 'mp2', twolame(['-v', '-V', 5], 44100), 'layer2')
case('l2-16k-mono', 'mp2', twolame(['-m', 'm', '-b', 32], 16000, True), 'layer2', rate=16000, mono=True)
case('l2-22k-joint', 'mp2', twolame(['-m', 'j', '-b', 64], 22050), 'layer2', rate=22050)
case('l2-24k-stereo-crc', 'mp2', twolame(['-m', 's', '-p', '-b', 96], 24000), 'layer2', rate=24000)

# Layer I.
for name, rate, kbps, mode, crc in [('l1-44k-stereo', 44100, 384, 0, False), ('l1-48k-joint', 48000, 256, 1, False),
                                    ('l1-32k-dual-crc', 32000, 192, 2, True), ('l1-44k-mono', 44100, 128, 3, False),
                                    ('l1-22k-stereo', 22050, 128, 0, False), ('l1-16k-mono-crc', 16000, 64, 3, True)]:
    case(name, 'mp1', (lambda r, k, m, p: lambda c, path: layer1(path, r, k, m, p))(rate, kbps, mode, crc),
         rate=rate, mono=mode == 3)

# Tags in front and behind, junk, and files joined end to end, on a common kind of file.
base = lame(['-b', 128, '-m', 'j'], 44100)
base_vbr = lame(['-V', 4], 44100)
case('tag-id3v2-cover', 'mp3', then(base, lambda c, d: id3v2(70000) + d), 'gapless')
case('tag-id3v1', 'mp3', then(base, lambda c, d: d + id3v1()), 'gapless')
case('tag-id3v2-id3v1-vbr', 'mp3', then(base_vbr, lambda c, d: id3v2() + d + id3v1()), 'gapless')
case('tag-ape-header-cover', 'mp3', then(base, lambda c, d: d + ape(True, 60 * 1024)), 'gapless')
case('tag-ape-footer-cover-id3v1', 'mp3', then(base, lambda c, d: d + ape(False, 60 * 1024) + id3v1()), 'gapless')
case('tag-lyrics3-id3v1', 'mp3', then(base, lambda c, d: d + lyrics3v2(12000) + id3v1()), 'gapless')
case('tag-all-vbr', 'mp3', then(base_vbr, lambda c, d: id3v2(20000) + d + ape(True) + lyrics3v2() + id3v1()),
     'gapless')
case('tag-l2-id3v2-ape-id3v1', 'mp2', then(twolame(['-b', 192], 44100), lambda c, d: id3v2() + d + ape(True) + id3v1()))
case('junk-before-text', 'mp3', then(base, lambda c, d: junk(3000, 1) + d), 'gapless')
# mpg123 gives up after 64 KiB of junk unless told to search on.
case('junk-before-zeros-2mib', 'mp3', then(base, lambda c, d: bytes(2 << 20) + d), 'gapless',
     mpg123=['--resync-limit', '-1'])
case('junk-before-text-1.5mib', 'mp3', then(base, lambda c, d: junk(3 << 19, 2) + d), 'gapless',
     mpg123=['--resync-limit', '-1'])
case('junk-after-text-small', 'mp3', then(base, lambda c, d: d + junk(3000, 3)), 'gapless')
case('junk-after-text-40kib', 'mp3', then(base, lambda c, d: d + junk(40960, 3)), 'gapless')
case('junk-around-l2', 'mp2', then(twolame(['-b', 192], 44100), lambda c, d: junk(2000, 4) + d + junk(2000, 5)))
case('junk-after-noinfo', 'mp3', then(lame(['-t', '-b', 128], 44100), lambda c, d: d + junk(5000, 6)), 'delayed')
# A short Layer I frame shows what its cut does only when the cut comes early: the synthesis
# delay holds the later time slots back past the end of the file.
case('cut-l1', 'mp1', then(lambda c, path: layer1(path, 44100, 384, 0), lambda c, d: cut_last_frame(c, d, 0.2)),
     extra_tail=384)
case('cut-l2', 'mp2', then(twolame(['-b', 192], 44100), cut_last_frame), extra_tail=1152)
case('cut-l2-lsf', 'mp2', then(twolame(['-b', 64], 22050), cut_last_frame), rate=22050, extra_tail=1152)
case('cut-l3-noinfo', 'mp3', then(lame(['-t', '-b', 128], 44100), cut_last_frame), extra_tail=1152)
case('join-l3-noinfo', 'mp3', joined(lame(['-t', '-b', 128], 44100), lame(['-t', '-b', 160], 44100)))
case('join-l2', 'mp2', joined(twolame(['-b', 192], 44100), twolame(['-b', 256], 44100)))
case('join-l3-info', 'mp3', joined(base, lame(['-b', 160], 44100)), check='joined-info')

# Where mpg123 decodes wrongly: checked against the source alone.
case('l2-44k-freeformat', 'mp2', twolame(['--freeformat', '-b', 200], 44100), 'layer2-source-only')

# ---------------------------------------------------------------------------------------------


def samples_of(path):
    """Samples per channel that every audio frame of the file decodes to."""
    return sum(h.samples for _, _, h in audio_frames(path))


def arguments(c, entry, path):
    """wavdiff's options for one case (the reference last)."""
    ref = os.path.join(c.out, entry['name'] + '.ref.wav')
    source = c.source(entry['rate'], entry['mono'])
    args = ['--expand-mono'] if entry['mono'] else []
    if entry.get('extra_tail'):
        args += ['--extra-tail', entry['extra_tail']]
    check = entry['check']
    decoder_delay = 529
    if check == 'gapless':
        args += ['--source', source]
    elif check == 'delayed':
        total = samples_of(path)
        args += ['--source', source, '--expect-lag', 576 + decoder_delay, '--expect-frames', total]
    elif check == 'layer2':
        # The analysis filter bank of twolame and ffmpeg and the synthesis delay the signal by
        # 512 - 31 samples; every frame's samples are kept.
        total = samples_of(path)
        args += ['--source', source, '--expect-frames', total, '--expect-lag', 481]
    elif check == 'layer2-source-only':
        total = samples_of(path)
        return ['--source', source, '--expect-frames', total, '--expect-lag', 481, '--source-only', '-']
    elif check == 'joined-info':
        # mpg123 takes the second file's information frame for a silent frame and trims the end by
        # the first file's padding: its decoding without trimming, less the first file's delays
        # and that frame, is the reference; the first frame after the join differs, as mpg123's
        # silent frame ended the first file's overlap.
        first_file = os.path.join(c.work, entry['name'] + '.first.mp3')
        base(c, first_file)
        first = samples_of(first_file)
        os.remove(first_file)
        start = 576 + decoder_delay
        args += ['--ref-drop', f'0:{start}', '--ref-drop', f'{first}:1152', '--ignore', f'{first - start}:1152']
    return args + [ref]


def reference_options(entry):
    return (['--no-gapless'] if entry['check'] == 'joined-info' else []) + entry.get('mpg123', [])


def make_case(c, entry):
    path = os.path.join(c.out, f'{entry["name"]}.{entry["ext"]}')
    entry['make'](c, path)
    ref = os.path.join(c.out, entry['name'] + '.ref.wav')
    run('mpg123', '-q', *reference_options(entry), '-w', ref, path, stderr=subprocess.DEVNULL)
    args = [path] + [str(a) for a in arguments(c, entry, path)]
    with open(os.path.join(c.out, entry['name'] + '.args'), 'w') as f:
        f.write('\n'.join(args) + '\n')


def fingerprint():
    h = hashlib.sha256(open(__file__, 'rb').read())
    for tool in TOOLS:
        h.update(tool.encode() + (shutil.which(tool) or '').encode())
        path = shutil.which(tool)
        if path:
            h.update(str(os.stat(path).st_mtime_ns).encode())
    return h.hexdigest()


def main():
    if len(sys.argv) == 2 and sys.argv[1] == '--list':
        print('\n'.join(entry['name'] for entry in CASES))
        return 0
    if len(sys.argv) == 2 and sys.argv[1] == '--list-plain':
        print('\n'.join(entry['name'] for entry in CASES if entry['check'] in ('mpg123', 'gapless', 'delayed', 'layer2')))
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print('skipped: missing ' + ' '.join(missing))
        return 77
    out = os.path.abspath(sys.argv[1])
    stamp = os.path.join(out, 'stamp')
    want = fingerprint()
    if os.path.exists(stamp) and open(stamp).read() == want and all(
            os.path.exists(os.path.join(out, entry['name'] + '.args')) for entry in CASES):
        print(f'corpus up to date: {len(CASES)} files in {out}')
        return 0
    shutil.rmtree(out, ignore_errors=True)
    c = Corpus(out)
    c.make_sources(sorted({entry['rate'] for entry in CASES}))
    failures = 0
    with concurrent.futures.ThreadPoolExecutor() as pool:
        futures = {pool.submit(make_case, c, entry): entry['name'] for entry in CASES}
        for future in concurrent.futures.as_completed(futures):
            try:
                future.result()
            except Exception as error:  # a case that cannot be made is reported, the rest go on
                failures += 1
                print(f'{futures[future]}: {error}', file=sys.stderr)
    if failures:
        return 1
    open(stamp, 'w').write(want)
    print(f'made {len(CASES)} files in {out}')
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Synthesises the five bell sounds of the app into assets/sounds/<name>.wav.

Each sound is a few strikes of a struck idiophone: a sum of inharmonic partials, each with its own
exponential decay, a few milliseconds of attack (so a strike never clicks) and a short fade at the
very end. The mix is normalised to a fixed peak well below full scale, so no sound clips.

Only the Python 3 standard library is used, and the output is deterministic, so regenerating gives
the committed files again.

    python3 tools/gen_bells.py            # write the files
    python3 tools/gen_bells.py --check    # verify the committed files are up to date and unclipped
"""

import argparse
import math
import os
import struct
import sys
import wave

RATE = 44100
PEAK = 0.70  # about -3 dBFS: loud enough at full volume, with headroom for the resampler
FADE_OUT = 0.3  # seconds of raised-cosine fade at the end of every file
ATTACK = 0.004  # seconds of raised-cosine attack of every strike

# Partial ratios (frequency relative to the strike's pitch), relative amplitude and decay time
# constant in seconds (scaled per sound).
BAR = [(1.0, 1.0, 1.0), (2.756, 0.45, 0.45), (5.404, 0.22, 0.22), (8.933, 0.08, 0.12)]
SMALL_BELL = [(1.0, 1.0, 1.0), (2.32, 0.5, 0.55), (4.25, 0.28, 0.3), (6.63, 0.12, 0.18)]
# A church bell: hum, prime, minor-third tierce, quint, nominal and a few upper partials.
CHURCH_BELL = [
    (0.5, 0.55, 1.6),
    (1.0, 0.8, 1.1),
    (1.183, 0.5, 0.8),
    (1.506, 0.3, 0.6),
    (2.0, 1.0, 0.7),
    (2.514, 0.25, 0.45),
    (2.662, 0.3, 0.4),
    (3.011, 0.2, 0.3),
    (4.166, 0.12, 0.2),
]


def strike(buf, start, pitch, partials, decay, gain):
    """Adds one strike at `start` seconds to the sample buffer."""
    first = int(start * RATE)
    attack_n = int(ATTACK * RATE)
    nyquist_guard = RATE * 0.45
    for ratio, amp, tau in partials:
        freq = pitch * ratio
        if freq >= nyquist_guard:
            continue
        tau_s = tau * decay
        # Slight detuning pairs give a gentle beat, as in a real bell's split partials.
        for detune, share in ((1.0, 0.7), (1.0 + 0.0015 / ratio, 0.3)):
            w = 2.0 * math.pi * freq * detune / RATE
            k = math.exp(-1.0 / (tau_s * RATE))
            env = gain * amp * share
            for i in range(first, len(buf)):
                n = i - first
                if env < 1e-5:
                    break
                a = env
                if n < attack_n:
                    a *= 0.5 - 0.5 * math.cos(math.pi * n / attack_n)
                buf[i] += a * math.sin(w * n)
                env *= k


def render(length, strikes, partials, decay):
    buf = [0.0] * int(length * RATE)
    for start, pitch, gain in strikes:
        strike(buf, start, pitch, partials, decay, gain)
    peak = max(abs(s) for s in buf)
    scale = PEAK / peak
    fade_n = int(FADE_OUT * RATE)
    out = []
    for i, s in enumerate(buf):
        g = scale
        left = len(buf) - i
        if left <= fade_n:
            g *= 0.5 - 0.5 * math.cos(math.pi * left / fade_n)
        out.append(int(round(s * g * 32767)))
    return out


def sounds():
    """The sound names with their pictures, as the settings offer them."""
    # Mechanical bell: a small clapper bell struck quickly a few times, then ringing out.
    bell = [(0.0 + 0.075 * i, 1568.0, 1.0 - 0.06 * i) for i in range(8)]
    # School bells: a rising and a falling three-note chime (E5, G#5, B5).
    rising = [(0.0, 659.26, 1.0), (0.42, 830.61, 0.95), (0.84, 987.77, 1.0)]
    falling = [(0.0, 987.77, 1.0), (0.42, 830.61, 0.95), (0.84, 659.26, 1.0)]
    # Deep bell: one strike of a large bell on G3, with a softer second strike.
    deep = [(0.0, 196.0, 1.0), (1.3, 196.0, 0.45)]
    # Chime: two bright glassy strikes a fifth apart (E6, B6).
    chime = [(0.0, 1318.5, 1.0), (0.16, 1975.5, 0.8)]
    return {
        "bell": render(1.8, bell, SMALL_BELL, 0.55),
        "class_start": render(2.6, rising, BAR, 0.75),
        "class_end": render(2.6, falling, BAR, 0.75),
        "big_bell": render(3.0, deep, CHURCH_BELL, 1.4),
        "chime": render(1.4, chime, BAR, 0.6),
    }


def wav_bytes(samples):
    frames = struct.pack("<%dh" % len(samples), *samples)
    header = struct.pack(
        "<4sI4s4sIHHIIHH4sI",
        b"RIFF", 36 + len(frames), b"WAVE",
        b"fmt ", 16, 1, 1, RATE, RATE * 2, 2, 16,
        b"data", len(frames),
    )
    return header + frames


def check_levels(name, samples):
    peak = max(abs(s) for s in samples)
    seconds = len(samples) / RATE
    problems = []
    if peak >= 32767:
        problems.append("clipped (peak %d)" % peak)
    if peak < 32767 * 0.3:
        problems.append("too quiet (peak %d)" % peak)
    if not 1.0 <= seconds <= 3.0:
        problems.append("length %.2f s outside 1 to 3 s" % seconds)
    for p in problems:
        print("%s: %s" % (name, p), file=sys.stderr)
    return not problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the files on disk")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "assets", "sounds"))
    args = parser.parse_args()

    ok = True
    os.makedirs(args.out, exist_ok=True)
    for name, samples in sounds().items():
        ok = check_levels(name, samples) and ok
        data = wav_bytes(samples)
        path = os.path.join(args.out, name + ".wav")
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        print("%s: differs from the generator's output" % path, file=sys.stderr)
                        ok = False
            except OSError as e:
                print("%s: %s" % (path, e), file=sys.stderr)
                ok = False
        else:
            with open(path, "wb") as f:
                f.write(data)
            # Read back through the wave module: the header must be what players expect.
            with wave.open(path, "rb") as w:
                assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, RATE)
            print("%s: %.2f s, peak %d" % (path, len(samples) / RATE, max(abs(s) for s in samples)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

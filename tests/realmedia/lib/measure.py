#!/usr/bin/env python3
"""Makes the virtual devices' signals and measures what native consumers got.

Audio is raw float32 little-endian at 48 kHz, mono but for two stereo
signals: "antiphase" (the hum on the left, the same inverted on the right)
and "right" (the hum on the right, silence on the left); pictures are raw
RGB.

  measure.py signal hum|noise|silence|antiphase|right FILE
                                             two seconds that loop seamlessly
  measure.py level FILE [CHANNELS]           "rms=-30.0 peak=-27.0 zeros=0.000 seconds=1.00" of the
                                             loudest channel, and of two: " mix=-200.0 other=-30.0",
                                             the RMS of the channels' average and of the other one
  measure.py tone FILE HZ...                 "587.33=-24.1 880=-25.3 at=0.42 seconds=2.50":
                                             each tone's strongest 50 ms in dBFS, when the
                                             first began, how long the recording is
  measure.py picture FILE WIDTH HEIGHT       "brightness=0.560 variance=2917 class=ok" of the
                                             last frame, judged as the camera check judges
"""

import array
import math
import random
import sys

RATE = 48000
#: The hum and the noise, as the noise card reads them (RMS in dBFS).
HUM_DB = -30
NOISE_DB = -40


def write_samples(path, samples):
    with open(path, "wb") as out:
        array.array("f", samples).tofile(out)


def read_samples(path):
    samples = array.array("f")
    with open(path, "rb") as source:
        data = source.read()
    samples.frombytes(data[: len(data) // 4 * 4])
    return samples


#: What silence reads, in dBFS: a number that every comparison takes as one.
SILENT_DB = -200.0


def db(amplitude):
    return 20 * math.log10(amplitude) if amplitude > 0 else SILENT_DB


def signal(kind, path):
    count = 2 * RATE
    if kind in ("hum", "antiphase", "right"):
        # A whole number of periods, so the loop has no seam; RMS = peak / sqrt 2.
        peak = math.sqrt(2) * 10 ** (HUM_DB / 20)
        hum = [peak * math.sin(2 * math.pi * 100 * i / RATE) for i in range(count)]
        pairs = {"hum": None, "antiphase": lambda s: (s, -s), "right": lambda s: (0.0, s)}[kind]
        samples = hum if pairs is None else (s for sample in hum for s in pairs(sample))
    elif kind == "noise":
        noise = random.Random(23)
        sigma = 10 ** (NOISE_DB / 20)
        samples = (max(-1.0, min(1.0, noise.gauss(0, sigma))) for _ in range(count))
    elif kind == "silence":
        samples = (0.0 for _ in range(count))
    else:
        raise SystemExit(f"unknown signal {kind}")
    write_samples(path, samples)


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples))


def rms_of(samples):
    return rms(samples) if samples else 0.0


def level(path, channels=1):
    frames = read_samples(path)
    heard = sorted((frames[channel::channels] for channel in range(channels)), key=rms_of, reverse=True)
    samples = heard[0]
    if not samples:
        print(f"rms={SILENT_DB} peak={SILENT_DB} zeros=1.000 seconds=0.00")
        return
    peak = max(abs(s) for s in samples)
    zeros = sum(1 for s in samples if s == 0) / len(samples)
    line = f"rms={db(rms(samples)):.1f} peak={db(peak):.1f} zeros={zeros:.3f} seconds={len(samples) / RATE:.2f}"
    if channels == 2:
        mix = [(left + right) / 2 for left, right in zip(frames[::2], frames[1::2])]
        line += f" mix={db(rms(mix)):.1f} other={db(rms_of(heard[1])):.1f}"
    print(line)


def goertzel(block, hz):
    """Amplitude of one frequency in a block of samples."""
    k = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2 * math.sqrt(max(power, 0)) / len(block)


def tone(path, frequencies):
    samples = read_samples(path)
    size = RATE // 20
    strongest = {hz: SILENT_DB for hz in frequencies}
    began = None
    for start in range(0, len(samples) - size + 1, size):
        block = samples[start : start + size]
        for hz in frequencies:
            amplitude = db(goertzel(block, hz))
            strongest[hz] = max(strongest[hz], amplitude)
            if began is None and amplitude > -50:
                began = start / RATE
    parts = [f"{hz:g}={strongest[hz]:.1f}" for hz in frequencies]
    parts.append(f"at={began:.2f}" if began is not None else "at=none")
    parts.append(f"seconds={len(samples) / RATE:.2f}")
    print(" ".join(parts))


def picture(path, width, height):
    with open(path, "rb") as source:
        data = source.read()
    frame = width * height * 3
    if len(data) < frame:
        print("brightness=nan variance=nan class=none")
        return
    last = data[len(data) // frame * frame - frame :][:frame]
    luma = [0.299 * last[p] + 0.587 * last[p + 1] + 0.114 * last[p + 2] for p in range(0, frame, 3)]
    mean = sum(luma) / len(luma)
    variance = sum((y - mean) ** 2 for y in luma) / len(luma)
    brightness = mean / 255
    # The camera check's limits.
    if brightness < 0.05 and variance < 40:
        judged = "covered"
    elif brightness < 0.13:
        judged = "dark"
    else:
        judged = "ok"
    print(f"brightness={brightness:.3f} variance={variance:.0f} class={judged}")


def main(argv):
    command, *rest = argv[1:] or ["help"]
    if command == "signal" and len(rest) == 2:
        signal(*rest)
    elif command == "level" and len(rest) in (1, 2):
        level(rest[0], int(rest[1]) if len(rest) == 2 else 1)
    elif command == "tone" and len(rest) >= 2:
        tone(rest[0], [float(hz) for hz in rest[1:]])
    elif command == "picture" and len(rest) == 3:
        picture(rest[0], int(rest[1]), int(rest[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

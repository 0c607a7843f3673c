"""A dim picture for Chromium's fake camera, as a Y4M clip the benchmark
writes itself. Chromium's built-in fake device draws a bright pattern, so its
page judges the camera "ok" and settles on a different first note than the
program does with WebKit's mock camera, which is dim: the two pages would
open different cards and the CPU samples would compare different work. Fed
this clip (`--use-file-for-fake-video-capture`), Chromium's page judges the
camera dim as well and opens the same camera card."""

from pathlib import Path

WIDTH, HEIGHT = 640, 360  # what the page asks of the camera
FPS = 15  # the rate the page asks for while its preview is shown
FRAMES = FPS  # a one-second loop: the picture moves, as a real camera's does

# Luma of 22–36 with a brighter block of 60 averages about 30: read on the
# video range (16 black) that is some 6 % of full brightness, on the full
# range 12 %; "dim" to the page either way (under 13 %), and not "covered"
# (under 5 % and flat).
BACKGROUND_TOP, BACKGROUND_BOTTOM = 22, 36
BLOCK = 60
BLOCK_SIZE = 96
NEUTRAL_CHROMA = 128


def _frame(index):
    left = (WIDTH - BLOCK_SIZE) * index // max(FRAMES - 1, 1)
    top = (HEIGHT - BLOCK_SIZE) // 2
    luma = bytearray()
    for y in range(HEIGHT):
        background = BACKGROUND_TOP + (BACKGROUND_BOTTOM - BACKGROUND_TOP) * y // (HEIGHT - 1)
        row = bytearray([background]) * WIDTH
        if top <= y < top + BLOCK_SIZE:
            row[left:left + BLOCK_SIZE] = bytes([BLOCK]) * BLOCK_SIZE
        luma += row
    chroma = bytes([NEUTRAL_CHROMA]) * ((WIDTH // 2) * (HEIGHT // 2))
    return b"FRAME\n" + bytes(luma) + chroma + chroma


def write(path):
    """Writes the clip (4:2:0, about 5 MiB) and returns its path."""
    path = Path(path)
    with path.open("wb") as out:
        out.write(f"YUV4MPEG2 W{WIDTH} H{HEIGHT} F{FPS}:1 Ip A1:1 C420jpeg\n".encode())
        for index in range(FRAMES):
            out.write(_frame(index))
    return path

// Media files for Chromium's fake capture devices, generated per test run
// into a temp folder: y4m video stills and WAV sounds.

import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

const WIDTH = 320;
const HEIGHT = 240;
const FRAMES = 5;

export type Still = 'black' | 'dim' | 'bright';

/** Luma of each still, on the video range 16–235 (16 is black). */
function lumaAt(still: Still, x: number, y: number): number {
  switch (still) {
    case 'black':
      return 16;
    case 'dim':
      // Mean close to a tenth of full brightness, with some texture.
      return 34 + (((x >> 4) + (y >> 4)) % 2) * 6;
    case 'bright':
      // A lit scene: mid to light greys in broad bands.
      return 110 + Math.round((90 * x) / WIDTH) + ((y >> 5) % 2) * 20;
  }
}

/** A 4:2:0 YUV4MPEG2 file of a few identical frames (Chromium loops it). */
export function writeY4m(path: string, still: Still): void {
  const ySize = WIDTH * HEIGHT;
  const cSize = (WIDTH / 2) * (HEIGHT / 2);
  const frame = Buffer.alloc(ySize + 2 * cSize, 128);
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) frame[y * WIDTH + x] = lumaAt(still, x, y);
  }
  const header = Buffer.from(`YUV4MPEG2 W${WIDTH} H${HEIGHT} F30:1 Ip A1:1 C420jpeg\n`, 'ascii');
  const frameHeader = Buffer.from('FRAME\n', 'ascii');
  const parts: Buffer[] = [header];
  for (let i = 0; i < FRAMES; i++) parts.push(frameHeader, frame);
  writeFileSync(path, Buffer.concat(parts));
}

export type Sound = 'quiet' | 'speech' | 'noise' | 'hum';

/** sox's output format for every file: 16-bit mono at 48 kHz. */
const WAV_FORMAT = ['-r', '48000', '-c', '1', '-b', '16'];

/** A generated sound of `seconds`, e.g. `['sine', '150']`, at `volume`. */
function synth(path: string, seconds: string, tone: string[], volume: string): void {
  execFileSync('sox', ['-n', ...WAV_FORMAT, path, 'synth', seconds, ...tone, 'vol', volume]);
}

/** 16-bit mono 48 kHz WAV files made with espeak-ng and sox. */
export function writeWav(path: string, sound: Sound): void {
  switch (sound) {
    case 'quiet':
      // A quiet room: a microphone's own hiss at about −75 dBFS RMS. Exact
      // digital silence is what a muted microphone sends, not a room.
      synth(path, '4', ['whitenoise'], '0.0003');
      return;
    case 'hum':
      // A steady 150 Hz hum at about −28 dBFS RMS: loud enough to be more than a murmur, with no speech in it.
      synth(path, '4', ['sine', '150'], '0.057');
      return;
    case 'noise':
      synth(path, '4', ['whitenoise'], '0.5');
      return;
    case 'speech': {
      const raw = `${path}.espeak.wav`;
      execFileSync('espeak-ng', ['-w', raw, 'Hello there. Testing my microphone, one, two, three.']);
      // Normalised to −3 dBFS with a short pause after, so the loop breathes.
      execFileSync('sox', [raw, ...WAV_FORMAT, path, 'gain', '-n', '-3', 'pad', '0', '0.5']);
      return;
    }
  }
}

export interface MediaFiles {
  video: string;
  audio: string;
}

export function mediaFiles(dir: string, still: Still, sound: Sound): MediaFiles {
  const video = join(dir, `${still}.y4m`);
  const audio = join(dir, `${sound}.wav`);
  writeY4m(video, still);
  writeWav(audio, sound);
  return { video, audio };
}

import { describe, expect, it, vi } from 'vitest';
import {
  cameraErrorRecord,
  cameraOutcome,
  classifyFrame,
  frameStats,
  measureFrame,
  sampleHeight,
} from './camera';
import { mediaError } from '../test/fakeMedia';

describe('classifyFrame', () => {
  it.each([
    [0.04, 39, 'covered'],
    [0.04, 40, 'dark'],
    [0.05, 0, 'dark'],
    [0.129, 500, 'dark'],
    [0.13, 0, 'ok'],
    [0.6, 900, 'ok'],
  ])('brightness %f, variance %f → %s', (brightness, variance, expected) => {
    expect(classifyFrame({ brightness, variance })).toBe(expected);
  });

  it('lets a covered or dark picture hide the in-use warning', () => {
    expect(cameraOutcome('dark', true)).toBe('dark');
    expect(cameraOutcome('covered', true)).toBe('covered');
    expect(cameraOutcome('ok', true)).toBe('inuse');
    expect(cameraOutcome('ok', false)).toBe('ok');
  });
});

describe('frame measurement', () => {
  it.each([
    [1280, 720, 36],
    [640, 480, 48],
    [128, 1, 1], // 0.5 rounds up
    [1000, 1, 1], // never below one row
    [200, 5, 2], // 1.6
    [256, 10, 3], // 2.5 rounds up
  ])('a %i×%i frame is sampled %i rows high', (w, h, rows) => {
    expect(sampleHeight(w, h)).toBe(rows);
  });

  it('computes luma mean and population variance, ignoring alpha', () => {
    // two pixels: black and white, alpha values that must not matter
    const stats = frameStats([0, 0, 0, 12, 255, 255, 255, 200]);
    expect(stats.brightness).toBeCloseTo(0.5, 6);
    expect(stats.variance).toBeCloseTo(127.5 ** 2, 3);
    expect(frameStats([10, 10, 10, 255, 10, 10, 10, 0]).variance).toBeCloseTo(0, 9);
  });

  function fakeSurface(pixels: Uint8ClampedArray | Error | null) {
    const drawImage = vi.fn();
    const context = {
      drawImage,
      getImageData: vi.fn((_x: number, _y: number, w: number, h: number) => {
        if (pixels instanceof Error) throw pixels;
        return { data: pixels ?? new Uint8ClampedArray(w * h * 4) };
      }),
    };
    const getContext = vi.fn(() => (pixels === null ? null : context));
    const surface = { width: 300, height: 150, getContext } as unknown as HTMLCanvasElement;
    return { surface, getContext, drawImage };
  }
  const video = (w: number, h: number) => ({ videoWidth: w, videoHeight: h }) as HTMLVideoElement;

  it('draws a 64-pixel-wide copy on a surface that reads back cheaply', () => {
    const { surface, getContext, drawImage } = fakeSurface(new Uint8ClampedArray(64 * 36 * 4).fill(255));
    const stats = measureFrame(video(1280, 720), surface);
    expect(stats?.brightness).toBeCloseTo(1, 6);
    expect([surface.width, surface.height]).toEqual([64, 36]);
    expect(getContext).toHaveBeenCalledWith('2d', { willReadFrequently: true });
    expect(drawImage).toHaveBeenCalledWith(expect.anything(), 0, 0, 64, 36);
  });

  it('measures nothing before the first frame or when drawing is impossible', () => {
    expect(measureFrame(video(0, 0), fakeSurface(new Uint8ClampedArray(0)).surface)).toBeUndefined();
    expect(measureFrame(video(640, 480), fakeSurface(null).surface)).toBeUndefined();
    expect(measureFrame(video(640, 480), fakeSurface(new Error('tainted')).surface)).toBeUndefined();
  });
});

describe('camera errors', () => {
  it.each([
    ['NotReadableError', false, 'warn', "Another app's hogging the camera right now."],
    ['OverconstrainedError', true, 'fail', 'No camera in sight.'],
    ['OverconstrainedError', false, 'fail', "Couldn't wake the camera."],
    ['NotAllowedError', false, 'fail', "Couldn't wake the camera."],
  ])('%s, missing %s → %s', (name, missing, state, detail) => {
    expect(cameraErrorRecord(mediaError(name), missing)).toEqual({
      id: 'camera',
      title: 'Camera',
      state,
      detail,
    });
  });
});

#!/usr/bin/env node
// Draws the window's logo: a white emblem, centred and about three fifths of the image wide, on
// the page's surface colour; 512 × 512, 8-bit RGBA, fully opaque, not interlaced.
//
//   node page/scripts/make-logo.mjs [output.png]     (default: page/public/logo.png)

import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { fileURLToPath } from "node:url";

export const SIZE = 512;
export const SURFACE = [0x15, 0x1b, 0x29];
const SUBSAMPLES = 4;

// The emblem in a 0..1 square: a diamond frame around a stylised "M". Points are [x, y].
const C = 0.5;
const R = 0.3; // half of the emblem's width: 0.6 of the image
const RING = 0.045;
function diamond(radius) {
  return [
    [C, C - radius],
    [C + radius, C],
    [C, C + radius],
    [C - radius, C],
  ];
}
const letterM = [
  [0.375, 0.6],
  [0.375, 0.4],
  [0.43, 0.4],
  [0.5, 0.49],
  [0.57, 0.4],
  [0.625, 0.4],
  [0.625, 0.6],
  [0.575, 0.6],
  [0.575, 0.485],
  [0.5, 0.575],
  [0.425, 0.485],
  [0.425, 0.6],
];
// Even-odd filling: the inner diamond cuts the frame out of the outer one.
const shapes = [[diamond(R), diamond(R - RING)], [letterM]];

function inside(polygon, x, y) {
  let hit = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i];
    const [xj, yj] = polygon[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
}

function covered(x, y) {
  return shapes.some((rings) => rings.filter((ring) => inside(ring, x, y)).length % 2 === 1);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** The logo as PNG bytes. */
export function makeLogo() {
  const rowBytes = 1 + SIZE * 4;
  const raw = Buffer.alloc(rowBytes * SIZE);
  const step = 1 / SUBSAMPLES;
  for (let py = 0; py < SIZE; py++) {
    raw[py * rowBytes] = 0; // no filter
    for (let px = 0; px < SIZE; px++) {
      let hits = 0;
      for (let sy = 0; sy < SUBSAMPLES; sy++) {
        for (let sx = 0; sx < SUBSAMPLES; sx++) {
          const x = (px + (sx + 0.5) * step) / SIZE;
          const y = (py + (sy + 0.5) * step) / SIZE;
          if (covered(x, y)) hits++;
        }
      }
      const cover = hits / (SUBSAMPLES * SUBSAMPLES);
      const at = py * rowBytes + 1 + px * 4;
      for (let k = 0; k < 3; k++) raw[at + k] = Math.round(SURFACE[k] + (255 - SURFACE[k]) * cover);
      raw[at + 3] = 255;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  header[10] = 0;
  header[11] = 0;
  header[12] = 0; // not interlaced
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const output = process.argv[2] ?? fileURLToPath(new URL("../public/logo.png", import.meta.url));
  writeFileSync(output, makeLogo());
}

import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
// @ts-expect-error the logo script is plain JavaScript
import { makeLogo, SIZE, SURFACE } from "../../../page/scripts/make-logo.mjs";

function decode(png: Buffer) {
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let offset = 8;
  let header: Buffer | undefined;
  const data: Buffer[] = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("latin1", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") header = body;
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  return { header: header!, raw: inflateSync(Buffer.concat(data)) };
}

describe("logo", () => {
  const committed = readFileSync(new URL("../../../page/public/logo.png", import.meta.url));

  it("is what the script draws", () => {
    expect(Buffer.compare(makeLogo(), committed)).toBe(0);
  });

  it("is a 512 px opaque RGBA square with a white emblem about three fifths wide on the surface colour", () => {
    const { header, raw } = decode(committed);
    expect(header.readUInt32BE(0)).toBe(512);
    expect(header.readUInt32BE(4)).toBe(512);
    expect([...header.subarray(8, 13)]).toEqual([8, 6, 0, 0, 0]);

    const rowBytes = 1 + SIZE * 4;
    const pixel = (x: number, y: number) => [...raw.subarray(y * rowBytes + 1 + x * 4, y * rowBytes + 5 + x * 4)];
    let left = SIZE, right = -1, top = SIZE, bottom = -1;
    let translucent = 0;
    for (let y = 0; y < SIZE; y++) {
      for (let x = 0; x < SIZE; x++) {
        const [r, g, b, a] = pixel(x, y);
        if (a !== 255) translucent++;
        if (r === 255 && g === 255 && b === 255) {
          left = Math.min(left, x); right = Math.max(right, x);
          top = Math.min(top, y); bottom = Math.max(bottom, y);
        }
      }
    }
    expect(translucent).toBe(0);
    expect(pixel(0, 0)).toEqual([...SURFACE, 255]);
    expect(pixel(511, 511)).toEqual([...SURFACE, 255]);
    const width = right - left + 1;
    expect(width).toBeGreaterThan(512 * 0.55);
    expect(width).toBeLessThan(512 * 0.65);
    expect(Math.abs((left + right) / 2 - 255.5)).toBeLessThan(2);
    expect(Math.abs((top + bottom) / 2 - 255.5)).toBeLessThan(2);
  });
});

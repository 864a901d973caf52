// Reads a KTX2 file with ktx-parse and prints what it found as JSON; each
// level's bytes, as stored, go to OUT/level<i>.bin.
//   node read_ktx2.mjs FILE OUT
import { readFileSync, writeFileSync } from "node:fs";
import { read } from "ktx-parse";

const [file, out] = process.argv.slice(2);
const container = read(new Uint8Array(readFileSync(file)));
const text = (v) => (typeof v === "string" ? v : new TextDecoder().decode(v)).replace(/\0$/, "");
const keyValue = {};
for (const [k, v] of Object.entries(container.keyValue)) keyValue[k] = text(v);
container.levels.forEach((level, i) => writeFileSync(`${out}/level${i}.bin`, level.levelData));
const dfd = container.dataFormatDescriptor[0];
console.log(
  JSON.stringify({
    vkFormat: container.vkFormat,
    typeSize: container.typeSize,
    pixelWidth: container.pixelWidth,
    pixelHeight: container.pixelHeight,
    pixelDepth: container.pixelDepth,
    layerCount: container.layerCount,
    faceCount: container.faceCount,
    levelCount: container.levelCount,
    supercompressionScheme: container.supercompressionScheme,
    keyValue,
    dfd: {
      colorModel: dfd.colorModel,
      colorPrimaries: dfd.colorPrimaries,
      transferFunction: dfd.transferFunction,
      bytesPlane0: dfd.bytesPlane[0],
      samples: dfd.samples.map((s) => [s.bitOffset, s.bitLength, s.channelType]),
    },
    levels: container.levels.map((l) => ({ byteLength: l.levelData.byteLength, uncompressedByteLength: l.uncompressedByteLength })),
  }),
);

// The page script's own logic under node: how patterns narrow the file
// chooser, how message texts are shown, and the bookkeeping of the picked
// source file and of the downloads. The dialogs themselves are tested in
// the browser (browser_test.mjs).
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import test from "node:test";

const require = createRequire(import.meta.url);
const { acceptFor, messageBody, openingPosition, makeWebLayer } = require("../site/dialogs.js");

test("a pattern narrows the chooser to its extensions; one matching every name does not", () => {
  const cases = [
    ["*.bmp", ".bmp"],
    ["*.bmp;*.dib", ".bmp,.dib"],
    [" *.bin ; *.raw ", ".bin,.raw"],
    ["*.*", ""],
    ["*", ""],
    ["*.bmp;*.*", ""],
    ["", ""],
  ];
  for (const [pattern, accept] of cases) {
    assert.equal(acceptFor(pattern), accept, pattern);
  }
});

test("only the one carriage return that ends a message is hidden", () => {
  assert.equal(messageBody("Done!\r"), "Done!");
  assert.equal(messageBody("No return"), "No return");
  assert.equal(messageBody("Two\r\r"), "Two\r");
  assert.equal(messageBody("\r"), "");
});

test("a pattern position beyond the list opens on the first pattern", () => {
  const two = [{}, {}];
  assert.deepEqual([0, 1, 2, -1].map((position) => openingPosition(two, position)), [0, 1, 0, 0]);
});

function layerWithDownloads() {
  const downloads = [];
  let endedCount = 0;
  const layer = makeWebLayer({
    document: undefined,
    download: (name, parts) => downloads.push({ name, blob: new Blob(parts) }),
    ended: () => { endedCount += 1; },
  });
  // Each download's name and bytes.
  const downloaded = () => Promise.all(downloads.map(async ({ name, blob }) => (
    { name, bytes: Buffer.from(await blob.arrayBuffer()) })));
  return { layer, downloads, downloaded, endedCount: () => endedCount };
}

test("an output becomes one download of all its bytes, in order, when it is closed", async () => {
  const { layer, downloads, downloaded } = layerWithDownloads();
  const first = layer.createOutput("pic_bitplanes.bin");
  const second = layer.createOutput("empty.bin");
  assert.notEqual(first, second);
  const memory = Uint8Array.of(0, 1, 2, 3, 4);
  assert.ok(layer.writeOutput(first, memory.subarray(1, 4)));
  assert.ok(layer.writeOutput(first, memory.subarray(4)));
  memory.fill(7);  // the module reuses its memory once a write returns
  assert.equal(downloads.length, 0, "nothing is handed over before the file is closed");
  layer.closeOutput(first, true);
  layer.closeOutput(second, true);
  assert.deepEqual(await downloaded(), [
    { name: "pic_bitplanes.bin", bytes: Buffer.from([1, 2, 3, 4]) },
    { name: "empty.bin", bytes: Buffer.alloc(0) },
  ]);
  assert.equal(layer.writeOutput(first, Uint8Array.of(5)), false, "a closed output takes no bytes");
});

test("a removed output is never downloaded", () => {
  const { layer, downloads } = layerWithDownloads();
  const output = layer.createOutput("gone.bin");
  assert.ok(layer.writeOutput(output, Uint8Array.of(9)));
  layer.closeOutput(output, false);
  layer.closeOutput(output, true);
  assert.deepEqual(downloads, []);
});

test("the end of the run drops the source and tells the page", async () => {
  const { layer, endedCount } = layerWithDownloads();
  layer.source = await streamedSource([[1]]);
  layer.runEnded();
  assert.equal(layer.source, null);
  assert.equal(endedCount(), 1);
  assert.equal(await layer.openSource(""), false, "no file was picked");
});

// An open source whose read delivers `pieces` (then fails, with `failing`).
async function streamedSource(pieces, failing = false) {
  let next = 0;
  const reader = new ReadableStream({
    pull(controller) {
      if (next < pieces.length) controller.enqueue(Uint8Array.from(pieces[next++]));
      else if (failing) controller.error(new Error("the file changed"));
      else controller.close();
    },
  }, { highWaterMark: 0 }).getReader();
  return { size: 0, reader, first: await reader.read() };
}

test("the source is read piece by piece into place, up to the size asked for", async () => {
  const cases = [
    // pieces, size asked for, bytes stored, count given
    [[[1, 2, 3], [4, 5, 6, 7]], 7, [1, 2, 3, 4, 5, 6, 7], 7],
    [[[1, 2, 3], [4, 5, 6, 7], [8]], 5, [1, 2, 3, 4, 5], 5],
    [[[1, 2], [3]], 8, [1, 2, 3], 3],
    [[], 4, [], 0],
  ];
  for (const [pieces, size, stored, count] of cases) {
    const { layer } = layerWithDownloads();
    layer.source = await streamedSource(pieces);
    const memory = new Uint8Array(size + 2);
    assert.equal(await layer.readSource(size, (piece, offset) => memory.set(piece, offset)), count, `${pieces}`);
    assert.deepEqual([...memory.subarray(0, count)], stored, `${pieces}`);
    assert.ok(memory.subarray(count).every((b) => b === 0), "nothing is stored past the size asked for");
  }
});

test("a source that cannot be read to the end gives -1", async () => {
  const { layer } = layerWithDownloads();
  layer.source = await streamedSource([[1, 2], [3]], true);
  assert.equal(await layer.readSource(10, () => {}), -1);
});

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
    download: (name, chunks) => downloads.push({ name, bytes: Buffer.concat(chunks.map((c) => Buffer.from(c))) }),
    ended: () => { endedCount += 1; },
  });
  return { layer, downloads, endedCount: () => endedCount };
}

test("an output becomes one download of all its bytes, in order, when it is closed", () => {
  const { layer, downloads } = layerWithDownloads();
  const first = layer.createOutput("pic_bitplanes.bin");
  const second = layer.createOutput("empty.bin");
  assert.notEqual(first, second);
  assert.ok(layer.writeOutput(first, Uint8Array.of(1, 2, 3)));
  assert.ok(layer.writeOutput(first, Uint8Array.of(4)));
  assert.equal(downloads.length, 0, "nothing is handed over before the file is closed");
  layer.closeOutput(first, true);
  layer.closeOutput(second, true);
  assert.deepEqual(downloads, [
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
  layer.source = Uint8Array.of(1);
  layer.runEnded();
  assert.equal(layer.source, null);
  assert.equal(endedCount(), 1);
  assert.equal(await layer.openSource(""), false, "no file was picked");
});

// A source whose stream delivers `pieces` (then fails, with `failing`).
function streamedSource(pieces, failing = false) {
  return {
    stream: () => new ReadableStream({
      start(controller) {
        for (const piece of pieces) controller.enqueue(Uint8Array.from(piece));
        if (failing) controller.error(new Error("the file changed"));
        else controller.close();
      },
    }),
  };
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
    layer.source = streamedSource(pieces);
    const memory = new Uint8Array(size + 2);
    assert.equal(await layer.readSource(size, (piece, offset) => memory.set(piece, offset)), count, `${pieces}`);
    assert.deepEqual([...memory.subarray(0, count)], stored, `${pieces}`);
    assert.ok(memory.subarray(count).every((b) => b === 0), "nothing is stored past the size asked for");
  }
});

test("a source that cannot be read to the end gives -1", async () => {
  const { layer } = layerWithDownloads();
  layer.source = streamedSource([[1, 2]], true);
  assert.equal(await layer.readSource(10, () => {}), -1);
});

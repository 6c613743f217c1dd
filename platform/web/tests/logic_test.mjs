// The page script's own logic under node: how patterns narrow the file
// chooser, how message texts are shown, what the end page and a failed load
// say, and the bookkeeping of the picked source file and of the downloads. The dialogs themselves are tested in
// the browser (browser_test.mjs).
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import test from "node:test";

const require = createRequire(import.meta.url);
const { acceptFor, messageBody, openingPosition, endingText, loadFailure, makeWebLayer } =
  require("../site/dialogs.js");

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

test("the end page says Done! after a whole run, and the fault's title and text after any other", () => {
  const cases = [
    [{ title: "Quindle's Utils..", text: "Done!\r" }, "Done!"],
    [{ title: "BMP converter", text: "No Source File Selected\r" }, "BMP converter: No Source File Selected"],
    [{ title: "BMP sprite converter", text: "Error! Not a .BMP format file\r" },
     "BMP sprite converter: Error! Not a .BMP format file"],
    // "Done!" as a fault's text would still be the fault's, without its return.
    [{ title: "BMP converter", text: "Done!" }, "BMP converter: Done!"],
    [null, "The run has ended."],
  ];
  for (const [lastMessage, text] of cases) {
    assert.equal(endingText(lastMessage), text);
  }
});

test("a failed load says why; from disk, it gives the command that serves the page's folder", () => {
  assert.deepEqual(loadFailure("file:///home/me/site/tileconv.html", "tileconv.wasm: Failed to fetch"), {
    text: "This browser does not run the program from a page opened from disk. Serve this page's folder " +
          "instead: in that folder, run",
    command: "python3 -m http.server --bind 127.0.0.1",
    address: "http://127.0.0.1:8000/tileconv.html",
  });
  assert.deepEqual(loadFailure("https://example.org/gfx/planeconv.html?x=1", "planeconv.wasm: HTTP status 404"), {
    text: "The program could not be loaded (planeconv.wasm: HTTP status 404). Reload the page to try again.",
    command: null,
    address: null,
  });
});

function layerWithDownloads() {
  const downloads = [];
  const endings = [];
  const layer = makeWebLayer({
    document: undefined,
    download: (name, blob) => downloads.push({ name, blob }),
    ended: (ending) => { endings.push(ending); },
  });
  // Each download's name and bytes.
  const downloaded = () => bytesOf(downloads);
  return { layer, downloads, downloaded, endings, endedCount: () => endings.length };
}

// Names and blobs as names and bytes.
function bytesOf(files) {
  return Promise.all(files.map(async ({ name, blob }) => ({ name, bytes: Buffer.from(await blob.arrayBuffer()) })));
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

test("the end of the run drops the source and tells the page the last message and the files saved", async () => {
  const { layer, endings, downloads } = layerWithDownloads();
  layer.source = await streamedSource([[1]]);
  const data = layer.createOutput("pic_tiles.bin");
  layer.writeOutput(data, Uint8Array.of(1, 2));
  layer.closeOutput(data, true);
  const removed = layer.createOutput("pic_12bit_palette.bin");
  layer.writeOutput(removed, Uint8Array.of(3));
  layer.closeOutput(removed, false);
  const open = layer.createOutput("never_closed.bin");  // an output still open is no file saved
  layer.writeOutput(open, Uint8Array.of(4));
  layer.runEnded();
  assert.equal(layer.source, null);
  assert.equal(endings.length, 1);
  assert.equal(endings[0].lastMessage, null, "no message was shown");
  assert.deepEqual(await bytesOf(endings[0].saved), [{ name: "pic_tiles.bin", bytes: Buffer.from([1, 2]) }]);
  assert.equal(endings[0].saved[0].blob, downloads[0].blob, "the end page offers the bytes that were downloaded");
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

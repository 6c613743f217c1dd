// convert.html in a headless browser against the native bmpconv: for a
// table of pictures and options, every download and every zip entry equals
// what bmpconv writes for the same files and words, byte for byte; a bad
// picture's fault is bmpconv's text; the preview follows the options.
// BMPCONV_WEB_SITE names the built site folder, BMPCONV_BMPCONV the native
// bmpconv (the test build's), BMPCONV_BROWSER the browser.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readdir, readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { kBrowsers, startBrowser, startServer } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../..");
const interop = path.join(root, "tests/data/interop");
const site = path.resolve(process.env.BMPCONV_WEB_SITE || path.join(root, "build/web/bin"));
const nativeBmpconv = path.resolve(process.env.BMPCONV_BMPCONV || path.join(root, "build/test/bin/bmpconv"));
const require = createRequire(import.meta.url);
// The zip library the site itself carries.
const fflate = require(path.join(site, "fflate.js"));
const { kLeftOut, kOptions, kZipName, optionFor, wordsFor } = require(path.join(site, "convert.js"));

const browserKind = process.env.BMPCONV_BROWSER || "chromium";
assert.ok(browserKind in kBrowsers, `BMPCONV_BROWSER: one of ${Object.keys(kBrowsers)}`);

let server;
let browser;
let scratch;
let fixtures;

// Small pictures of their own for what the interop set does not show.
async function makeFixtures(folder) {
  const random1 = await readFile(path.join(interop, "random1.bmp"));
  const cut = path.join(folder, "cut.bmp");
  await writeFile(cut, random1.subarray(0, 600));  // the header says more than the file holds
  const text = path.join(folder, "notes.bmp");
  await writeFile(text, "not a picture\n");
  const empty = path.join(folder, "empty.bmp");
  await writeFile(empty, "");
  return { cut, text, empty };
}

before(async () => {
  server = await startServer(site);
  browser = await startBrowser(browserKind);
  scratch = await mkdtemp(path.join(tmpdir(), "bmpconv-convert-test-"));
  fixtures = await makeFixtures(scratch);
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// What the native bmpconv writes for `words` (up to the FILEs) and `files`:
// each output's name and bytes, and what it says on standard error.
async function native(words, files) {
  const folder = await mkdtemp(path.join(scratch, "native-"));
  let errors = "";
  try {
    await promisify(execFile)(nativeBmpconv, [...words, "-o", folder, ...files]);
  } catch (failure) {
    if (failure.code === undefined || failure.code === 2) throw failure;  // a usage error is the test's fault
    errors = failure.stderr;
  }
  const outputs = new Map();
  for (const name of (await readdir(folder)).sort()) outputs.set(name, await readFile(path.join(folder, name)));
  return { outputs, errors };
}

// The page with its module loaded and nothing picked.
async function openConverter() {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${server.origin}/convert.html`);
  await page.waitForFunction(() => document.body.dataset.conversion === "ready", { timeout: 15000 });
  return { page, errors };
}

// Sets the controls (by data-option) to `chosen`, every other option to
// its default, and waits for the conversion of every picture with the
// words they make. A file option's value is a path, which is picked in its
// file control; the option then names the file by its own name.
async function choose(page, kind, chosen) {
  const isFile = (name) => kOptions.find((option) => option.name === name)?.control === "file";
  const values = Object.fromEntries(kOptions.map((option) => [option.name,
                                                              chosen[option.name] ?? optionFor(option, kind).default]));
  const shownValues = Object.fromEntries(Object.entries(values).map(([name, value]) =>
    [name, isFile(name) && value !== "" ? path.basename(value) : value]));
  const expected = JSON.stringify(wordsFor(kind, shownValues));
  await page.evaluate((kind, values, files) => {
    const set = (control, value) => {
      if (control.type === "checkbox") control.checked = value;
      else control.value = value;
      control.dispatchEvent(new Event(control.tagName === "SELECT" || control.type === "checkbox" ||
                                      control.type === "file" ? "change" : "input", { bubbles: true }));
    };
    set(document.querySelector('[data-option="kind"]'), kind);
    for (const [name, value] of Object.entries(values)) {
      if (!files.includes(name) || value === "") set(document.querySelector(`[data-option="${name}"]`), value);
    }
  }, kind, values, Object.keys(values).filter(isFile));
  for (const [name, value] of Object.entries(values)) {
    if (isFile(name) && value !== "") await (await page.$(`[data-option="${name}"]`)).uploadFile(value);
  }
  await settled(page, expected);
}

async function settled(page, words) {
  await page.waitForFunction((words) => document.body.dataset.conversion === "ready" &&
                             (words === null || document.body.dataset.words === words), { timeout: 30000 }, words);
}

async function pick(page, files) {
  const input = await page.$('input[data-option="files"]');
  const before = await page.evaluate(() => document.body.dataset.updateMs);
  await input.uploadFile(...files);
  await page.waitForFunction((before) => document.body.dataset.conversion === "ready" &&
                             document.body.dataset.updateMs !== before &&
                             document.querySelectorAll("#pictures .picture[data-state]").length ===
                               document.querySelectorAll("#pictures .picture").length, { timeout: 30000 }, before);
}

// Clicks each download link of the pictures (not the zip) and gives what
// the browser saved: name -> bytes. (Chromium lets a page start ten
// downloads in a row, then asks the user whether it may start more: a
// case keeps to ten, the zip's included.)
async function downloadAll(page) {
  const links = await page.$$("#pictures a[download]");
  const saved = new Map();
  for (const link of links) {
    const index = browser.downloadCount();
    await link.click();
    const { name, bytes } = await browser.download(index);
    saved.set(name, bytes);
  }
  return saved;
}

async function downloadZip(page) {
  const index = browser.downloadCount();
  await page.click('[data-action="zip"]');
  const { name, bytes } = await browser.download(index);
  assert.equal(name, kZipName);
  return new Map(Object.entries(fflate.unzipSync(new Uint8Array(bytes))).map(([n, b]) => [n, Buffer.from(b)]));
}

function assertSameFiles(actual, expected, what) {
  assert.deepEqual([...actual.keys()].sort(), [...expected.keys()].sort(), `${what}: the outputs' names`);
  for (const [name, bytes] of expected) {
    assert.ok(Buffer.from(actual.get(name)).equals(bytes), `${what}: ${name} differs from bmpconv's`);
  }
}

const interopPicture = (n) => path.join(interop, `random${n}.bmp`);
const decoderPicture = (name) => path.join(root, "tests/data/decoders", name);

// Pictures, the page's controls and the same choice as bmpconv's command
// line, written out here (not made by the page's table); the expected
// bytes are what the native bmpconv writes.
const kCases = [
  { what: "bitplanes with bmpconv's defaults", pictures: [1, 8], kind: "planes", values: {}, words: ["planes"] },
  { what: "4 bitplanes, 24-bit palette, the preview as a file", pictures: [4], kind: "planes",
    values: { depth: "4", palette: "24", preview: true }, words: ["planes", "-d", "4", "-p", "24", "--preview"] },
  { what: "interleaved bitplanes of two pictures", pictures: [3, 5], kind: "planes",
    values: { depth: "5", interleaved: true }, words: ["planes", "-i", "-d", "5"] },
  { what: "2 bitplanes of a 3-bit picture, its low bits kept, and a mask", pictures: [3], kind: "planes",
    values: { depth: "2", "low-bits": true, mask: "normal", preview: true },
    words: ["planes", "--mask", "-d", "2", "--low-bits", "--preview"] },
  { what: "an inverted mask, a copper list, all as C source", pictures: [6], kind: "planes",
    values: { mask: "inverted", palette: "copper", as: "c" }, words: ["planes", "--mask=inverted", "-p", "copper", "--as", "c"] },
  { what: "16 x 16 tiles", pictures: [2], kind: "tiles", values: {}, words: ["tiles"] },
  { what: "8 x 8 tiles with a 24-bit palette and the preview", pictures: [6, 7], kind: "tiles",
    values: { size: "8", palette: "24", preview: true }, words: ["tiles", "--preview", "-s", "8", "-p", "24"] },
  { what: "a tile map with mirrored tiles once, a LoadRGB32 palette", pictures: [1], kind: "tiles",
    values: { map: true, flips: true, palette: "loadrgb32", preview: true },
    words: ["tiles", "--map", "--flips", "-p", "loadrgb32", "--preview"] },
  { what: "sprites with bmpconv's defaults", pictures: [2], kind: "sprites", values: {}, words: ["sprites"] },
  { what: "attached 32-wide sprites placed by their control words, 12 colours rounded", pictures: [4],
    kind: "sprites", values: { width: "32", attached: true, at: "10,20", colors: "12", round: true, preview: true },
    words: ["sprites", "-w", "32", "-a", "--at", "10,20", "-c", "12", "--round", "--preview"] },
  { what: "chunky pixels of an RLE8 BMP, indexed and grey PNGs and an IFF ILBM", kind: "chunky",
    pictures: ["im_rle8.bmp", "im_indexed4_interlaced.png", "nb_4planes_byterun1.iff", "im_grey4.png"]
      .map(decoderPicture), values: {}, words: ["chunky"] },
  { what: "a colour PNG given its palette by bmpconv's rules, a key colour made transparent", kind: "chunky",
    pictures: [decoderPicture("pil_rgba8.png")], values: { transparent: "FF00FF", preview: true },
    words: ["chunky", "--transparent", "FF00FF", "--preview"] },
  { what: "two pictures in the palette of a GIMP palette file", pictures: [2, 8], kind: "planes",
    values: { remap: "SHARED_PALETTE", palette: "24", preview: true },
    words: ["planes", "--remap", "SHARED_PALETTE", "-p", "24", "--preview"] },
  { what: "2-bit chunky pixels, low bits kept, a 32-bit palette, as assembler source", pictures: [5], kind: "chunky",
    values: { depth: "2", "low-bits": true, palette: "32", as: "asm" },
    words: ["chunky", "-d", "2", "--low-bits", "-p", "32", "--as", "asm"] },
];

// A GIMP palette of the colours random8.bmp and random2.bmp use, each once,
// in the reverse order of their first entries, so that remapping onto it
// moves the indexes.
async function makeSharedPalette(folder) {
  const colours = [];
  for (const n of [8, 2]) {
    const bitmap = await readFile(interopPicture(n));
    for (let i = 0; i < 2 ** n; ++i) {
      const [blue, green, red] = bitmap.subarray(54 + 4 * i, 57 + 4 * i);
      const line = `${red} ${green} ${blue}`;
      if (!colours.includes(line)) colours.push(line);
    }
  }
  const lines = ["GIMP Palette", "Name: shared", "#", ...colours.reverse().map((c, i) => `${c}\tcolour ${i}`)];
  const file = path.join(folder, "shared.gpl");
  await writeFile(file, `${lines.join("\n")}\n`);
  return file;
}

for (const entry of kCases) {
  test(`${browserKind}: ${entry.what}: the downloads and the zip equal bmpconv's outputs`, async () => {
    let testCase = entry;
    const files = testCase.pictures.map((picture) => (typeof picture === "number" ? interopPicture(picture) : picture));
    const shared = await makeSharedPalette(scratch);
    const withPalette = (value) => (value === "SHARED_PALETTE" ? shared : value);
    testCase = { ...testCase, words: testCase.words.map(withPalette),
                 values: Object.fromEntries(Object.entries(testCase.values).map(([n, v]) => [n, withPalette(v)])) };
    const expected = await native(testCase.words, files);
    assert.equal(expected.errors, "");
    const { page, errors } = await openConverter();
    await pick(page, files);
    await choose(page, testCase.kind, testCase.values);
    assertSameFiles(await downloadAll(page), expected.outputs, "downloads");
    assertSameFiles(await downloadZip(page), expected.outputs, "zip");
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test(`${browserKind}: a bad picture shows bmpconv's fault beside it, and the others still convert`, async () => {
  const files = [fixtures.cut, interopPicture(2), fixtures.text, fixtures.empty];
  const expected = await native(["planes"], files);
  // bmpconv: FILE: TEXT, one line a bad file.
  const nativeFaults = new Map(expected.errors.trim().split("\n").map((line) => {
    const file = files.find((f) => line.startsWith(`bmpconv: ${f}: `));
    assert.ok(file, `an unexpected line from bmpconv: ${line}`);
    return [path.basename(file), line.slice(`bmpconv: ${file}: `.length)];
  }));
  assert.equal(nativeFaults.size, 3);
  const { page } = await openConverter();
  await pick(page, files);
  const cards = await page.evaluate(() => [...document.querySelectorAll("#pictures .picture")].map((card) => ({
    name: card.querySelector("h3").textContent,
    fault: card.querySelector(".fault").hidden ? null : card.querySelector(".fault").textContent,
    links: [...card.querySelectorAll("a[download]")].map((a) => a.download),
  })));
  for (const card of cards) {
    if (nativeFaults.has(card.name)) {
      assert.equal(card.fault, nativeFaults.get(card.name), card.name);
      assert.deepEqual(card.links, [], card.name);
    } else {
      assert.equal(card.fault, null);
      assert.deepEqual(card.links.sort(), [...expected.outputs.keys()].sort());
    }
  }
  assertSameFiles(await downloadZip(page), expected.outputs, "zip");
  await page.close();
});

// The preview shown, as the page holds it: its PNG's bytes, its size on
// the page and how it is scaled.
function readPreview() {
  const image = document.querySelector("#pictures .preview img");
  return fetch(image.src).then((response) => response.arrayBuffer()).then((buffer) => ({
    bytes: [...new Uint8Array(buffer)],
    natural: [image.naturalWidth, image.naturalHeight],
    shownWidth: image.getBoundingClientRect().width,
    room: image.parentElement.clientWidth,
    rendering: getComputedStyle(image).imageRendering,
  }));
}

test(`${browserKind}: the preview follows the options, at a whole scale with no smoothing`, async () => {
  const file = interopPicture(8);
  const { page } = await openConverter();
  await page.setViewport({ width: 1280, height: 800 });
  await pick(page, [file]);
  const steps = [
    ["planes", {}, ["planes"]],
    ["planes", { depth: "3", "low-bits": true }, ["planes", "-d", "3", "--low-bits"]],
    ["planes", { depth: "3", "low-bits": true, palette: "24" }, ["planes", "-d", "3", "--low-bits", "-p", "24"]],
    ["tiles", { size: "8", palette: "24" }, ["tiles", "-s", "8", "-p", "24"]],
    ["chunky", { depth: "4", "low-bits": true, palette: "24" }, ["chunky", "-d", "4", "--low-bits", "-p", "24"]],
  ];
  const shown = [];
  for (const [kind, values, words] of steps) {
    await choose(page, kind, values);
    const preview = await page.evaluate(readPreview);
    const expected = await native([...words, "--preview"], [file]);
    const png = [...expected.outputs].find(([name]) => name.endsWith(".png"))[1];
    assert.ok(Buffer.from(preview.bytes).equals(png), `${kind} ${JSON.stringify(values)}: bmpconv's preview`);
    assert.deepEqual(preview.natural, [320, 256]);
    const scale = preview.shownWidth / 320;
    assert.ok(Number.isInteger(scale) && scale >= 1, `scale ${scale}`);
    assert.ok(preview.shownWidth <= preview.room && preview.shownWidth + 320 > preview.room,
              `${preview.shownWidth} px shown in ${preview.room} px: the largest whole scale`);
    assert.match(preview.rendering, /pixelated|crisp-edges/);
    shown.push(Buffer.from(preview.bytes).toString("base64"));
  }
  assert.equal(new Set(shown).size, steps.length, "each change of the options changed the preview");
  await page.close();
});

test(`${browserKind}: a picture too narrow for a kind's rule gives bmpconv's size fault, and a change of kind clears it`,
     async () => {
  const { page } = await openConverter();
  // 320 x 256: no whole row of 16 x 16 tiles fails, so narrow it to 328 by
  // making a picture of its own: 8 columns more of index 0.
  const source = await readFile(interopPicture(1));
  const width = 328, height = 256;
  const header = Buffer.from(source.subarray(0, 1078));
  header.writeUInt32LE(1078 + width * height, 2);
  header.writeInt32LE(width, 18);
  header.writeUInt32LE(width * height, 34);
  const pixels = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) source.copy(pixels, y * width, 1078 + y * 320, 1078 + (y + 1) * 320);
  const wide = path.join(scratch, "wide.bmp");
  await writeFile(wide, Buffer.concat([header, pixels]));
  await pick(page, [wide]);
  await choose(page, "tiles", {});
  const expected = await native(["tiles"], [wide]);
  const fault = await page.$eval("#pictures .fault", (p) => (p.hidden ? null : p.textContent));
  assert.equal(`bmpconv: ${wide}: ${fault}\n`, expected.errors);
  await choose(page, "planes", {});
  assert.equal(await page.$eval("#pictures .fault", (p) => p.hidden), true);
  assertSameFiles(await downloadAll(page), (await native(["planes"], [wide])).outputs, "downloads");
  await page.close();
});

// What reaches past the screen's sides or is cut in the page, apart from
// the previews, which scroll within their cards when the picture is wider
// than the screen; and the height of every control and link.
function readConvertLayout() {
  const width = document.documentElement.clientWidth;
  const faults = [];
  if (document.documentElement.scrollWidth > width) faults.push(`the page scrolls sideways: ${document.documentElement.scrollWidth}`);
  const shown = [...document.querySelectorAll("main *")]
    .filter((el) => el.getClientRects().length > 0 && !el.closest(".preview"));
  for (const el of shown) {
    const r = el.getBoundingClientRect();
    const what = `${el.tagName.toLowerCase()} "${(el.textContent || "").trim().slice(0, 24)}"`;
    if (r.left < -0.5 || r.right > width + 0.5) faults.push(`${what} spans ${r.left}..${r.right} of 0..${width}`);
    if (el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && el.tagName !== "INPUT") {
      faults.push(`${what} is cut: ${el.scrollWidth} > ${el.clientWidth}`);
    }
  }
  const controls = shown.filter((el) => el.matches("button, input, select, a"))
    .map((el) => ({ control: `${el.tagName.toLowerCase()} ${el.textContent || el.dataset.option || ""}`.trim(),
                    height: el.getBoundingClientRect().height }));
  return { faults, controls };
}

for (const touch of [false, true]) {
  test(`${browserKind}: at 320 px wide${touch ? " on a touch screen" : ""}, nothing is cut or past the screen` +
       `${touch ? ", each control and link 44 px tall or more" : ""}`, async () => {
    const narrowBrowser = touch ? await startBrowser(browserKind, { touch: true }) : browser;
    try {
      const picked = path.join(scratch, "a_picture_with_a_rather_long_name_for_a_small_phone.bmp");
      await writeFile(picked, await readFile(interopPicture(8)));
      const page = await narrowBrowser.newPage({ width: 320, height: 640 });
      await page.goto(`${server.origin}/convert.html`);
      await page.waitForFunction(() => document.body.dataset.conversion === "ready", { timeout: 15000 });
      await pick(page, [picked, fixtures.text]);
      const { faults, controls } = await page.evaluate(readConvertLayout);
      assert.deepEqual(faults, []);
      // The options, the file input, the zip, each picture's Remove and
      // downloads, and the page's links.
      assert.ok(controls.filter((c) => c.control.startsWith("a ")).length >= 4, JSON.stringify(controls));
      if (touch) assert.deepEqual(controls.filter((c) => c.height < 44), []);
      await page.close();
    } finally {
      if (touch) await narrowBrowser.close();
    }
  });
}

test(`${browserKind}: opened from disk: ${browserKind === "chromium" ? "the page says how to serve its folder"
                                                                     : "the page converts"}`, async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, "convert.html")).href);
  await page.waitForFunction(() => ["ready", "not-loaded"].includes(document.body.dataset.conversion),
                             { timeout: 15000 });
  const state = await page.evaluate(() => ({ conversion: document.body.dataset.conversion,
                                             status: document.getElementById("load-status").textContent }));
  if (browserKind === "chromium") {
    assert.deepEqual(state, {
      conversion: "not-loaded",
      status: "This browser does not run the converter from a page opened from disk. Serve this page's folder " +
              "instead: in that folder, run python3 -m http.server --bind 127.0.0.1 and open " +
              "http://127.0.0.1:8000/convert.html",
    });
  } else {
    assert.equal(state.conversion, "ready");
    const file = interopPicture(3);
    await pick(page, [file]);
    assertSameFiles(await downloadAll(page), (await native(["planes"], [file])).outputs, "downloads");
  }
  await page.close();
});

// bmpconv's subcommands and each one's long options, as its --help lists them.
async function nativeCommands() {
  const help = async (...words) => (await promisify(execFile)(nativeBmpconv, [...words, "--help"])).stdout;
  const top = await help();
  const listed = top.slice(top.indexOf("Subcommands:")).split("\n").slice(1);
  const commands = new Map();
  for (const line of listed) {
    const found = /^ {2}([a-z][\w-]*)\s/.exec(line);
    if (!found) continue;
    const options = [...(await help(found[1])).matchAll(/^ {2}(?:-\w,)?--([\w-]+)/gm)].map((m) => m[1]);
    commands.set(found[1], options);
  }
  return commands;
}

test(`${browserKind}: every conversion and option of bmpconv is offered, each shown only for its conversion`,
     async () => {
  const commands = await nativeCommands();
  assert.ok(commands.size >= 2, JSON.stringify([...commands]));
  const { page } = await openConverter();
  const shownOptions = () => page.evaluate(() => [...document.querySelectorAll("[data-option]")]
    .filter((control) => control.getClientRects().length > 0 && !control.disabled)
    .map((control) => control.dataset.option));
  const kinds = await page.$$eval('[data-option="kind"] option', (options) => options.map((o) => o.value));
  assert.deepEqual(kinds, [...commands.keys()].filter((command) => !(command in kLeftOut.commands)));
  for (const kind of kinds) {
    await choose(page, kind, {});
    const expected = commands.get(kind).filter((option) => !(option in kLeftOut.options));
    assert.deepEqual((await shownOptions()).sort(), ["kind", "files", ...expected].sort(), kind);
  }
  await page.close();
});

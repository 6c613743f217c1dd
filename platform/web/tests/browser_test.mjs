// Whole runs of the built pages in a headless browser: what each dialog
// shows and where its focus is, the keys, and the downloads byte for byte
// against the interop references. BMPCONV_WEB_SITE names the built site
// folder, BMPCONV_BROWSER the browser (chromium, the default, or firefox).
import assert from "node:assert/strict";
import { copyFile, mkdir, mkdtemp, readFile, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { kBrowsers, PageRun, startBrowser, startServer } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const interop = path.resolve(here, "../../../tests/data/interop");
const site = process.env.BMPCONV_WEB_SITE || path.resolve(here, "../../../build/web/bin");

const kGreetings = {
  planeconv: "This util generates raw planar format bitplanes from a 256 colour Windows .BMP File",
  tileconv: "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles",
};
const kPaletteQuestion = "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette";
const kOutputTypes = ["Binary (.bin)", "All files (*.*)"];

const browserKind = process.env.BMPCONV_BROWSER || "chromium";
assert.ok(browserKind in kBrowsers, `BMPCONV_BROWSER: one of ${Object.keys(kBrowsers)}`);

let server;
let browser;
let scratch;

before(async () => {
  server = await startServer(site);
  browser = await startBrowser(browserKind);
  scratch = await mkdtemp(path.join(tmpdir(), "bmpconv-web-test-"));
});

after(async () => {
  await browser?.close();
  server?.stop();
});

async function openProgram(program) {
  return PageRun.open(browser, `${server.origin}/${program}.html`);
}

// Greeting (closed with Enter on its focused OK), then the source dialog.
async function throughGreeting(run, program) {
  const greeting = await run.nextDialog();
  assert.equal(greeting.title, "Quindle's Utils..");
  assert.equal(greeting.message, kGreetings[program]);
  assert.equal(greeting.description, kGreetings[program]);
  assert.deepEqual(greeting.buttons, ["OK"]);
  assert.equal(greeting.focus, "button OK");
  assert.ok(greeting.modal);
  await run.press("Enter");
  const source = await run.nextDialog();
  assert.equal(source.title, "Select a file");
  assert.deepEqual(source.fields, [
    { label: "File name", kind: "file", value: null, accept: ".bmp" },
    { label: "Files of type", kind: "select", value: "BMP files (.bmp)", options: ["BMP files (.bmp)", "All Files(*.*)"] },
  ]);
  assert.deepEqual(source.buttons, ["Open", "Cancel"]);
  assert.equal(source.focus, "field File name");
  return source;
}

// A save dialog: its title and proposed name, the focus on the name.
async function expectSaveDialog(run, title, proposedName) {
  const save = await run.nextDialog();
  assert.equal(save.title, title);
  assert.deepEqual(save.fields.map((f) => [f.label, f.kind, f.value]),
                   [["File name", "text", proposedName], ["Save as type", "select", kOutputTypes[0]]]);
  assert.deepEqual(save.fields[1].options, kOutputTypes);
  assert.deepEqual(save.buttons, ["Save", "Cancel"]);
  assert.equal(save.focus, "field File name");
  return save;
}

// The question: the prompt labels the field, which holds the default with
// the caret after it and nothing selected.
async function expectQuestion(run, title, prompt, defaultText) {
  const question = await run.nextDialog();
  assert.equal(question.title, title);
  assert.deepEqual(question.fields.map((f) => [f.label, f.kind, f.value]), [[prompt, "text", defaultText]]);
  assert.deepEqual(question.buttons, ["Ok"]);
  assert.equal(question.description, prompt);
  assert.equal(question.focus, `field ${prompt}`);
  assert.deepEqual(question.selection, [defaultText.length, defaultText.length]);
  return question;
}

// The message that ends the run; then the end page says how the run ended
// ("Done!", or the fault's title and text) and lists the files saved.
async function expectLastMessage(run, title, text, savedNames = []) {
  const message = await run.nextDialog();
  assert.deepEqual([message.title, message.message, message.description], [title, text, text]);
  await run.click("OK");
  const end = await run.ended();
  assert.deepEqual(end, {
    status: text === "Done!" ? "Done!" : `${title}: ${text}`,
    savedHeading: savedNames.length > 0 ? "Files saved (a name downloads the file again):" : "No file was saved.",
    saved: savedNames.map((name) => [name, name]),
    newRun: "Convert another picture",
    openDialogs: 0,
  });
}

// Each file's link on the end page, clicked, downloads it again: the same
// name and the same bytes as the download during the run.
async function expectDownloadsAgain(run, firstDownloads) {
  const links = await run.page.$$("#saved-files a");
  assert.equal(links.length, firstDownloads.length);
  for (const [index, link] of links.entries()) {
    const before = browser.downloadCount();
    await link.click();
    const again = await browser.download(before);
    assert.equal(again.name, firstDownloads[index].name);
    assert.ok(again.bytes.equals(firstDownloads[index].bytes), `${again.name} downloaded again differs`);
  }
}

// Independent of the product's loops: tile t, byte k of the tile, straight
// from the bitmap's bottom-up rows.
function expectedTiles(bmp) {
  const width = bmp.readInt32LE(18), height = bmp.readInt32LE(22), offset = bmp.readUInt32LE(10);
  const across = width / 16;
  const tiles = Buffer.alloc(width * height);
  for (let n = 0; n < tiles.length; n++) {
    const t = Math.floor(n / 256), k = n % 256;
    const y = Math.floor(t / across) * 16 + Math.floor(k / 16), x = (t % across) * 16 + (k % 16);
    tiles[n] = bmp[offset + (height - 1 - y) * width + x];
  }
  return tiles;
}

test("a whole planeconv run: 5 planes and the 12-bit palette, equal to the references", async () => {
  const run = await openProgram("planeconv");
  await throughGreeting(run, "planeconv");
  // "Files of type" narrows the chooser; "*.*" offers everything.
  const accept = () => run.page.$eval("dialog[open] input[type=file]", (chooser) => chooser.accept);
  await run.page.select("dialog[open] select", "All Files(*.*)");
  assert.equal(await accept(), "");
  await run.page.select("dialog[open] select", "BMP files (.bmp)");
  assert.equal(await accept(), ".bmp");
  await run.pick(path.join(interop, "random5.bmp"));
  await run.click("Open");
  await expectQuestion(run, "BMP to raw planar conversion", "Enter number of bitplanes required (1 to 8)", "8");
  await run.typeOver("5");
  await run.press("Enter");
  await expectSaveDialog(run, "Save Bitplane Data As..", "random5_bitplanes.bin");
  const downloadsBefore = browser.downloadCount();
  await run.click("Save");
  const data = await browser.download(downloadsBefore);
  assert.equal(data.name, "random5_bitplanes.bin");
  assert.ok(data.bytes.equals(await readFile(path.join(interop, "random5.raw"))), "bitplanes differ from random5.raw");

  await expectQuestion(run, "BMP to raw planar conversion", kPaletteQuestion, "12");
  await run.press("Enter");
  await expectSaveDialog(run, "Save Palette Data As..", "random5_12bit_palette.bin");
  await run.click("Save");
  const palette = await browser.download(downloadsBefore + 1);
  assert.equal(palette.name, "random5_12bit_palette.bin");
  assert.equal(palette.bytes.length, 512);
  const reference = await readFile(path.join(interop, "random5.pal4"));
  assert.ok(palette.bytes.subarray(0, reference.length).equals(reference), "palette differs from random5.pal4");

  await expectLastMessage(run, "Quindle's Utils..", "Done!", ["random5_bitplanes.bin", "random5_12bit_palette.bin"]);
  await expectDownloadsAgain(run, [data, palette]);
  assert.deepEqual(run.errors, []);
  // The page's button starts a new run.
  await run.page.click("#new-run");
  run.lastId = null;
  const greeting = await run.nextDialog();
  assert.deepEqual([greeting.title, greeting.message], ["Quindle's Utils..", kGreetings.planeconv]);
  await run.page.close();
});

test("a whole tileconv run: the tiles and the 24-bit palette, a name typed over the proposal", async () => {
  const run = await openProgram("tileconv");
  await throughGreeting(run, "tileconv");
  const bmpPath = path.join(interop, "random4.bmp");
  await run.pick(bmpPath);
  await run.press("Enter");  // Enter anywhere but on a button opens
  await expectSaveDialog(run, "Save Tile Data As..", "random4_tiles.bin");
  await run.typeOver("my tiles");
  const downloadsBefore = browser.downloadCount();
  await run.press("Enter");
  const data = await browser.download(downloadsBefore);
  assert.equal(data.name, "my tiles", "the name is used as typed, with no extension added");
  assert.ok(data.bytes.equals(expectedTiles(await readFile(bmpPath))), "tiles differ from the bitmap's blocks");

  await expectQuestion(run, "BMP converter", kPaletteQuestion, "12");
  await run.typeOver("24");
  await run.click("Ok");
  await expectSaveDialog(run, "Save Palette Data As..", "random4_24bit_palette.bin");
  await run.click("Save");
  const palette = await browser.download(downloadsBefore + 1);
  assert.equal(palette.bytes.length, 768);
  const pal8 = await readFile(path.join(interop, "random4.pal8"));
  const rgb = Buffer.from(pal8.filter((_, i) => i % 4 !== 0));
  assert.ok(palette.bytes.subarray(0, rgb.length).equals(rgb), "palette differs from random4.pal8");
  await expectLastMessage(run, "Quindle's Utils..", "Done!", ["my tiles", "random4_24bit_palette.bin"]);
  await run.page.close();
});

test("the plane-count question's default, taken with Enter, gives all 8 planes", async () => {
  const run = await openProgram("planeconv");
  await throughGreeting(run, "planeconv");
  await run.pick(path.join(interop, "random8.bmp"));
  await run.click("Open");
  await expectQuestion(run, "BMP to raw planar conversion", "Enter number of bitplanes required (1 to 8)", "8");
  await run.press("Enter");
  await expectSaveDialog(run, "Save Bitplane Data As..", "random8_bitplanes.bin");
  const downloadsBefore = browser.downloadCount();
  await run.click("Save");
  const data = await browser.download(downloadsBefore);
  assert.ok(data.bytes.equals(await readFile(path.join(interop, "random8.raw"))), "bitplanes differ from random8.raw");
  await run.page.close();
});

test("faults of the source file end the run with their message", async () => {
  const notBmp = path.join(scratch, "notes.txt");
  await writeFile(notBmp, "This is not a bitmap at all.\n");
  const empty = path.join(scratch, "empty.bmp");
  await writeFile(empty, "");
  const cases = [
    ["planeconv", notBmp, "BMP sprite converter", "Error! Not a .BMP format file"],
    ["tileconv", notBmp, "BMP sprite converter", "Error! Not a .BMP format file"],
    ["tileconv", empty, "BMP converter", "File error"],
  ];
  for (const [program, file, title, text] of cases) {
    const run = await openProgram(program);
    await throughGreeting(run, program);
    await run.pick(file);
    await run.click("Open");
    await expectLastMessage(run, title, text);
    await run.page.close();
  }
});

test("Escape or Cancel on the source dialog, even with a file picked, means no source", async () => {
  const cases = [
    ["planeconv", "Escape", "BMP to Charset converter"],
    ["tileconv", "Escape", "BMP converter"],
    ["tileconv", "Cancel", "BMP converter"],
  ];
  for (const [program, how, title] of cases) {
    const run = await openProgram(program);
    await throughGreeting(run, program);
    await run.pick(path.join(interop, "random8.bmp"));
    if (how === "Escape") await run.press("Escape");
    else await run.click(how);
    await expectLastMessage(run, title, "No Source File Selected");
    await run.page.close();
  }
});

test("Open or Enter with no file keeps the source dialog open, the focus on the file chooser", async () => {
  // How no file is opened, and how the dialog is left after it.
  const cases = [
    ["planeconv", "Open", "Escape"],
    ["tileconv", "Enter", "Cancel"],
    ["tileconv", "Open", "a file, then Open"],
  ];
  for (const [program, how, then] of cases) {
    const run = await openProgram(program);
    const opened = await throughGreeting(run, program);
    // From the focus on another control, too: it goes back to the chooser.
    await run.page.focus("dialog[open] select");
    for (let attempt = 0; attempt < 2; attempt++) {
      if (how === "Enter") await run.press("Enter");
      else await run.click("Open");
      const still = await run.page.evaluate(readSourceDialog);
      assert.deepEqual(still, { id: opened.id, open: true, focus: "file" }, `${program} ${how}`);
    }
    if (then === "Escape") {
      await run.press("Escape");
      await expectLastMessage(run, "BMP to Charset converter", "No Source File Selected");
    } else if (then === "Cancel") {
      await run.click("Cancel");
      await expectLastMessage(run, "BMP converter", "No Source File Selected");
    } else {
      await run.pick(path.join(interop, "random4.bmp"));
      await run.click("Open");
      await expectSaveDialog(run, "Save Tile Data As..", "random4_tiles.bin");
    }
    await run.page.close();
  }
});

// The source dialog as Open left it: the same dialog, still open, and
// where the focus is.
function readSourceDialog() {
  const dialog = document.querySelector("dialog");
  return {
    id: dialog.getAttribute("aria-labelledby"),
    open: dialog.open,
    focus: document.activeElement.type === "file" ? "file" : document.activeElement.outerHTML.slice(0, 60),
  };
}

test("Cancel on a save dialog gives \"Can't create file\" and saves nothing", async () => {
  // The data file's dialog: the palette question never comes.
  let run = await openProgram("tileconv");
  await throughGreeting(run, "tileconv");
  await run.pick(path.join(interop, "random4.bmp"));
  await run.click("Open");
  await expectSaveDialog(run, "Save Tile Data As..", "random4_tiles.bin");
  const downloadsBefore = browser.downloadCount();
  await run.click("Cancel");
  await expectLastMessage(run, "BMP converter", "Can't create file");
  // Escape on the palette's dialog, after the data file was saved.
  run = await openProgram("planeconv");
  await throughGreeting(run, "planeconv");
  await run.pick(path.join(interop, "random1.bmp"));
  await run.click("Open");
  await run.nextDialog();
  await run.typeOver("1");
  await run.press("Enter");
  await expectSaveDialog(run, "Save Bitplane Data As..", "random1_bitplanes.bin");
  await run.click("Save");
  const data = await browser.download(downloadsBefore);
  assert.ok(data.bytes.equals(await readFile(path.join(interop, "random1.raw"))));
  await run.nextDialog();
  await run.press("Enter");
  await expectSaveDialog(run, "Save Palette Data As..", "random1_12bit_palette.bin");
  await run.press("Escape");
  await expectLastMessage(run, "BMP converter", "Can't create file", ["random1_bitplanes.bin"]);
  assert.equal(browser.downloadCount(), downloadsBefore + 1, "only the data file was downloaded");
  await expectDownloadsAgain(run, [data]);
});

test("proposed names: a name starting with a dot, and one a download name cannot hold, which is dropped", async () => {
  const cases = [
    [".hidden.bmp", "_tiles.bin"],
    ["odd:name.bmp", ""],
    ["back\\slash.bmp", ""],
  ];
  for (const [fileName, proposed] of cases) {
    const picked = path.join(scratch, fileName);
    await writeFile(picked, await readFile(path.join(interop, "random2.bmp")));
    const run = await openProgram("tileconv");
    await throughGreeting(run, "tileconv");
    await run.pick(picked);
    await run.click("Open");
    await expectSaveDialog(run, "Save Tile Data As..", proposed);
    await run.page.close();
  }
});

// Every dialog of a whole run and the end page, at 320 x 640 (a small
// phone, or a large zoom): nothing reaches past its dialog or the screen and
// no text is cut; on a touch screen every control is at least 44 px tall.
for (const touch of [false, true]) {
  test(`at 320 px wide${touch ? " on a touch screen" : ""}, every dialog and the end page fit with nothing cut` +
       `${touch ? ", each control 44 px tall or more" : ""}`, async () => {
    const narrowBrowser = touch ? await startBrowser(browserKind, { touch: true }) : browser;
    try {
      const picked = path.join(scratch, "a_picture_with_a_rather_long_name_for_a_small_phone.bmp");
      await writeFile(picked, await readFile(path.join(interop, "random8.bmp")));
      const run = await PageRun.open(narrowBrowser, `${server.origin}/planeconv.html`, { width: 320, height: 640 });
      const checked = [];
      const expectFits = async (what) => {
        const { faults, controls } = await run.layout();
        assert.deepEqual(faults, [], what);
        assert.ok(controls.length > 0, `${what}: no control`);
        if (touch) assert.deepEqual(controls.filter((c) => c.height < 44), [], `${what}: controls under 44 px`);
        checked.push(what);
      };
      await expectFits((await run.nextDialog()).title);
      await run.press("Enter");
      await expectFits((await run.nextDialog()).title);
      await run.pick(picked);
      await run.click("Open");
      await expectFits((await run.nextDialog()).title);
      await run.press("Enter");
      await expectFits((await run.nextDialog()).title);
      await run.click("Save");
      await expectFits((await run.nextDialog()).title);
      await run.press("Enter");
      await expectFits((await run.nextDialog()).title);
      await run.click("Save");
      await expectFits((await run.nextDialog()).title);
      await run.click("OK");
      await run.ended();
      await expectFits("the end page");
      assert.deepEqual(checked, ["Quindle's Utils..", "Select a file", "BMP to raw planar conversion",
                                 "Save Bitplane Data As..", "BMP to raw planar conversion", "Save Palette Data As..",
                                 "Quindle's Utils..", "the end page"]);
      await run.page.close();
    } finally {
      if (touch) await narrowBrowser.close();
    }
  });
}

test("opened from disk: Chromium, which will not load the program, says how to serve the folder; Firefox runs it",
     async () => {
  const pageUrl = pathToFileURL(path.join(path.resolve(site), "tileconv.html")).href;
  const run = await PageRun.open(browser, pageUrl);
  if (browserKind === "chromium") {
    await run.until(() => document.body.dataset.run === "not-loaded");
    const shown = await run.page.evaluate(() => ({
      status: document.getElementById("run-status").textContent,
      command: document.getElementById("serve-command").textContent,
      then: document.getElementById("serve-address").textContent,
      address: document.querySelector("#serve-address a").href,
    }));
    assert.deepEqual(shown, {
      status: "This browser does not run the program from a page opened from disk. Serve this page's folder " +
              "instead: in that folder, run",
      command: "python3 -m http.server --bind 127.0.0.1",
      then: "and open http://127.0.0.1:8000/tileconv.html",
      address: "http://127.0.0.1:8000/tileconv.html",
    });
  } else {
    await throughGreeting(run, "tileconv");
    const bmpPath = path.join(interop, "random4.bmp");
    await run.pick(bmpPath);
    await run.click("Open");
    await expectSaveDialog(run, "Save Tile Data As..", "random4_tiles.bin");
    const downloadsBefore = browser.downloadCount();
    await run.click("Save");
    const data = await browser.download(downloadsBefore);
    assert.ok(data.bytes.equals(expectedTiles(await readFile(bmpPath))), "tiles differ from the bitmap's blocks");
  }
  await run.page.close();
});

test("a program whose WebAssembly is missing on the server: the page says so", async () => {
  const partial = path.join(scratch, "no-wasm");
  await mkdir(partial, { recursive: true });
  for (const file of ["planeconv.html", "planeconv.js", "dialogs.js", "page.css", "favicon.svg"]) {
    await copyFile(path.join(site, file), path.join(partial, file));
  }
  const partialServer = await startServer(partial);
  try {
    const run = await PageRun.open(browser, `${partialServer.origin}/planeconv.html`);
    await run.until(() => document.body.dataset.run === "not-loaded");
    assert.equal(await run.page.$eval("#run-status", (status) => status.textContent),
                 "The program could not be loaded (planeconv.wasm: HTTP status 404). Reload the page to try again.");
    assert.equal(await run.page.$("#serve-command"), null, "served pages are not told to be served");
    await run.page.close();
  } finally {
    partialServer.stop();
  }
});

test("the help page, made from the docs, explains every message; every page links to it", async () => {
  const page = await browser.newPage();
  for (const from of ["index.html", "planeconv.html", "tileconv.html"]) {
    await page.goto(`${server.origin}/${from}`);
    assert.ok(await page.$("a[href='help.html']"), `${from} links to the help page`);
  }
  await page.goto(`${server.origin}/help.html`);
  const help = await page.evaluate(() => ({
    headings: [...document.querySelectorAll("h1, h2")].map((h) => h.textContent),
    // The first column of the table whose first heading is "message".
    messages: [...document.querySelectorAll("table")]
      .filter((table) => table.querySelector("th")?.textContent === "message")
      .flatMap((table) => [...table.querySelectorAll("tbody tr")].map((row) => row.cells[0].textContent)),
  }));
  assert.deepEqual(help.headings, ["planeconv and tileconv: the files, the pictures and the messages",
                                   "What the programs write", "The pictures they take", "What the messages mean"]);
  const kFaults = [
    "No Source File Selected", "File error", "Error! Not a .BMP format file", "Error! Must be 256 colour pic!",
    "Error! Pic must have no compression!", "Error! Pixel data runs past the end of the file!",
    "Error! Image width must be multiples of 8 pixels!", "Error! Image cannot be divided evenly into 16x16 blocks",
    "Cant create work buffer!", "Cant create destination buffer!", "Can't create file", "Can't write file",
  ];
  assert.deepEqual([...help.messages].sort(), [...kFaults].sort());
  await page.close();
});

test("every page has its icon, and nothing a page asks for is missing", async () => {
  const page = await browser.newPage();
  const failed = [];
  page.on("response", (response) => { if (response.status() >= 400) failed.push(response.url()); });
  page.on("requestfailed", (request) => failed.push(request.url()));
  for (const name of ["index.html", "planeconv.html", "tileconv.html", "help.html"]) {
    await page.goto(`${server.origin}/${name}`, { waitUntil: "load" });
    const icon = await page.evaluate(async () => {
      const response = await fetch(document.querySelector("link[rel=icon]").href);
      return [response.status, response.headers.get("Content-Type"), (await response.text()).startsWith("<svg")];
    });
    assert.deepEqual(icon, [200, "image/svg+xml", true], name);
  }
  assert.deepEqual(failed, []);
  await page.close();
});

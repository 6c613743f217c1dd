// Drives the built pages in the system's Chromium or Firefox, headless,
// through puppeteer-core: a static server for the site folder, a fresh
// browser profile, the downloads as saved files, and a reader for the
// dialog that is open.
import { spawn } from "node:child_process";
import { mkdtemp, readdir, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

// The browsers the tests run in, and where the system keeps them.
export const kBrowsers = {
  chromium: process.env.BMPCONV_CHROMIUM || "/usr/bin/chromium",
  firefox: process.env.BMPCONV_FIREFOX || "/usr/bin/firefox-esr",
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Serves `folder` on 127.0.0.1 at a free port, as scripts/web.sh does.
export async function startServer(folder) {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder],
                       { stdio: ["ignore", "pipe", "pipe"] });
  const port = await new Promise((resolve, reject) => {
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk;
      const found = /port (\d+)/.exec(seen);
      if (found) resolve(Number(found[1]));
    });
    server.on("exit", (code) => reject(new Error(`http.server exited with ${code}`)));
  });
  return { origin: `http://127.0.0.1:${port}`, stop: () => server.kill() };
}

// Chromium reports each download through the DevTools protocol and saves
// it under its id, keeping the name the page gave.
async function launchChromium(profile, downloadFolder) {
  const args = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");  // Chromium refuses to start its sandbox as root
  }
  const browser = await puppeteer.launch({ executablePath: kBrowsers.chromium, ignoreDefaultArgs: true, args, pipe: true });
  const session = await browser.target().createCDPSession();
  const downloads = [];
  session.on("Browser.downloadWillBegin", (event) => {
    let finish;
    const done = new Promise((resolve) => { finish = resolve; });
    downloads.push({ guid: event.guid, name: event.suggestedFilename, done, finish });
  });
  session.on("Browser.downloadProgress", (event) => {
    const download = downloads.find((d) => d.guid === event.guid);
    if (download && (event.state === "completed" || event.state === "canceled")) download.finish(event.state);
  });
  await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: downloadFolder,
                                                      eventsEnabled: true });
  return {
    browser,
    downloads,
    // Touch is emulated page by page, with the viewport (newPage).
    preparePage: async () => {},
    async saved(download) {
      const state = await download.done;
      if (state !== "completed") throw new Error(`download ${download.name} ${state}`);
      return { name: download.name, bytes: await readFile(path.join(downloadFolder, download.guid)) };
    },
  };
}

// Firefox saves each download straight into the folder under the name the
// page gave, with no protocol event for it: the page tells the tests of
// each download link clicked, by the page's script or by the user (its
// name and size), and a download is complete once the file of that name
// holds that many bytes and Firefox's partial file is gone (Firefox puts an
// empty file at the name first, so a download of no bytes could be taken
// too early; no test makes one). It is read and removed, so that the next
// download of the same name keeps that name. `touch`: the pointer is a
// touch screen's, coarse.
async function launchFirefox(profile, downloadFolder, touch) {
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: kBrowsers.firefox,
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      "browser.download.folderList": 2,
      "browser.download.dir": downloadFolder,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      // The downloads panel would open and take the focus from the pages.
      "browser.download.alwaysOpenPanel": false,
      // The primary pointer's capabilities: 1 is coarse, as a touch screen.
      ...(touch ? { "ui.primaryPointerCapabilities": 1 } : {}),
    },
  });
  const downloads = [];
  return {
    browser,
    downloads,
    async preparePage(page) {
      await page.exposeFunction("bmpconvTestDownloadBegins",
                                (name, size) => { downloads.push({ name, size }); });
      await page.evaluateOnNewDocument(() => {
        const sizes = new Map();
        const createObjectURL = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          const url = createObjectURL(blob);
          sizes.set(url, blob.size);
          return url;
        };
        document.addEventListener("click", (event) => {
          const link = event.target.closest && event.target.closest("a[download]");
          if (link) window.bmpconvTestDownloadBegins(link.download, sizes.get(link.href));
        }, true);
      });
    },
    async saved(download, timeoutMs) {
      const file = path.join(downloadFolder, download.name);
      const started = Date.now();
      for (;;) {
        const names = await readdir(downloadFolder);
        const size = names.includes(download.name) ? (await stat(file)).size : -1;
        if (size === download.size && !names.some((name) => name.endsWith(".part"))) break;
        if (Date.now() - started > timeoutMs) throw new Error(`download ${download.name} never completed`);
        await sleep(20);
      }
      const bytes = await readFile(file);
      await rm(file);
      return { name: download.name, bytes };
    },
  };
}

// `kind`: a key of kBrowsers. `touch`: every page has a touch screen, its
// pointer coarse.
export async function startBrowser(kind, { touch = false } = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), `bmpconv-${kind}-`));
  const downloadFolder = await mkdtemp(path.join(tmpdir(), "bmpconv-downloads-"));
  const launched = await (kind === "firefox" ? launchFirefox : launchChromium)(profile, downloadFolder, touch);
  const { browser, downloads } = launched;
  return {
    browser,
    // A new page, watched as its browser needs, with a viewport of that
    // size ({ width, height }) if one is given.
    async newPage(viewport) {
      const page = await browser.newPage();
      await launched.preparePage(page);
      if (viewport || touch) {
        await page.setViewport({ width: 1280, height: 800, ...viewport, hasTouch: touch });
      }
      return page;
    },
    // The downloads begun so far.
    downloadCount: () => downloads.length,
    // Waits for the download with that index and gives its name and bytes.
    async download(index, timeoutMs = 10000) {
      const started = Date.now();
      while (downloads.length <= index) {
        if (Date.now() - started > timeoutMs) throw new Error(`download ${index} never began`);
        await sleep(20);
      }
      return launched.saved(downloads[index], timeoutMs);
    },
    async close() {
      await browser.close();
      await rm(profile, { recursive: true, force: true });
      await rm(downloadFolder, { recursive: true, force: true });
    },
  };
}

// What the open dialog shows: title, message, fields (label, kind, value,
// options), buttons, where the focus is and the text field's selection.
function readOpenDialog() {
  const dialog = document.querySelector("dialog[open]");
  const heading = document.getElementById(dialog.getAttribute("aria-labelledby"));
  const labelOf = (control) => (control.labels && control.labels[0] ? control.labels[0].textContent : null);
  const focused = document.activeElement;
  return {
    id: heading.id,
    title: heading.textContent,
    modal: dialog.matches(":modal"),
    message: dialog.querySelector(".message")?.textContent ?? null,
    // What a screen reader gives as the dialog's description.
    description: dialog.hasAttribute("aria-describedby")
      ? document.getElementById(dialog.getAttribute("aria-describedby")).textContent : null,
    fields: [...dialog.querySelectorAll("input, select")].map((control) => ({
      label: labelOf(control),
      kind: control.tagName === "SELECT" ? "select" : control.type,
      value: control.type === "file" ? null : control.value,
      // Only where they apply: a key set to undefined would not reach the
      // tests the same way from every browser.
      ...(control.type === "file" ? { accept: control.accept } : {}),
      ...(control.tagName === "SELECT" ? { options: [...control.options].map((o) => o.textContent) } : {}),
    })),
    buttons: [...dialog.querySelectorAll("button")].map((b) => b.textContent),
    focus: focused.tagName === "BUTTON" ? `button ${focused.textContent}` : `field ${labelOf(focused)}`,
    selection: focused.type === "text" ? [focused.selectionStart, focused.selectionEnd] : null,
  };
}

// How the open dialog (or, with none open, the page's main part) fits the
// page's width: `faults` lists each element that reaches past the
// viewport's or its dialog's sides, each text wider than its box (cut), and
// a page that scrolls sideways; `controls` gives the height of each
// control shown (buttons, fields, lists, the saved files' and the page's
// navigation links).
function readLayout() {
  const faults = [];
  const width = document.documentElement.clientWidth;
  const describe = (el) => `${el.tagName.toLowerCase()} "${(el.textContent || el.value || "").trim().slice(0, 24)}"`;
  if (document.documentElement.scrollWidth > width) {
    faults.push(`the page scrolls sideways: ${document.documentElement.scrollWidth} > ${width}`);
  }
  const dialog = document.querySelector("dialog[open]");
  const scope = dialog || document.querySelector("main");
  const box = dialog ? dialog.getBoundingClientRect() : { left: 0, right: width };
  if (box.left < 0 || box.right > width) faults.push(`the dialog spans ${box.left}..${box.right} of 0..${width}`);
  const shown = [...scope.querySelectorAll("*")].filter((el) => el.getClientRects().length > 0);
  for (const el of shown) {
    const r = el.getBoundingClientRect();
    if (r.left < box.left - 0.5 || r.right > box.right + 0.5) {
      faults.push(`${describe(el)} spans ${r.left}..${r.right} of ${box.left}..${box.right}`);
    }
    // Inline boxes have no client width; a block's text wider than it is
    // cut. A field is left out: a text field's value scrolls within it, and
    // the file chooser lays out and shortens its own text.
    if (el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && el.tagName !== "INPUT") {
      faults.push(`${describe(el)} is cut: ${el.scrollWidth} > ${el.clientWidth}`);
    }
  }
  const controls = shown.filter((el) => el.matches("button, input, select, #saved-files a, nav a"))
    .map((el) => ({ control: describe(el), height: el.getBoundingClientRect().height }));
  return { faults, controls };
}

// One page of a program, read dialog by dialog.
export class PageRun {
  constructor(page) {
    this.page = page;
    this.lastId = null;
  }

  // `browser`: what startBrowser gave; `viewport`: as its newPage takes.
  static async open(browser, url, viewport) {
    const page = await browser.newPage(viewport);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const run = new PageRun(page);
    run.errors = errors;
    await page.goto(url);
    return run;
  }

  // Asks the page `condition(arg)` until it holds, one evaluation at a time
  // from here: no poller is left in the page (Firefox runs no animation
  // frames for a page without the focus), and a wait in vain says what the
  // page showed.
  async until(condition, arg, timeoutMs = 15000) {
    const started = Date.now();
    while (!(await this.page.evaluate(condition, arg))) {
      if (Date.now() - started > timeoutMs) {
        const state = await this.page.evaluate(() => ({
          run: document.body.dataset.run,
          focus: document.hasFocus(),
          active: document.activeElement.outerHTML.slice(0, 80),
          dialogs: [...document.querySelectorAll("dialog[open]")].map((d) => d.getAttribute("aria-labelledby")),
        }));
        throw new Error(`waited ${timeoutMs} ms in vain; page: ${JSON.stringify(state)}`);
      }
      await sleep(20);
    }
  }

  // Waits for the next dialog (a new one, not the one last read) and reads it.
  async nextDialog() {
    await this.until((lastId) => {
      const dialog = document.querySelector("dialog[open]");
      return dialog !== null && dialog.getAttribute("aria-labelledby") !== lastId;
    }, this.lastId);
    const state = await this.page.evaluate(readOpenDialog);
    this.lastId = state.id;
    return state;
  }

  // How what is shown fits the page (readLayout).
  layout() {
    return this.page.evaluate(readLayout);
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  async click(label) {
    const buttons = await this.page.$$("dialog[open] button");
    for (const button of buttons) {
      if ((await button.evaluate((b) => b.textContent)) === label) return button.click();
    }
    throw new Error(`no button ${label}`);
  }

  async pick(file) {
    const chooser = await this.page.$("dialog[open] input[type=file]");
    await chooser.uploadFile(file);
  }

  // Replaces the focused text field's text by typing.
  async typeOver(text) {
    await this.page.evaluate(() => document.activeElement.select());
    await this.page.keyboard.type(text);
  }

  // Waits until the page says that the run has ended; gives the page's
  // status, what it says of the files saved and the names of their links.
  async ended() {
    await this.until(() => document.body.dataset.run === "ended");
    return this.page.evaluate(() => ({
      status: document.getElementById("run-status").textContent,
      savedHeading: document.getElementById("saved-heading").textContent,
      saved: [...document.querySelectorAll("#saved-files a")].map((link) => [link.download, link.textContent]),
      newRun: !document.getElementById("new-run").hidden ? document.getElementById("new-run").textContent : null,
      openDialogs: document.querySelectorAll("dialog[open]").length,
    }));
  }
}

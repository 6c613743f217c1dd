// Drives the built pages in the system's Chromium, headless, through
// puppeteer-core: a static server for the site folder, a fresh browser
// profile, downloads caught through the DevTools protocol, and a reader for
// the dialog that is open.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

export const kChromium = process.env.BMPCONV_CHROMIUM || "/usr/bin/chromium";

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

export async function startBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), "bmpconv-chromium-"));
  const downloadFolder = await mkdtemp(path.join(tmpdir(), "bmpconv-downloads-"));
  const args = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");  // Chromium refuses to start its sandbox as root
  }
  const browser = await puppeteer.launch({ executablePath: kChromium, ignoreDefaultArgs: true, args, pipe: true });
  const session = await browser.target().createCDPSession();
  // Every download is saved under its id; the name the page gave is kept.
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
    // The downloads begun so far.
    downloadCount: () => downloads.length,
    // Waits for the download with that index and gives its name and bytes.
    async download(index, timeoutMs = 10000) {
      const started = Date.now();
      while (downloads.length <= index) {
        if (Date.now() - started > timeoutMs) throw new Error(`download ${index} never began`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      const download = downloads[index];
      const state = await download.done;
      if (state !== "completed") throw new Error(`download ${download.name} ${state}`);
      return { name: download.name, bytes: await readFile(path.join(downloadFolder, download.guid)) };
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
    fields: [...dialog.querySelectorAll("input, select")].map((control) => ({
      label: labelOf(control),
      kind: control.tagName === "SELECT" ? "select" : control.type,
      value: control.type === "file" ? null : control.value,
      accept: control.type === "file" ? control.accept : undefined,
      options: control.tagName === "SELECT" ? [...control.options].map((o) => o.textContent) : undefined,
    })),
    buttons: [...dialog.querySelectorAll("button")].map((b) => b.textContent),
    focus: focused.tagName === "BUTTON" ? `button ${focused.textContent}` : `field ${labelOf(focused)}`,
    selection: focused.type === "text" ? [focused.selectionStart, focused.selectionEnd] : null,
  };
}

// One page of a program, read dialog by dialog.
export class PageRun {
  constructor(page) {
    this.page = page;
    this.lastId = null;
  }

  static async open(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const run = new PageRun(page);
    run.errors = errors;
    await page.goto(url);
    return run;
  }

  // Waits for the next dialog (a new one, not the one last read) and reads it.
  async nextDialog() {
    await this.page.waitForFunction((lastId) => {
      const dialog = document.querySelector("dialog[open]");
      return dialog && dialog.getAttribute("aria-labelledby") !== lastId;
    }, { timeout: 15000 }, this.lastId);
    const state = await this.page.evaluate(readOpenDialog);
    this.lastId = state.id;
    return state;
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

  // Waits until the page says that the run has ended; gives the page's status.
  async ended() {
    await this.page.waitForFunction(() => document.body.dataset.run === "ended", { timeout: 15000 });
    return this.page.evaluate(() => ({
      status: document.getElementById("run-status").textContent,
      newRun: !document.getElementById("new-run").hidden ? document.getElementById("new-run").textContent : null,
      openDialogs: document.querySelectorAll("dialog[open]").length,
    }));
  }
}

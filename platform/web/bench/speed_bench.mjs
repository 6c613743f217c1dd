// Times a planeconv conversion in a headless browser (BMPCONV_BROWSER:
// chromium, the default, or firefox): from the Open button with the file
// picked to the plane-count question, plus from the answer to the data
// file's save dialog, in the page's own clock. Not a test.
// Usage: node speed_bench.mjs SITE_FOLDER BITMAP [RUNS]
import { PageRun, startBrowser, startServer } from "../tests/browser.mjs";

const [site, bitmap, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const server = await startServer(site);
const browser = await startBrowser(process.env.BMPCONV_BROWSER || "chromium");
try {
  for (let i = 0; i < runs; i++) {
    const run = await PageRun.open(browser, "about:blank");
    // When each dialog is put into the page, by title.
    await run.page.evaluateOnNewDocument(() => {
      window.dialogTimes = [];
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            if (node.tagName === "DIALOG") window.dialogTimes.push([node.querySelector("h2").textContent, performance.now()]);
          }
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await run.page.goto(`${server.origin}/planeconv.html`);
    await run.nextDialog();
    await run.press("Enter");
    await run.nextDialog();
    await run.pick(bitmap);
    const pressButton = (label) => run.page.evaluate((text) => {
      const button = [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === text);
      const at = performance.now();
      button.click();
      return at;
    }, label);
    const opened = await pressButton("Open");
    await run.nextDialog();
    const answered = await pressButton("Ok");
    const save = await run.nextDialog();
    if (save.title !== "Save Bitplane Data As..") throw new Error(`unexpected dialog ${save.title}`);
    const times = Object.fromEntries(await run.page.evaluate(() => window.dialogTimes));
    const ms = (times["BMP to raw planar conversion"] - opened) + (times["Save Bitplane Data As.."] - answered);
    console.log(ms.toFixed(1), process.env.BMPCONV_BENCH_DETAIL ? [times["BMP to raw planar conversion"] - opened, times["Save Bitplane Data As.."] - answered].map((t) => t.toFixed(1)).join(" ") : "");
    await run.page.close();
  }
} finally {
  await browser.close();
  server.stop();
}

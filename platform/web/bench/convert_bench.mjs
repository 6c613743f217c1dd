// Times convert.html in a headless browser (BMPCONV_BROWSER: chromium, the
// default, or firefox), in the page's own clock. Not a test.
//   pick BITMAP: from the picked file's arrival in the page (the input's
//     change event) to its outputs' download links, and to its preview shown;
//   changes SMALL: from a change of the bitplanes option to the preview
//     shown again, for each change in turn.
// Prints one line per measurement: "pick OUTPUTS_MS PREVIEW_MS" or
// "change MS". Usage: node convert_bench.mjs SITE BITMAP SMALL [RUNS]
import { startBrowser, startServer } from "../tests/browser.mjs";

const [site, bitmap, small, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const server = await startServer(site);
const browser = await startBrowser(process.env.BMPCONV_BROWSER || "chromium");

async function openWith(file) {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/convert.html`);
  await page.waitForFunction(() => document.body.dataset.conversion === "ready", { timeout: 30000 });
  const input = await page.$('input[data-option="files"]');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.body.dataset.conversion === "ready" && document.body.dataset.updateMs &&
                             document.querySelector("#pictures .preview img"), { timeout: 120000 });
  return page;
}

try {
  for (let i = 0; i < runs; i++) {
    const page = await openWith(bitmap);
    const { outputsMs, updateMs } = await page.evaluate(() => ({ ...document.body.dataset }));
    console.log(`pick ${outputsMs} ${updateMs}`);
    await page.close();
  }
  const page = await openWith(small);
  for (let i = 0; i < runs; i++) {
    for (const depth of ["3", "5", "8"]) {
      await page.evaluate((depth) => {
        const control = document.querySelector('[data-option="depth"]');
        control.value = depth;
        control.dispatchEvent(new Event("change"));
      }, depth);
      await page.waitForFunction((depth) => document.body.dataset.conversion === "ready" &&
                                 JSON.parse(document.body.dataset.words).join(" ") ===
                                   (depth === "8" ? "planes" : `planes --depth ${depth}`), { timeout: 30000 }, depth);
      console.log(`change ${await page.evaluate(() => document.body.dataset.updateMs)}`);
    }
  }
  await page.close();
} finally {
  await browser.close();
  server.stop();
}

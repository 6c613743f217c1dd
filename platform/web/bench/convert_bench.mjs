// Times convert.html in a headless browser (BMPCONV_BROWSER: chromium, the
// default, or firefox), in the page's own clock. Not a test.
//   pick BITMAP: from the picked file's arrival in the page (the input's
//     change event) to its outputs' download links, and to its preview shown;
//   changes SMALL: from a change of the palette option to the preview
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
    for (const palette of ["24", "32", "12"]) {
      await page.evaluate((palette) => {
        const control = document.querySelector('[data-option="palette"]');
        control.value = palette;
        control.dispatchEvent(new Event("change"));
      }, palette);
      await page.waitForFunction((palette) => document.body.dataset.conversion === "ready" &&
                                 JSON.parse(document.body.dataset.words).join(" ") ===
                                   (palette === "12" ? "planes" : `planes --palette=${palette}`), { timeout: 30000 },
                                 palette);
      console.log(`change ${await page.evaluate(() => document.body.dataset.updateMs)}`);
    }
  }
  await page.close();
} finally {
  await browser.close();
  server.stop();
}

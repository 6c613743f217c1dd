// convert.html: bmpconv's conversions in the page. The controls are built
// from one table of bmpconv's options (kOptions); every change converts
// each picture again through the module (bmpconv.js, whose convert() takes
// bmpconv's own command-line words) and shows its outputs or its fault,
// then its preview; the zip of all outputs is made on demand. Node tests load the same file
// and use what it exports.
"use strict";

(function (root) {
  // The conversions: bmpconv's subcommands.
  const kKinds = [
    { name: "planes", label: "Bitplanes (planes)" },
    { name: "tiles", label: "Tiles (tiles)" },
    { name: "sprites", label: "Hardware sprites (sprites)" },
    { name: "chunky", label: "Chunky pixels (chunky)" },
  ];
  const kAllKinds = kKinds.map((kind) => kind.name);

  const numbered = (...values) => values.map((value) => [String(value), String(value)]);

  // One row per bmpconv option that the page offers: its long name (the
  // control's data-option), its label, the kind of control ("select",
  // "check", "number", "text" or "file": a file the option names, put into
  // the module's file system under its own name), its values (select:
  // [value, label]), the
  // value that stands for bmpconv's own default (given as no word at all),
  // the subcommands that take it, and, where a subcommand takes other
  // values or has another default, what differs for it (byKind). An option
  // added to bmpconv is one row here, or one entry of kLeftOut.
  const kOptions = [
    { name: "depth", label: "Bits a pixel (bitplanes)", control: "select",
      values: [["", "The fewest that hold the highest index"], ...numbered(1, 2, 3, 4, 5, 6, 7, 8)], default: "",
      kinds: ["planes", "chunky"], byKind: { chunky: { values: numbered(8, 4, 2), default: "8" } } },
    { name: "low-bits", label: "Keep the low bits of an index too deep for them", control: "check", default: false,
      kinds: ["planes", "sprites", "chunky"] },
    { name: "interleaved", label: "Each row of every plane in turn (interleaved)", control: "check",
      default: false, kinds: ["planes"] },
    { name: "mask", label: "Mask", control: "select",
      values: [["", "None"], ["normal", "1 where the index is not 0"], ["inverted", "1 where the index is 0"]],
      default: "", kinds: ["planes"] },
    { name: "size", label: "Tile side", control: "select", values: [["16", "16 x 16"], ["8", "8 x 8"]],
      default: "16", kinds: ["tiles"] },
    { name: "map", label: "A tile map, each distinct tile stored once", control: "check", default: false,
      kinds: ["tiles"] },
    { name: "flips", label: "With the map: a mirrored tile stored once too", control: "check", default: false,
      kinds: ["tiles"] },
    { name: "width", label: "Sprite width", control: "select", values: numbered(16, 32, 64), default: "16",
      kinds: ["sprites"] },
    { name: "attached", label: "Attached: two sprites a strip, 16 colours", control: "check", default: false,
      kinds: ["sprites"] },
    { name: "control-words", label: "Control and end words around each sprite", control: "check", default: false,
      kinds: ["sprites"] },
    { name: "at", label: "Control words placing the sprites at X,Y", control: "text", default: "", placeholder: "X,Y",
      kinds: ["sprites"] },
    { name: "transparent", label: "Key colour: its pixels take index 0, as transparent ones do", control: "text",
      default: "", placeholder: "RRGGBB", kinds: kAllKinds },
    { name: "remap", label: "Every picture in the palette of this file (.gpl, .pal or a picture)", control: "file",
      default: "", kinds: kAllKinds },
    { name: "palette", label: "Palette", control: "select",
      values: [["12", "12-bit (2 bytes a colour)"], ["24", "24-bit (3 bytes a colour)"], ["32", "32-bit"],
               ["loadrgb32", "LoadRGB32 table"], ["copper", "Copper list"], ["copper-aga", "Copper list (AGA)"]],
      default: "12", kinds: kAllKinds },
    { name: "colors", label: "Palette entries written, 1 to 256", control: "number", default: "",
      placeholder: "256 (copper: 32)", kinds: kAllKinds },
    { name: "round", label: "12-bit forms: the nearest 4-bit value", control: "check", default: false,
      kinds: kAllKinds },
    { name: "as", label: "Write every output as", control: "select",
      values: [["", "Binary"], ["asm", "Assembler source"], ["c", "C source"]], default: "", kinds: kAllKinds },
    { name: "preview", label: "Save the preview as a PNG file too", control: "check", default: false,
      kinds: kAllKinds },
  ];

  // The row as it applies to `kind`: its values and default for it.
  const optionFor = (option, kind) => ({ ...option, ...(option.byKind?.[kind] ?? {}) });

  // The name of the zip of all outputs.
  const kZipName = "bmpconv_outputs.zip";

  // bmpconv's preview files: the picture decoded back from the outputs.
  const isPreview = (output) => output.name.endsWith("_preview.png");

  // What bmpconv has that the page does not offer, and why.
  const kLeftOut = {
    commands: {
      info: "it describes pictures and makes no outputs",
    },
    options: {
      help: "the page is its own help",
      output: "each output is a download",
      jobs: "the page converts one picture at a time",
      name: "each picture's outputs are named after the picture",
    },
  };

  const optionsOf = (kind) => kOptions.filter((option) => option.kinds.includes(kind))
    .map((option) => optionFor(option, kind));

  // bmpconv's command line up to the FILE for `kind` and the controls'
  // `values` (by option name): the subcommand, then each option of the
  // kind whose value is not its default, in the table's order, as
  // --NAME or --NAME=VALUE. An empty text or number is no value.
  function wordsFor(kind, values) {
    const words = [kind];
    for (const option of optionsOf(kind)) {
      const value = values[option.name] ?? option.default;
      if (value === option.default || value === "") continue;
      if (option.control === "check") {
        if (value) words.push(`--${option.name}`);
      } else {
        words.push(`--${option.name}=${value}`);
      }
    }
    return words;
  }

  // The largest whole-number scale at which a picture `width` pixels wide
  // fits `room` pixels; at least 1.
  function wholeScale(width, room) {
    return Math.max(1, Math.floor(room / Math.max(1, width)));
  }

  // Outputs of several pictures that would have the same name: for each
  // picture index after the first of a clash, the output name it shares.
  function clashingOutputs(outputLists) {
    const seen = new Set();
    const clashes = new Map();
    outputLists.forEach((outputs, index) => {
      const shared = outputs.find((output) => seen.has(output.name));
      if (shared) {
        clashes.set(index, shared.name);
        return;
      }
      for (const output of outputs) seen.add(output.name);
    });
    return clashes;
  }

  // The zip of all outputs, as fflate's zipSync takes them: name -> bytes.
  // `outputLists`: each picture's outputs, { name, blob }.
  async function zipEntries(outputLists) {
    const entries = {};
    for (const outputs of outputLists) {
      for (const output of outputs) entries[output.name] = new Uint8Array(await output.blob.arrayBuffer());
    }
    return entries;
  }

  // A conversion's outputs as the page keeps them: the module's bytes are
  // a view of its memory until its next call, copied here into Blobs.
  function keptOutputs(result) {
    return (result.outputs || []).map(({ name, bytes }) => ({
      name,
      size: bytes.length,
      blob: new Blob([bytes], { type: name.endsWith(".png") ? "image/png" : "application/octet-stream" }),
    }));
  }

  // What the page says when the module could not be loaded; for a page
  // opened from disk, which some browsers refuse to load WebAssembly from,
  // the command that serves the folder.
  function loadFailureText(pageUrl, reason) {
    if (new URL(pageUrl).protocol === "file:") {
      return "This browser does not run the converter from a page opened from disk. Serve this page's " +
             "folder instead: in that folder, run python3 -m http.server --bind 127.0.0.1 and open " +
             "http://127.0.0.1:8000/convert.html";
    }
    return `The converter could not be loaded (${reason}). Reload the page to try again.`;
  }

  function startInPage(window) {
    const document = window.document;
    const byId = (id) => document.getElementById(id);
    const element = (tag, properties = {}) => Object.assign(document.createElement(tag), properties);
    const pictures = [];  // { file, bytes (a Uint8Array once read), card, urls, outputs }
    let converter = null;
    let zipUrl = null;

    // The controls, from the tables.
    const kindSelect = byId("option-kind");
    for (const kind of kKinds) kindSelect.append(element("option", { value: kind.name, textContent: kind.label }));
    const controls = new Map();
    for (const option of kOptions) {
      const id = `option-${option.name}`;
      const field = element("div", { className: option.control === "check" ? "field check" : "field" });
      let control;
      if (option.control === "select") {
        control = element("select");
      } else if (option.control === "check") {
        control = element("input", { type: "checkbox", checked: option.default });
      } else if (option.control === "file") {
        control = element("input", { type: "file" });
      } else {
        control = element("input", { type: option.control, value: option.default,
                                      placeholder: option.placeholder ?? "" });
      }
      Object.assign(control, { id });
      control.dataset.option = option.name;
      const label = element("label", { htmlFor: id });
      if (option.control === "check") field.append(control, label);
      else field.append(label, control);
      byId("options").append(field);
      controls.set(option.name, { option, field, control, label, shownFor: null });
    }

    // A file control's value is the name its file has in the module's file
    // system, once it is there.
    const valueOf = ({ option, control }) => {
      if (option.control === "check") return control.checked;
      if (option.control === "file") return control.dataset.file ?? "";
      return control.value;
    };
    const currentWords = () => {
      const values = {};
      for (const [name, entry] of controls) values[name] = valueOf(entry);
      return wordsFor(kindSelect.value, values);
    };
    // Only the options of the chosen conversion are shown, with its label,
    // values and default; a value the conversion also takes is kept.
    const showKindOptions = () => {
      const kind = kindSelect.value;
      for (const entry of controls.values()) {
        const { field, control, label } = entry;
        const applies = entry.option.kinds.includes(kind);
        field.hidden = !applies;
        control.disabled = !applies;
        if (!applies) continue;
        const option = optionFor(entry.option, kind);
        label.textContent = option.label;
        if (option.control === "select" && entry.shownFor !== JSON.stringify(option.values)) {
          const kept = control.value;
          control.replaceChildren(...option.values.map(([value, text]) => element("option", { value, textContent: text })));
          control.value = option.values.some(([value]) => value === kept) && entry.shownFor !== null ? kept : option.default;
          entry.shownFor = JSON.stringify(option.values);
        }
      }
    };

    const forget = (picture) => {
      for (const url of picture.urls) URL.revokeObjectURL(url);
      picture.urls = [];
    };
    const blobUrl = (picture, blob) => {
      const url = URL.createObjectURL(blob);
      picture.urls.push(url);
      return url;
    };

    // One picture's card: its name, its preview or fault, its downloads.
    const makeCard = (picture) => {
      const card = element("li", { className: "picture" });
      const heading = element("h3", { textContent: picture.file.name });
      const remove = element("button", { type: "button", textContent: "Remove", className: "remove" });
      remove.addEventListener("click", () => {
        forget(picture);
        card.remove();
        pictures.splice(pictures.indexOf(picture), 1);
        update();
      });
      const head = element("div", { className: "picture-head" });
      head.append(heading, remove);
      const fault = element("p", { className: "fault", hidden: true });
      fault.setAttribute("role", "alert");
      const preview = element("div", { className: "preview" });
      const downloads = element("ul", { className: "downloads" });
      card.append(head, fault, preview, downloads);
      byId("pictures").append(card);
      Object.assign(picture, { card, fault, preview, downloads });
    };

    // Shows what converting the picture gave: a link for each output, or
    // the fault.
    const showOutputs = (picture, result, clash) => {
      forget(picture);
      picture.preview.replaceChildren();
      picture.downloads.replaceChildren();
      const faultText = result.fault ?? result.usage ?? (clash ? `its output ${clash} has the name of another ` +
        "picture's output: rename one of the two pictures" : null);
      picture.fault.hidden = faultText === null;
      picture.fault.textContent = faultText ?? "";
      picture.card.dataset.state = faultText === null ? "converted" : "fault";
      picture.outputs = faultText === null ? result.outputs : [];
      for (const output of picture.outputs) {
        const link = element("a", { href: blobUrl(picture, output.blob), download: output.name,
                                    textContent: output.name });
        const item = element("li");
        item.append(link, ` (${output.size} bytes)`);
        picture.downloads.append(item);
      }
    };

    // Shows the preview PNGs (bmpconv's --preview files), each at the
    // largest whole scale that fits the card.
    const showPreviews = async (picture, previews) => {
      for (const output of previews) {
        const image = element("img", { alt: `${picture.file.name} as ${output.name} shows it` });
        image.src = blobUrl(picture, output.blob);
        picture.preview.append(image);
        await image.decode().catch(() => {});
        const room = picture.preview.clientWidth || image.naturalWidth;
        const scale = wholeScale(image.naturalWidth, room);
        image.style.width = `${image.naturalWidth * scale}px`;
        image.dataset.scale = String(scale);
      }
    };

    // The zip of all outputs is made when it is asked for (compressing a
    // large picture's outputs takes longer than converting it) and handed
    // to the browser through a link of its name.
    const showZipButton = () => {
      byId("all-outputs").hidden = !pictures.some((picture) => picture.outputs.length > 0);
    };
    byId("zip-button").addEventListener("click", async () => {
      const entries = await zipEntries(pictures.map((picture) => picture.outputs));
      if (Object.keys(entries).length === 0) return;
      if (zipUrl) URL.revokeObjectURL(zipUrl);
      zipUrl = URL.createObjectURL(new Blob([root.fflate.zipSync(entries)], { type: "application/zip" }));
      const link = element("a", { href: zipUrl, download: kZipName, hidden: true });
      document.body.append(link);
      link.click();
      link.remove();
    });

    // Converts every picture with the controls' words: first the outputs
    // (their links), then the previews, which take another
    // conversion with --preview when the words do not ask for the preview
    // file (a large picture's PNG takes longer than the outputs). Says how
    // long each took from the change.
    let pending = null;
    const update = () => {
      const started = window.performance.now();
      pending = (pending || Promise.resolve()).then(async () => {
        if (!converter) return;
        document.body.dataset.conversion = "busy";
        const words = currentWords();
        // The pictures of this update: one added or removed meanwhile has
        // an update of its own after this one.
        const batch = pictures.slice();
        const usage = byId("usage");
        usage.hidden = true;
        for (const picture of batch) {
          if (!picture.bytes) {
            try {
              picture.bytes = new Uint8Array(await picture.file.arrayBuffer());
            } catch (error) {
              picture.result = { fault: `the browser could not read the file (${error.message})` };
              continue;
            }
          }
          const result = converter.convert(words, picture.file.name, picture.bytes);
          picture.result = { ...result, outputs: result.outputs && keptOutputs(result) };
          if (picture.result.usage !== undefined) {
            usage.hidden = false;
            usage.textContent = `bmpconv: ${picture.result.usage}`;
          }
        }
        const clashes = clashingOutputs(batch.map((picture) => picture.result.outputs || []));
        batch.forEach((picture, index) => showOutputs(picture, picture.result, clashes.get(index)));
        showZipButton();
        const outputsTook = window.performance.now() - started;
        document.body.dataset.outputsMs = outputsTook.toFixed(1);

        for (const picture of batch) {
          if (!picture.result.outputs) continue;
          let previews = picture.result.outputs.filter(isPreview);
          if (previews.length === 0 && !words.includes("--preview")) {
            const shown = converter.convert([...words, "--preview"], picture.file.name, picture.bytes);
            previews = keptOutputs(shown).filter(isPreview);
          }
          await showPreviews(picture, previews);
        }
        const took = window.performance.now() - started;
        document.body.dataset.updateMs = took.toFixed(1);
        document.body.dataset.words = JSON.stringify(words);
        document.body.dataset.conversion = "ready";
        byId("load-status").textContent = batch.length === 0
          ? "Ready: pick or drop pictures."
          : `Converted ${batch.length === 1 ? "1 picture" : `${batch.length} pictures`}: outputs in ` +
            `${Math.round(outputsTook)} ms, previews in ${Math.round(took)} ms.`;
      }).catch((error) => {
        // The next change starts afresh.
        document.body.dataset.conversion = "failed";
        byId("load-status").textContent = `The conversion stopped with an internal error (${error.message}).`;
      });
      return pending;
    };

    const add = (files) => {
      for (const file of files) {
        const picture = { file, bytes: null, urls: [], outputs: [] };
        pictures.push(picture);
        makeCard(picture);
      }
      update();
    };

    kindSelect.addEventListener("change", () => { showKindOptions(); update(); });
    for (const { option, control } of controls.values()) {
      if (option.control === "file") {
        control.addEventListener("change", async () => {
          const file = control.files[0];
          delete control.dataset.file;
          if (file && converter) {
            converter.FS.writeFile(file.name, new Uint8Array(await file.arrayBuffer()));
            control.dataset.file = file.name;
          }
          update();
        });
        continue;
      }
      control.addEventListener(option.control === "select" || option.control === "check" ? "change" : "input", update);
    }
    const input = byId("pictures-input");
    input.addEventListener("change", () => {
      add([...input.files]);
      input.value = "";
    });
    const zone = byId("drop-zone");
    zone.addEventListener("dragover", (event) => {
      event.preventDefault();
      zone.classList.add("dropping");
    });
    zone.addEventListener("dragleave", () => zone.classList.remove("dropping"));
    zone.addEventListener("drop", (event) => {
      event.preventDefault();
      zone.classList.remove("dropping");
      add([...event.dataTransfer.files]);
    });
    showKindOptions();

    document.body.dataset.conversion = "loading";
    root.createConverter({
      locateFile: (name) => new URL(name, window.location.href).href,
    }).then((module) => {
      converter = module;
      update();
    }, (error) => {
      document.body.dataset.conversion = "not-loaded";
      byId("load-status").textContent = loadFailureText(window.location.href, error && error.message);
    });
  }

  if (typeof module !== "undefined" && module.exports) {
    module.exports = { kKinds, kOptions, kLeftOut, kZipName, optionFor, wordsFor, wholeScale, clashingOutputs, zipEntries, loadFailureText };
  } else {
    startInPage(root);
  }
})(typeof window !== "undefined" ? window : globalThis);

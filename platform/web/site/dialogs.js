// The page side of the web platform layer: the four modal dialogs as HTML
// <dialog> elements, the picked source file, the downloads, the loading of
// the program's WebAssembly and the page shown at the end of a run. The
// program's module (planeconv.js, tileconv.js) calls it through the global
// bmpconvWeb; it must be loaded before the module. Node tests load the same
// file and use what it exports.
"use strict";

(function (root) {
  // The most characters a text field takes, as on every platform.
  const kLongestAnswer = 9999;

  // The message both programs end a whole run with.
  const kDoneText = "Done!\r";

  // What an accept gives to keep its dialog open, as a file dialog does
  // when no file is named.
  const kKeepOpen = Symbol("keep the dialog open");

  // A message's text as shown: the carriage return that ends most messages
  // shows as nothing.
  function messageBody(text) {
    return text.endsWith("\r") ? text.slice(0, -1) : text;
  }

  // A dialog pattern ("*.bmp", "*.bmp;*.dib", "*.*") as a file chooser's
  // accept list: the extensions it names, or "" (everything) when a part of
  // it matches every name.
  function acceptFor(pattern) {
    const parts = pattern.split(";").map((part) => part.trim()).filter((part) => part !== "");
    if (parts.length === 0 || parts.some((part) => part === "*" || part === "*.*")) {
      return "";
    }
    return parts.map((part) => (part.startsWith("*.") ? part.slice(1) : part)).join(",");
  }

  // The pattern selected when a file dialog opens; one beyond the list
  // selects the first.
  function openingPosition(filters, position) {
    return position >= 0 && position < filters.length ? position : 0;
  }

  // The first line of the page at the end of a run: "Done!" after a whole
  // run, or the title and text of the fault that ended it (the last message
  // shown; null when there was none).
  function endingText(lastMessage) {
    if (!lastMessage) {
      return "The run has ended.";
    }
    if (lastMessage.text === kDoneText) {
      return messageBody(kDoneText);
    }
    return `${lastMessage.title}: ${messageBody(lastMessage.text)}`;
  }

  // What the page says when the program's WebAssembly could not be loaded:
  // `text`, and for a page opened from disk, which some browsers refuse to
  // load it from, the `command` that serves the page's folder and the
  // `address` to open then (both null otherwise). `pageUrl` is the page's
  // address.
  function loadFailure(pageUrl, reason) {
    const url = new URL(pageUrl);
    if (url.protocol !== "file:") {
      return { text: `The program could not be loaded (${reason}). Reload the page to try again.`,
               command: null, address: null };
    }
    const page = url.pathname.slice(url.pathname.lastIndexOf("/") + 1);
    return {
      text: "This browser does not run the program from a page opened from disk. " +
            "Serve this page's folder instead: in that folder, run",
      command: "python3 -m http.server --bind 127.0.0.1",
      address: `http://127.0.0.1:8000/${page}`,
    };
  }

  // The layer's state and every call the module makes. `download(name,
  // blob)` hands a finished output to the user; `ended({ lastMessage,
  // saved })` tells the page that the run is over, with the last message
  // shown (its title and text) and the outputs saved (name and blob, in
  // order); `document` is absent under node.
  function makeWebLayer({ document, download, ended }) {
    let dialogCount = 0;
    let picked = null;  // the File chosen in the last open dialog
    const outputs = new Map();
    let nextOutput = 1;
    let lastMessage = null;
    const saved = [];

    const layer = {
      filters: [],  // the file-type list of the next file dialog
      answer: "",   // the last dialog's answer, until the module copies it
      source: null, // the open source file: its size and its read

      showMessage(title, text) {
        lastMessage = { title, text };
        return runDialog(title, (dialog, finish) => {
          const body = element("p", { className: "message", id: nextId("message"),
                                      textContent: messageBody(text) });
          dialog.setAttribute("aria-describedby", body.id);
          const ok = button("OK", () => finish());
          dialog.append(body, buttonRow(ok));
          return { accept: () => undefined, cancel: () => undefined, focus: () => ok.focus() };
        });
      },

      askOpenFile(title, proposedName, filters, position) {
        // A file chooser takes no proposed name; the run gives none here.
        // Open with no file chosen keeps the dialog open; only Cancel and
        // Escape give no file.
        return runDialog(title, (dialog, finish) => {
          const chooser = element("input", { type: "file", id: nextId("file") });
          const types = typeList(filters, position, (filter) => {
            chooser.accept = acceptFor(filter.pattern);
          });
          const accept = () => {
            if (chooser.files.length === 0) {
              return kKeepOpen;
            }
            picked = chooser.files[0];
            return picked.name;
          };
          dialog.append(field("File name", chooser), field("Files of type", types),
                        buttonRow(button("Open", () => finish(accept()), true), button("Cancel", () => finish(""))));
          return { accept, cancel: () => "", focus: () => chooser.focus() };
        });
      },

      askSaveFile(title, proposedName, filters, position) {
        return runDialog(title, (dialog, finish) => {
          const name = element("input", { type: "text", id: nextId("name"), value: proposedName,
                                          maxLength: kLongestAnswer, spellcheck: false });
          const types = typeList(filters, position, () => {});
          const accept = () => name.value;
          dialog.append(field("File name", name), field("Save as type", types),
                        buttonRow(button("Save", () => finish(accept()), true), button("Cancel", () => finish(""))));
          return { accept, cancel: () => "", focus: () => { name.focus(); name.select(); } };
        });
      },

      askText(title, prompt, defaultText) {
        return runDialog(title, (dialog, finish) => {
          const edit = element("input", { type: "text", id: nextId("answer"), value: defaultText,
                                          maxLength: kLongestAnswer, spellcheck: false });
          const accept = () => edit.value;
          const question = field(prompt, edit);
          // The prompt, the field's label, is the dialog's text.
          const label = question.querySelector("label");
          label.id = nextId("prompt");
          dialog.setAttribute("aria-describedby", label.id);
          dialog.append(question, buttonRow(button("Ok", () => finish(accept()), true)));
          return {
            accept,
            cancel: () => "",
            focus: () => {
              edit.focus();
              edit.setSelectionRange(edit.value.length, edit.value.length);
            },
          };
        });
      },

      // Opens the picked file when `name` is its name. False when no file
      // of that name was picked or the browser can no longer read it: the
      // read begins here, and its first piece waits for readSource.
      async openSource(name) {
        if (!picked || picked.name !== name) {
          return false;
        }
        const reader = picked.stream().getReader();
        try {
          const first = await reader.read();
          layer.source = { size: picked.size, reader, first };
          return true;
        } catch (error) {
          return false;
        }
      },

      // Reads the open source's first `size` bytes as the browser delivers
      // them, handing each piece to `store(piece, offset)` (the module
      // copies it into its memory, so the file takes no second buffer of
      // its full size). Gives how many bytes were stored, or -1 when the
      // read failed. The source is read once.
      async readSource(size, store) {
        const { reader, first } = layer.source;
        let next = first;
        let count = 0;
        try {
          while (count < size && !next.done) {
            const piece = next.value.subarray(0, size - count);
            store(piece, count);
            count += piece.length;
            if (count < size) {
              next = await reader.read();
            }
          }
        } catch (error) {
          return -1;
        }
        return count;
      },

      // Gives up the rest of the source's read, if any.
      closeSource() {
        if (layer.source) {
          layer.source.reader.cancel().catch(() => {});
          layer.source = null;
        }
      },

      createOutput(name) {
        const id = nextOutput++;
        outputs.set(id, { name, parts: [] });
        return id;
      },

      // Keeps a copy of `bytes` (a view of the module's memory, which the
      // run may reuse) as a part of the output.
      writeOutput(id, bytes) {
        const output = outputs.get(id);
        if (!output) {
          return false;
        }
        output.parts.push(new Blob([bytes]));
        return true;
      },

      // Hands the download over (keep) or drops it; either way it is closed.
      closeOutput(id, keep) {
        const output = outputs.get(id);
        outputs.delete(id);
        if (output && keep) {
          const blob = new Blob(output.parts, { type: "application/octet-stream" });
          saved.push({ name: output.name, blob });
          download(output.name, blob);
        }
      },

      runEnded() {
        layer.closeSource();
        picked = null;
        outputs.clear();
        ended({ lastMessage, saved: [...saved] });
      },
    };

    function nextId(what) {
      dialogCount += 1;
      return `bmpconv-${what}-${dialogCount}`;
    }

    function element(tag, properties) {
      return Object.assign(document.createElement(tag), properties);
    }

    function button(label, onClick, isDefault = false) {
      const made = element("button", { type: "button", textContent: label });
      if (isDefault) {
        made.classList.add("default");
      }
      made.addEventListener("click", onClick);
      return made;
    }

    function buttonRow(...buttons) {
      const row = element("div", { className: "buttons" });
      row.append(...buttons);
      return row;
    }

    function field(labelText, control) {
      const row = element("div", { className: "field" });
      row.append(element("label", { htmlFor: control.id, textContent: labelText }), control);
      return row;
    }

    // A <select> of the patterns' descriptions; `onPick` hears the filter
    // that is selected, at once and on every change.
    function typeList(filters, position, onPick) {
      const list = element("select", { id: nextId("types") });
      for (const filter of filters) {
        list.append(element("option", { textContent: filter.description }));
      }
      if (filters.length > 0) {
        list.selectedIndex = openingPosition(filters, position);
        onPick(filters[list.selectedIndex]);
        list.addEventListener("change", () => onPick(filters[list.selectedIndex]));
      }
      return list;
    }

    // Shows a modal dialog titled `title` and settles with its result.
    // `fill(dialog, finish)` adds the controls and says what Enter (accept)
    // and Escape (cancel) give and where the focus goes. Enter on a button
    // presses that button; anywhere else it presses the default button. A
    // result of kKeepOpen leaves the dialog open and puts the focus back
    // where it opened.
    function runDialog(title, fill) {
      return new Promise((resolve) => {
        const dialog = element("dialog", { className: "bmpconv-dialog" });
        const heading = element("h2", { id: nextId("title"), textContent: title });
        dialog.setAttribute("aria-labelledby", heading.id);
        dialog.append(heading);
        let done = false;
        let focus = () => {};
        const finish = (result) => {
          if (done) {
            return;
          }
          if (result === kKeepOpen) {
            focus();
            return;
          }
          done = true;
          dialog.close();
          dialog.remove();
          resolve(result);
        };
        const controls = fill(dialog, finish);
        const { accept, cancel } = controls;
        focus = controls.focus;
        dialog.addEventListener("keydown", (event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            finish(cancel());
          } else if (event.key === "Enter" && !event.isComposing && event.target.tagName !== "BUTTON") {
            event.preventDefault();
            finish(accept());
          }
        });
        dialog.addEventListener("cancel", (event) => {
          event.preventDefault();
          finish(cancel());
        });
        document.body.append(dialog);
        dialog.showModal();
        focus();
      });
    }

    return layer;
  }

  // The program's WebAssembly from `url`, instantiated with `imports`:
  // compiled while it downloads when the server says it is WebAssembly,
  // else from its bytes (a page opened from disk has no content type).
  async function loadWasm(url, imports) {
    const response = await fetch(url, { credentials: "same-origin" });
    if (!response.ok) {
      throw new Error(`HTTP status ${response.status}`);
    }
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
    if (type === "application/wasm") {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), imports);
  }

  // In a page: the layer for the module, the loading of its WebAssembly, a
  // download through a link, and the page's status line, end of run and
  // new-run button.
  function startInPage(window) {
    const document = window.document;
    const status = () => document.getElementById("run-status");
    const downloadLink = (name, blob) => Object.assign(document.createElement("a"), {
      // The object URL lives as long as the page does, so that the browser
      // may take its time to save it; a new run starts a fresh page.
      href: URL.createObjectURL(blob),
      download: name,
      textContent: name,
    });
    const download = (name, blob) => {
      const link = downloadLink(name, blob);
      link.hidden = true;
      document.body.append(link);
      link.click();
      link.remove();
    };
    // The end of the run: how it ended, and the files saved, each a link
    // that downloads it again.
    const ended = ({ lastMessage, saved }) => {
      document.body.dataset.run = "ended";
      status().textContent = endingText(lastMessage);
      const list = Object.assign(document.createElement("ul"), { id: "saved-files" });
      for (const { name, blob } of saved) {
        const item = document.createElement("li");
        item.append(downloadLink(name, blob));
        list.append(item);
      }
      const heading = Object.assign(document.createElement("p"), {
        id: "saved-heading",
        textContent: saved.length > 0 ? "Files saved (a name downloads the file again):" : "No file was saved.",
      });
      status().after(heading, ...(saved.length > 0 ? [list] : []));
      const again = document.getElementById("new-run");
      again.hidden = false;
      again.addEventListener("click", () => window.location.reload());
      again.focus();
    };
    const showLoadFailure = ({ text, command, address }) => {
      document.body.dataset.run = "not-loaded";
      status().textContent = text;
      if (command) {
        const shown = Object.assign(document.createElement("pre"), { id: "serve-command" });
        shown.append(Object.assign(document.createElement("code"), { textContent: command }));
        const then = Object.assign(document.createElement("p"), { id: "serve-address", textContent: "and open " });
        then.append(Object.assign(document.createElement("a"), { href: address, textContent: address }));
        status().after(shown, then);
      }
    };
    window.bmpconvWeb = makeWebLayer({ document, download, ended });
    window.Module = {
      // The module's own script is running when it asks for its
      // WebAssembly, which lies beside it under the same name.
      instantiateWasm(imports, receiveInstance) {
        const url = document.currentScript.src.replace(/\.js$/, ".wasm");
        loadWasm(url, imports).then(
          (result) => receiveInstance(result.instance, result.module),
          (error) => showLoadFailure(loadFailure(window.location.href,
                                                 `${url.slice(url.lastIndexOf("/") + 1)}: ${error.message}`)));
        return {};
      },
      onRuntimeInitialized() {
        document.body.dataset.run = "running";
        status().textContent = "Running: answer the dialogs.";
      },
      onAbort() {
        document.body.dataset.run = "failed";
        status().textContent = "The program stopped with an internal error. Reload the page to start again.";
      },
    };
  }

  if (typeof module !== "undefined" && module.exports) {
    module.exports = { messageBody, acceptFor, openingPosition, endingText, loadFailure, makeWebLayer };
  } else {
    startInPage(root);
  }
})(typeof window !== "undefined" ? window : globalThis);

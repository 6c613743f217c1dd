// convert.html's script under node: the command line it makes from its
// controls, the whole-number scale of a preview, and output names that two
// pictures would share.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { test } from "node:test";

const require = createRequire(import.meta.url);
const { kKinds, kOptions, optionFor, wordsFor, wholeScale, clashingOutputs } = require("../site/convert.js");

test("the controls at their defaults give the subcommand alone, so bmpconv applies its own defaults", () => {
  for (const { name } of kKinds) {
    const defaults = Object.fromEntries(kOptions.map((option) => [option.name, optionFor(option, name).default]));
    assert.deepEqual(wordsFor(name, defaults), [name]);
    assert.deepEqual(wordsFor(name, {}), [name]);
  }
});

test("each option of the chosen subcommand that differs from its default is one long option", () => {
  const cases = [
    ["planes", { depth: "4", interleaved: true, palette: "24" }, ["planes", "--depth=4", "--interleaved", "--palette=24"]],
    ["planes", { interleaved: false, preview: true, mask: "inverted" }, ["planes", "--mask=inverted", "--preview"]],
    // Another subcommand's options are left out.
    ["tiles", { depth: "4", size: "8", width: "32" }, ["tiles", "--size=8"]],
    // Each subcommand's own default: 8 is chunky's, and planes' is none.
    ["chunky", { depth: "8", "low-bits": true }, ["chunky", "--low-bits"]],
    ["planes", { depth: "8" }, ["planes", "--depth=8"]],
    // Empty text or numbers are no value.
    ["sprites", { at: "", colors: "", "control-words": true }, ["sprites", "--control-words"]],
    ["sprites", { at: "1,2", colors: "4" }, ["sprites", "--at=1,2", "--colors=4"]],
  ];
  for (const [kind, values, words] of cases) assert.deepEqual(wordsFor(kind, values), words, JSON.stringify(values));
});

test("every option row names subcommands that exist and, for each, a default among its values", () => {
  const kinds = new Set(kKinds.map((kind) => kind.name));
  for (const row of kOptions) {
    assert.ok(row.kinds.length > 0 && row.kinds.every((kind) => kinds.has(kind)), row.name);
    for (const kind of Object.keys(row.byKind ?? {})) assert.ok(row.kinds.includes(kind), `${row.name}: ${kind}`);
    for (const kind of row.kinds) {
      const option = optionFor(row, kind);
      if (option.control === "select") {
        assert.ok(option.values.some(([value]) => value === option.default), `${row.name} for ${kind}`);
      }
    }
  }
});

test("a preview is scaled by the largest whole number that fits, and never below 1", () => {
  for (const [width, room, scale] of [[320, 640, 2], [320, 959, 2], [320, 960, 3], [320, 300, 1], [4096, 600, 1], [8, 600, 75]]) {
    assert.equal(wholeScale(width, room), scale, `${width} in ${room}`);
  }
});

test("an output name that an earlier picture already has marks the later picture", () => {
  const outputs = (...names) => names.map((name) => ({ name }));
  const clashes = clashingOutputs([
    outputs("a_bitplanes.bin", "a_12bit_palette.bin"),
    outputs("b_bitplanes.bin", "b_12bit_palette.bin"),
    outputs("a_bitplanes.bin", "a_12bit_palette.bin"),
    [],
  ]);
  assert.deepEqual([...clashes], [[2, "a_bitplanes.bin"]]);
});

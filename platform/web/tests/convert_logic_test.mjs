// convert.html's script under node: the command line it makes from its
// controls, the whole-number scale of a preview, and output names that two
// pictures would share.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { test } from "node:test";

const require = createRequire(import.meta.url);
const { kKinds, kOptions, wordsFor, wholeScale, clashingOutputs } = require("../site/convert.js");

test("the controls at their defaults give the subcommand alone, so bmpconv applies its own defaults", () => {
  for (const { name } of kKinds) {
    const defaults = Object.fromEntries(kOptions.map((option) => [option.name, option.default]));
    assert.deepEqual(wordsFor(name, defaults), [name]);
    assert.deepEqual(wordsFor(name, {}), [name]);
  }
});

test("each option of the chosen subcommand that differs from its default is one long option", () => {
  const cases = [
    ["planes", { depth: "4", interleaved: true, palette: "24" }, ["planes", "--depth", "4", "--interleaved", "--palette", "24"]],
    ["planes", { interleaved: false, preview: true }, ["planes", "--preview"]],
    // Another subcommand's options are left out.
    ["tiles", { depth: "4", size: "8" }, ["tiles", "--size", "8"]],
    ["planes", { size: "8", depth: "1" }, ["planes", "--depth", "1"]],
  ];
  for (const [kind, values, words] of cases) assert.deepEqual(wordsFor(kind, values), words, JSON.stringify(values));
});

test("every option row names subcommands that exist and a default among its values", () => {
  const kinds = new Set(kKinds.map((kind) => kind.name));
  for (const option of kOptions) {
    assert.ok(option.kinds.length > 0 && option.kinds.every((kind) => kinds.has(kind)), option.name);
    if (option.control === "select") assert.ok(option.values.some(([value]) => value === option.default), option.name);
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

#!/usr/bin/env python3
"""bmpconv's man page and bash completion against its own --help.

Every command and option that `bmpconv --help` and `bmpconv COMMAND --help`
show must have an entry in the man page's OPTIONS section under that command,
and must be offered by the completion (after `bmpconv COMMAND -`), with the
values the help gives it; nothing may be documented or offered that the help
does not show. The completion is run by bash itself, through the function
that `complete -p bmpconv` names after sourcing the file.

Usage: options_documented.py BMPCONV MAN_PAGE COMPLETION
"""
import os
import re
import subprocess
import sys
import tempfile

TOP = "-"  # bmpconv with no command
# A whole-number range of more values than this is typed, not offered.
MOST_VALUES_LISTED = 16


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kwargs).stdout


def help_sections(text):
    """The help text's sections ("Options:", "Subcommands:", ...) as lists of lines."""
    sections, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Za-z ]*:$", line):
            current = sections.setdefault(line[:-1], [])
        elif current is not None and line.strip():
            current.append(line)
    return sections


class Option:
    """One option as --help shows it: its names and what its value is."""

    def __init__(self, names, kind, values=()):
        self.names, self.kind, self.values = names, kind, list(values)

    @staticmethod
    def from_help_line(line):
        # "  -d,--depth INT:INT in [1 - 8]   description", or the names and
        # type alone on the line when they are too wide for the column.
        head = re.split(r"\s{2,}", line.strip())[0]
        # What CLI11 adds that is no value: "Needs: --map", and an
        # optional value's default ("--mask{normal}").
        head = re.sub(r"\s+(Needs|Excludes):.*$", "", head)
        names, _, value_type = head.partition(" ")
        names = [re.sub(r"\{[^}]*\}$", "", name) for name in names.split(",")]
        if not value_type:
            return Option(names, "flag")
        member = re.search(r"\{([^}]*)\}", value_type)
        if member:
            return Option(names, "values", member.group(1).split(","))
        interval = re.search(r"\[(-?\d+) - (-?\d+)\]", value_type)
        if interval:
            low, high = int(interval.group(1)), int(interval.group(2))
            if high - low < MOST_VALUES_LISTED:
                return Option(names, "values", [str(v) for v in range(low, high + 1)])
        if re.match(r"\S*:DIR\b", value_type):
            return Option(names, "dir")
        if re.match(r"\S*:FILE\b", value_type):
            return Option(names, "file")
        return Option(names, "typed")


def options_in_help(bmpconv, *command):
    """The options of every section but the positionals and the commands
    (options can be shown in groups of their own)."""
    sections = help_sections(run(bmpconv, *command, "--help"))
    lines = [line for title, lines in sections.items() if title not in ("Positionals", "Subcommands")
             for line in lines]
    return [Option.from_help_line(line) for line in lines if re.match(r"^  -", line)]


def commands_in_help(bmpconv):
    return [line.split()[0] for line in help_sections(run(bmpconv, "--help")).get("Subcommands", [])]


def man_page_sections(page):
    """The rendered page's sections, by title, as lists of lines."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    text = run("man", "-l", page, env=env)
    sections, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]*$", line):
            current = sections.setdefault(line, [])
        elif current is not None:
            current.append(line)
    return sections


def man_page_options(sections, commands):
    """Option names by command, from the OPTIONS section's subsections:
    "bmpconv" (no command), "Every command", or a list of commands."""
    by_command, scope, problems = {c: set() for c in [TOP] + commands}, None, []
    for line in sections.get("OPTIONS", []):
        title = re.match(r"^ {3}(\S.*)$", line)
        entry = re.match(r"^ {7}(-\S.*)$", line)
        if title:
            name = title.group(1).strip()
            if name == "bmpconv":
                scope = [TOP]
            elif name == "Every command":
                scope = [TOP] + commands
            else:
                scope = [c.strip() for c in name.split(",")]
                problems += [f"man page: OPTIONS names a command bmpconv lacks: {c}"
                             for c in scope if c not in by_command]
                scope = [c for c in scope if c in by_command]
        elif entry and scope is not None:
            names = [word.rstrip(",") for word in entry.group(1).split() if word.startswith("-")]
            for command in scope:
                by_command[command].update(names)
    return by_command, problems


class Completion:
    """The completion as bash runs it, in a folder with one subfolder, one
    picture and one other file."""

    def __init__(self, script, folder):
        self.script, self.folder = os.path.abspath(script), folder
        self.registered = run("bash", "-c", 'source "$1" && complete -p bmpconv', "-", script).strip()
        match = re.search(r"-F (\S+)", self.registered)
        self.function = match.group(1) if match else None

    def offered(self, *words):
        program = ('source "$1" || exit 1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                   'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; "$0"; printf "%s\\n" "${COMPREPLY[@]}"')
        out = run("bash", "-c", program, self.function, self.script, *words, cwd=self.folder)
        return sorted(line for line in out.splitlines() if line)


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def expect(self, name, got, wanted):
        if got == wanted:
            self.passed += 1
            print(f"ok   {name}")
        else:
            self.failed += 1
            print(f"FAIL {name}")
            if isinstance(got, list) and isinstance(wanted, list):
                print(f"       missing, by --help: {sorted(set(wanted) - set(got))}\n"
                      f"       not in --help:      {sorted(set(got) - set(wanted))}")


def main():
    bmpconv, man_page, completion_script = sys.argv[1:4]
    checks = Checks()
    commands = commands_in_help(bmpconv)
    options = {TOP: options_in_help(bmpconv)}
    for command in commands:
        options[command] = options_in_help(bmpconv, command)
    checks.expect("--help shows the commands planes and tiles", set(commands) >= {"planes", "tiles"}, True)

    sections = man_page_sections(man_page)
    documented, problems = man_page_options(sections, commands)
    for problem in problems:
        checks.expect(problem, False, True)
    for command in [TOP] + commands:
        shown = sorted({n for option in options[command] for n in option.names})
        label = "bmpconv" if command == TOP else f"bmpconv {command}"
        checks.expect(f"man page: the options of {label} are those of its --help",
                      sorted(documented[command]), shown)
    synopsis = [line.strip() for line in sections.get("SYNOPSIS", [])]
    for command in commands:
        checks.expect(f"man page: the synopsis shows bmpconv {command}",
                      any(line.startswith(f"bmpconv {command} ") for line in synopsis), True)

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "somefolder"))
        for name in ("picture.bmp", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        completion = Completion(completion_script, folder)
        checks.expect("completion: sourcing it registers a function for bmpconv",
                      completion.function is not None, True)
        if completion.function is None:
            print(f"       complete -p bmpconv: {completion.registered!r}")
            return report(checks)
        checks.expect("completion: the commands, after bmpconv", completion.offered("bmpconv", ""),
                      sorted(commands))
        for command in [TOP] + commands:
            words = ["bmpconv"] if command == TOP else ["bmpconv", command]
            shown = sorted({n for option in options[command] for n in option.names})
            checks.expect(f"completion: the options, after {' '.join(words)} -",
                          completion.offered(*words, "-"), shown)
        # What follows each option of a command: its values, a folder, a
        # file, nothing (a value to be typed), or after a flag the pictures.
        after_flag = ["picture.bmp", "somefolder"]
        for command in commands:
            for option in options[command]:
                wanted = {"flag": after_flag, "values": sorted(option.values), "dir": ["somefolder"],
                          "file": ["notes.txt", "picture.bmp", "somefolder"], "typed": []}[option.kind]
                if "--help" in option.names:
                    continue
                for name in option.names:
                    checks.expect(f"completion: after bmpconv {command} {name}",
                                  completion.offered("bmpconv", command, name, ""), wanted)
    return report(checks)


def report(checks):
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

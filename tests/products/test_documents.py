#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The user's documents state the options and exit statuses that the end-to-end tests assert.

Usage: test_documents.py --sources FOLDER --version VERSION --release-date YYYY-MM-DD --triple TRIPLE

README.md, the Windows read-me doc/README.txt and the manual page doc/korvalen.1.in each have an
options section and an exit-status section, written for their own reader. Each section's entries
(a Markdown table's first column, a plain-text entry indented by two spaces, a manual page's
tagged paragraph) must name exactly the options that the options table answers with the notice,
and exactly the statuses that the end-to-end tables expect: a status the program never gives, or
one left out, fails with the document, the section and the difference. Each status's entry must
also say what the status means (MEANINGS), and hold none of the words that belong to another
status's meaning alone: two statuses with their meanings swapped fail there. NEWS begins with the
release that VERSION and the release date name. The README's "Build from source" commands, as
tests/fresh-machine reads them (it refuses a block of more or fewer than two), are the run command
and then the test command that CI runs. The README, HACKING and NEWS say where the release's
packages are and how to check one with their SHA256SUMS; the README's "Rebuild the release" names
the record and the verb that compares, as tools/release names them.

The figures that the documents and NEWS state (FIGURES: the notice's length, the report's limit)
are those that the end-to-end tests hold the program to, and every package they name is one that
is published: a tarball of tools/choices.json's targets, which has a row for the native build's
triple TRIPLE and for each cross preset's and no other, or a package of test_packages.py's LAYOUT;
in the version of the release (in NEWS, of the release it is under). A wrong figure or name fails
with the document and its section. The parts of the documents that tools/docs writes are what it
would write (and so are not read for names here), and the time limit HACKING gives the runner is
the runner's.

The checks are tested too, each on a copy of what it reads with one fault planted (a figure, a
target's row, tests/fresh-machine's block, a tarball's name in the README): each must fail, saying
what it found.
"""

import argparse
import json
import pathlib
import re
import runpy
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
HERE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent.parent / "tools")]
import choices  # noqa: E402
import presets  # noqa: E402
import markdown  # noqa: E402
import test_packages  # noqa: E402

OPTIONS = argparse.Namespace()


def tables():
    """The end-to-end tests' own tables: (the options table's cases, the output table's rows)."""
    sys.dont_write_bytecode = True  # nothing written into the sources
    sys.path.insert(0, str(pathlib.Path(OPTIONS.sources) / "tests" / "e2e"))
    import test_program
    cases = test_program.read_table(pathlib.Path(OPTIONS.sources) / "tests" / "options.table")
    return test_program, cases


def accepted_options():
    """The options that the options table answers with the notice: a long option as itself, a
    group of short ones as each letter."""
    program, cases = tables()
    found = set()
    for _, arguments, out in cases:
        if out != program.NOTICE:
            continue
        for argument in arguments:
            text = argument.decode("latin-1")
            if text.startswith("--"):
                found.add(text)
            elif text.startswith("-"):
                found.update("-" + letter for letter in text[1:])
    return found


def asserted_statuses():
    """The exit statuses that the end-to-end tables expect: every options case ends with 0 (as
    Case.expect has it), and each row of the standard-output table with its own."""
    program, _ = tables()
    return {0} | {row[3] for row in program.OUTPUTS}


# Sections and their entries, one reader's form each.

def markdown_entries(lines):
    """Each body row of the section's tables: (its first cell, its second)."""
    entries, body = [], False
    for line in lines:
        if not line.startswith("|"):
            body = False
            continue
        if re.fullmatch(r"\|[\s:|-]+\|", line):
            body = True  # the row under the table's head
        elif body:
            cells = line.split("|")
            entries.append((cells[1].strip(), cells[2].strip()))
    return entries


def markdown_options(entry):
    return re.findall(r"`(-[^`]*)`", entry)


PLAIN_HEADING = re.compile(r"[A-Z][A-Z ]*[A-Z]( \(.*\))?")


def plain_section(text, heading):
    """The lines of the plain-text section headed by heading alone on a line, in capitals."""
    lines = text.splitlines()
    if heading not in lines:
        return None
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if PLAIN_HEADING.fullmatch(lines[i])), len(lines))
    return lines[start:end]


def plain_entries(lines):
    """Each entry: (its term, its text). An entry begins with a line indented by exactly two
    spaces, whose term runs up to two spaces or the line's end; its text is the rest of that line
    and the lines indented further right after it."""
    entries, open_entry = [], False
    for line in lines:
        term = re.match(r"  (\S.*?)(?:\s{2,}(.*)|$)", line)
        if term:
            entries.append([term[1], term[2] or ""])
            open_entry = True
        elif open_entry and re.match(r"   +\S", line):
            entries[-1][1] += " " + line.strip()
        else:
            open_entry = False
    return [tuple(entry) for entry in entries]


def plain_options(entry):
    return [word for word in entry.split(", ") if word.startswith("-")]


def manual_section(text, heading):
    """The lines of the manual page's section .SH heading."""
    lines = text.splitlines()
    heading = f".SH {heading}"
    if heading not in lines:
        return None
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith(".SH ")), len(lines))
    return lines[start:end]


def manual_text(line):
    """A line of the manual page as it reads: without its font macro, quotes or escapes."""
    return re.sub(r"^\.[A-Z]+ ", "", line).replace("\\-", "-").replace('"', "")


def manual_entries(lines):
    """Each tagged paragraph: (its tag, the line after .TP, as it reads; its text, up to the next
    paragraph or section)."""
    entries = []
    for i, line in enumerate(lines[:-1]):
        if line != ".TP":
            continue
        end = next((j for j in range(i + 2, len(lines))
                    if re.match(r"\.(TP|PP|P|LP|SH|SS|RS)\b", lines[j])), len(lines))
        entries.append((manual_text(lines[i + 1]), " ".join(map(manual_text, lines[i + 2:end]))))
    return entries


def manual_options(entry):
    return re.findall(r"(?<![\w-])--?[A-Za-z0-9][\w-]*", entry.replace("\\-", "-"))


# Each document: its file, and for options and statuses the section's heading in it; how a
# section is found, how its entries are read, and how an entry names its options.
DOCUMENTS = {
    "README.md": ("README.md", "Options", "Exit status",
                  markdown.section, markdown_entries, markdown_options),
    "README.txt": ("doc/README.txt", "OPTIONS", "EXIT STATUS",
                   plain_section, plain_entries, plain_options),
    "manual page": ("doc/korvalen.1.in", "OPTIONS", "EXIT STATUS",
                    manual_section, manual_entries, manual_options),
}


# What each exit status means, as every document's entry for it must say it: the status, what it
# says, the words that say it (a pattern, in any case), and the other statuses whose entries may
# hold those words too; no other entry may. A console, a file and a pipe show in the entry of 0
# too (one that refused a part and then took the report of it), but never in each other's.
MEANINGS = (
    (0, "that the notice was written", r"wrote the notice", ()),
    (0, "that a report of a bad option was written", r"report of a bad option", ()),
    (0, "that an output which refused a part took the report of it", r"took the report", ()),
    (0, "what that report says", r"Disk Full", ()),
    (0, "that no standard output at all is 0 too", r"no (standard )?output at all", ()),
    (1, "which output refused: a file or a pipe", r"file or a pipe", (0,)),
    (1, "when: as the output was written at the end", r"at the end", ()),
    (1, "that the output is lost", r"output is lost", ()),
    (217, "which output refused: a console or device", r"console|device", (0,)),
    (217, "that the report was refused too", r"the report too", ()),
    (217, "that no report shows", r"no report", ()),
)


# The documents whose figures and package names are checked, each by its name and its file.
PATHS = {"README.md": "README.md", "README.txt": "doc/README.txt", "manual page": "doc/korvalen.1.in",
         "NEWS": "NEWS"}


def document_text(name):
    return (pathlib.Path(OPTIONS.sources) / PATHS[name]).read_text(encoding="utf-8")


# Every section of a document of text, as its reader reads it: [(its heading, its text, its lines
# joined with single spaces)], with the lines before the first heading under the document's name.

def document_sections(name, text):
    path = PATHS[name]
    lines = text.splitlines()
    heading, sections, fenced, generated = path, [], False, False
    body = []
    for line in lines:
        # What tools/docs writes is checked there, against the data it is written from.
        if re.fullmatch(r"<!-- (end of )?tools/docs: \S+ -->", line):
            generated = not line.startswith("<!-- end")
            continue
        if generated:
            continue
        if name == "README.md":
            fenced ^= line.startswith("```")
            found = not fenced and re.match(r"#+ (.*)", line)
        elif name == "README.txt":
            found = PLAIN_HEADING.fullmatch(line) and re.match(r"(.*)", line)
        elif name == "manual page":
            if line.startswith('.\\"'):
                continue
            found = re.match(r"\.SH (.*)", line)
            line = manual_text(line)
        else:
            found = re.match(r"\* (.*)", line)
        if found:
            sections.append((heading, " ".join(" ".join(body).split())))
            heading, body = found[1], []
        else:
            body.append(line)
    sections.append((heading, " ".join(" ".join(body).split())))
    return path, sections


# The figures that the documents state, each found by a pattern whose one group is the figure, and
# what it must be: what the end-to-end tests hold the program to. Every number of bytes or
# characters in a document must be one of them, and each document states those it names here.
def notice_length():
    return len(tables()[0].NOTICE)


def report_limit():
    return tables()[0].MAX_REPORT


FIGURES = (
    ("the notice's length", r"\b(?:That|The notice) is (\d+) bytes", notice_length,
     "the end-to-end tests' notice (NOTICE in tests/e2e/test_program.py)"),
    ("the report's limit", r"\breport (?:is )?(?:at most|longer than) (\d+) (?:bytes|characters)", report_limit,
     "the end-to-end tests' longest report (MAX_REPORT in tests/e2e/test_program.py)"),
    ("the report's limit", r"\bmessage of at most (\d+) bytes", report_limit,
     "the end-to-end tests' longest report (MAX_REPORT in tests/e2e/test_program.py)"),
)
ANY_FIGURE = re.compile(r"\b(\d+) (?:bytes?|characters?)\b")
STATES = {
    "README.md": {"the notice's length", "the report's limit"},
    "README.txt": {"the report's limit"},
    "manual page": {"the notice's length", "the report's limit"},
    "NEWS": {"the notice's length", "the report's limit"},
}


def figure_faults(name, text):
    """What is wrong with the figures that the document name, holding text, states: one that
    FIGURES knows no source of, one of another value than its source's, one of STATES[name]
    stated nowhere."""
    problems, stated = [], set()
    for heading, section in document_sections(name, text)[1]:
        known = [(what, found, source(), origin) for what, pattern, source, origin in FIGURES
                 for found in re.finditer(pattern, section)]
        for figure in ANY_FIGURE.finditer(section):
            match = next((k for k in known if k[1].start(1) == figure.start(1)), None)
            context = section[max(0, figure.start() - 40):figure.end()]
            if match is None:
                problems.append(f"section {heading!r} states ...{context!r}, a figure that the test "
                                "knows no source of: add it to FIGURES")
                continue
            what, found, value, origin = match
            stated.add(what)
            if int(found[1]) != value:
                problems.append(f"section {heading!r} says that {what} is {found[1]} "
                                f"(...{context!r}), where {origin} has {value}")
    problems += [f"states {what} nowhere that FIGURES finds it" for what in sorted(STATES[name] - stated)]
    return problems


# The packages published beside the tarballs, as the product tests name them (test_packages.LAYOUT):
# the .deb, made by the deb preset on the x86-64 machine that releases are built on, and the Windows
# packages, whose toolchain file (cmake/mingw-w64-x86_64.cmake) names the processor x86_64.
OTHER_PACKAGES = (("Linux", "source", {}), ("Linux", "deb", {"architecture": "amd64"}),
                  ("Windows", "zip", {"processor": "x86_64"}), ("Windows", "msi", {"processor": "x86_64"}))
PACKAGE_NAME = re.compile(r"korvalen[-_]\d+\.\d+\.\d+[\w.+-]*")
EXTENSIONS = (".tar.gz", ".deb", ".zip", ".msi")


def published(version):
    """Every package published for a version, and the folder each unpacks into."""
    names = {name.replace(OPTIONS.version, version)
             for name in choices.Choices(OPTIONS.sources).tarballs().values()}
    for system, kind, fields in OTHER_PACKAGES:
        names.add(test_packages.LAYOUT[system][kind]["name"].format(version=version, **fields))
    return names | {name.removesuffix(extension) for name in names for extension in EXTENSIONS
                    if name.endswith(extension)}


def built_triples():
    """{the triple of each build that makes a tarball: which build}: the native build's, and each
    cross preset's that is not hidden."""
    targets = {OPTIONS.triple: "the native build"}
    configure = presets.presets(pathlib.Path(OPTIONS.sources) / "CMakePresets.json").get("configurePresets", {})
    for preset, settings in configure.items():
        triple = presets.cache_variable(configure, preset, "KORVALEN_TARGET_TRIPLE")
        if triple and not settings.get("hidden"):
            targets[triple] = f"the preset {preset}"
    return targets


def target_faults(targets, told):
    """What is wrong with the tarballs told {triple: name}, against the triples built: a triple
    without its row, a row for a triple that nothing builds."""
    problems = [f"no row for {triple}, the triple of {what}: add it" for triple, what in sorted(targets.items())
                if triple not in told]
    return problems + [f"a row for {triple}, which no preset makes a tarball for" for triple in sorted(told)
                       if triple not in targets]


def fresh_machine_commands(readme=None):
    """tests/fresh-machine --commands, on the README or a stand-in for it."""
    command = ["bash", str(pathlib.Path(OPTIONS.sources) / "tests/fresh-machine"), "--commands"]
    return subprocess.run(command + ([str(readme)] if readme else []), capture_output=True, text=True,
                          timeout=30, stdin=subprocess.DEVNULL)


class Documents(unittest.TestCase):
    longMessage = False  # each failure says what is wrong in its own words

    def sections(self, name, which):
        """The entries of a document's options (which=1) or exit-status (which=2) section."""
        path, *headings, section, entries, _ = DOCUMENTS[name]
        text = (pathlib.Path(OPTIONS.sources) / path).read_text(encoding="utf-8")
        lines = section(text, headings[which - 1])
        self.assertIsNotNone(lines, f"{path} has no section {headings[which - 1]!r}")
        found = entries(lines)
        self.assertTrue(found, f"{path}, section {headings[which - 1]!r}, lists no entry")
        return path, headings[which - 1], found

    def compare(self, where, named, asserted, what):
        """Fails with the difference when a document's set is not the tables' set."""
        extra, missing = sorted(named - asserted), sorted(asserted - named)
        problems = []
        if extra:
            problems.append(f"names {what} {extra}, which the end-to-end tables never assert")
        if missing:
            problems.append(f"misses {what} {missing}, which the end-to-end tables assert")
        self.assertFalse(problems, f"{where} " + "; ".join(problems) +
                         f" (they assert {sorted(asserted)})")

    def test_exit_statuses(self):
        asserted = asserted_statuses()
        for name in DOCUMENTS:
            with self.subTest(document=name):
                path, heading, entries = self.sections(name, 2)
                named = set()
                for entry, _ in entries:
                    self.assertRegex(entry, r"^\d+$", f"{path}, section {heading!r}: an entry "
                                     f"that is not a status: {entry!r}")
                    named.add(int(entry))
                self.compare(f"{path}, section {heading!r},", named, asserted, "the statuses")

    def test_each_status_says_what_it_means(self):
        unknown = sorted(asserted_statuses() - {status for status, *_ in MEANINGS})
        self.assertFalse(unknown, f"the end-to-end tables assert statuses {unknown}, whose meaning"
                         " the test does not know: add it to MEANINGS")
        for name in DOCUMENTS:
            with self.subTest(document=name):
                path, heading, entries = self.sections(name, 2)
                problems = []
                for term, text in entries:
                    if not term.isdigit():
                        continue  # test_exit_statuses names it
                    status, text = int(term), " ".join(text.split())
                    for owner, what, words, also in MEANINGS:
                        found = re.search(words, text, re.IGNORECASE)
                        if owner == status and not found:
                            problems.append(f"the entry of {status} does not say {what} ({words})")
                        elif found and status not in (owner, *also):
                            problems.append(f"the entry of {status} says {found[0]!r}, which is"
                                            f" {owner}'s meaning: {what}")
                self.assertFalse(problems, f"{path}, section {heading!r}: " + "; ".join(problems))

    def test_options(self):
        accepted = accepted_options()
        for name in DOCUMENTS:
            with self.subTest(document=name):
                path, heading, entries = self.sections(name, 1)
                reads = DOCUMENTS[name][-1]
                named = {option for entry, _ in entries for option in reads(entry)}
                self.compare(f"{path}, section {heading!r},", named, accepted, "the options")

    def test_manual_synopsis_names_the_options(self):
        lines = manual_section((pathlib.Path(OPTIONS.sources) / "doc/korvalen.1.in").read_text(),
                               "SYNOPSIS")
        self.assertIsNotNone(lines, "the manual page has no SYNOPSIS")
        named = set(manual_options("\n".join(lines)))
        self.compare("doc/korvalen.1.in, SYNOPSIS,", named, accepted_options(), "the options")

    def test_windows_read_me_is_plain_text(self):
        # Shown as it is by Notepad and by "type" in an 80-column console: no Markdown, only
        # ASCII (no code page can garble it), LF in the sources (the package gets CRLF).
        path = pathlib.Path(OPTIONS.sources) / "doc/README.txt"
        data = path.read_bytes()
        self.assertNotIn(b"\r", data, "doc/README.txt has CR: it is kept with LF line ends")
        self.assertTrue(data.isascii(), "doc/README.txt holds a byte beyond ASCII")
        markdown = re.compile(r"`|\*\*|^#|^\s*\|.*\||\]\(|^```|^(=+|-+)$|^\s*[*+] ")
        for number, line in enumerate(data.decode("ascii").splitlines(), 1):
            with self.subTest(line=number):
                self.assertIsNone(markdown.search(line), f"Markdown in line {number}: {line!r}")
                self.assertLessEqual(len(line), 79, f"line {number} is wider than a console")

    def test_figures(self):
        """Each number of bytes or characters that a document states is a figure that the end-to-end
        tests hold the program to, and has their value."""
        for name in STATES:
            with self.subTest(document=name):
                problems = figure_faults(name, document_text(name))
                self.assertFalse(problems, f"{PATHS[name]}: " + "; ".join(problems))

    # Each check of test_figures on a document with one fault planted: the document, the words
    # replaced, what replaces them, and what the check must say.
    WRONG_FIGURES = (
        ("README.txt", "at most 255 characters", "at most 254 characters",
         r"says that the report's limit is 254 \(.*\), where .*MAX_REPORT.* has 255"),
        ("manual page", "at most 255 bytes", "at most 254 bytes", r"says that the report's limit is 254 "),
        ("README.md", "That is 94 bytes", "That is 95 bytes", r"says that the notice's length is 95 "),
        ("NEWS", "The notice is 94\nbytes", "The notice is 93\nbytes", r"says that the notice's length is 93 "),
        ("README.txt", "255 characters long,", "255 characters long, in lines of 78 characters,",
         r"states \.\.\..*in lines of 78 characters', a figure that the test knows no source of"),
        ("README.txt", "255 ", "many ", r"^states the report's limit nowhere"),
    )

    def test_a_figure_stated_otherwise_fails(self):
        for name, words, planted, said in self.WRONG_FIGURES:
            with self.subTest(document=name, planted=planted):
                text = document_text(name)
                self.assertIn(words, text, f"{PATHS[name]} no longer holds the words this case replaces")
                problems = figure_faults(name, text.replace(words, planted))
                self.assertRegex("\n".join(problems), re.compile(said, re.M), f"{PATHS[name]} with {words!r} made "
                                 f"{planted!r}: not refused, or not with {said!r} (test_figures said {problems})")

    def test_package_names(self):
        """Each package that a document names is one that is published, in the version of the
        release (in NEWS, of the release it is listed under)."""
        for name in STATES:
            with self.subTest(document=name):
                path, sections = document_sections(name, document_text(name))
                problems = []
                for heading, text in sections:
                    release = re.match(r"Noteworthy changes in release (\S+) ", heading) if name == "NEWS" else None
                    version = release[1] if release else OPTIONS.version
                    known = published(version)
                    for found in PACKAGE_NAME.finditer(text):
                        package = found[0].rstrip(".")
                        if package not in known:
                            problems.append(f"section {heading!r} names {package}, which is not published for "
                                            f"{version} (the packages are {', '.join(sorted(k for k in known if k.endswith(EXTENSIONS)))})")
                self.assertFalse(problems, f"{path}: " + "; ".join(problems))

    def test_every_target_has_its_tarball(self):
        """choices.json's targets have a row for the native build's triple and each cross preset's,
        and no other: a leg added without its row, or a row left of a leg removed, fails."""
        targets = built_triples()
        self.assertGreater(len(targets), 1, "no cross preset names its KORVALEN_TARGET_TRIPLE")
        problems = target_faults(targets, choices.Choices(OPTIONS.sources).tarballs())
        self.assertFalse(problems, f"{choices.FILE}, its targets: " + "; ".join(problems))

    def test_a_target_stated_otherwise_fails(self):
        """The checks of the targets, each on a copy of choices.json with one fault planted: a row
        that no preset makes, a row left out, a triple given two rows."""
        sources = pathlib.Path(OPTIONS.sources)
        data = json.loads((sources / choices.FILE).read_text(encoding="utf-8"))
        rows = data["targets"]
        armel = next(row for row in rows if row["triple"] == "arm-linux-gnueabi")
        plants = (
            ("a row that no preset makes", [*rows, dict(armel, triple="m68k-linux-gnu", tarball="m68k")],
             r"a row for m68k-linux-gnu, which no preset makes a tarball for"),
            ("a row left out", [row for row in rows if row is not armel],
             r"no row for arm-linux-gnueabi, the triple of the preset linux-armel: add it"),
            ("a triple given two rows", [*rows, dict(armel, tarball="armv5")],
             r"tools/choices.json: the triple arm-linux-gnueabi has two rows"),
        )
        targets = built_triples()
        for fault, planted, said in plants:
            with self.subTest(fault=fault), tempfile.TemporaryDirectory() as copy:
                copy = pathlib.Path(copy)
                (copy / choices.FILE).parent.mkdir()
                (copy / choices.FILE).write_text(json.dumps(dict(data, targets=planted)), encoding="utf-8")
                (copy / "CMakeLists.txt").write_bytes((sources / "CMakeLists.txt").read_bytes())
                try:
                    problems = target_faults(targets, choices.Choices(copy).tarballs())
                except ValueError as error:
                    problems = [str(error)]
                self.assertRegex("\n".join(problems), said, f"{choices.FILE} with {fault}: not refused, or not"
                                 f" with {said!r} (the checks said {problems})")

    def test_the_parts_that_tools_docs_writes_are_current(self):
        """The documents' tables are what tools/docs writes from choices.json; a stale one fails
        naming its line, what it would be, and the command that writes it."""
        sources = pathlib.Path(OPTIONS.sources)
        checked = subprocess.run([sys.executable, str(sources / "tools/docs"), "--check", "--root", str(sources)],
                                 capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        # Its own check: a copy whose README names one tarball otherwise.
        with tempfile.TemporaryDirectory() as copy:
            copy = pathlib.Path(copy)
            documents = {document for document, _ in runpy.run_path(str(sources / "tools/docs"))["PARTS"].values()}
            for name in (*documents, "CMakeLists.txt", "CMakePresets.json", choices.FILE,
                         *(str(path.relative_to(sources)) for path in sources.glob("*/*presets.json"))):
                (copy / name).parent.mkdir(parents=True, exist_ok=True)
                (copy / name).write_bytes((sources / name).read_bytes())
            name = choices.Choices(sources).tarballs()["arm-linux-gnueabihf"]
            readme = (copy / "README.md").read_text(encoding="utf-8")
            self.assertIn(f"`{name}`", readme)
            (copy / "README.md").write_text(readme.replace(f"`{name}`", "`korvalen-armhf.tar.gz`"), encoding="utf-8")
            stale = subprocess.run([sys.executable, str(sources / "tools/docs"), "--check", "--root", str(copy)],
                                   capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(stale.returncode, 1, stale.stdout + stale.stderr)
            self.assertRegex(stale.stderr, rf"README.md line \d+, in its part tarballs, reads .*korvalen-armhf.tar.gz"
                                           rf".* makes it .*{re.escape(name)}.*: run tools/docs to write it")

    def test_the_guide_gives_the_runners_time_limit(self):
        """HACKING says when the runner starts no more legs: what LAST_START is."""
        sources = pathlib.Path(OPTIONS.sources)
        guide = (sources / "HACKING.md").read_text(encoding="utf-8")
        minutes = re.findall(r"No\s+leg\s+starts\s+after\s+(\d+)\s+minutes", guide)
        self.assertEqual(len(minutes), 1, "HACKING.md says not once 'No leg starts after N minutes'")
        runner = runpy.run_path(str(sources / "tests/run"))
        self.assertEqual(int(minutes[0]) * 60, runner["LAST_START"],
                         "HACKING.md's 'No leg starts after N minutes' against tests/run's LAST_START")

    def test_news_names_this_release(self):
        """NEWS begins with this release: its newest heading names the version and the release
        date that the build stamps its packages with."""
        text = (pathlib.Path(OPTIONS.sources) / "NEWS").read_text(encoding="utf-8")
        headings = re.findall(r"^\* Noteworthy changes in release (\S+) \((\S+)\)$", text, re.M)
        self.assertTrue(headings, "NEWS has no heading '* Noteworthy changes in release VERSION (DATE)'")
        self.assertEqual(headings[0], (OPTIONS.version, OPTIONS.release_date), "the newest heading of NEWS")

    def test_release_folder_and_how_to_check_a_download(self):
        """The README, where it tells how to install and how to build, HACKING and NEWS's newest
        entry say that one SHA256SUMS covers the release and how to check with it; those that
        tell how to build say where a run of every leg leaves the release (tools/release's folder)."""
        sources = pathlib.Path(OPTIONS.sources)
        release = runpy.run_path(str(sources / "tools/release"))["RELEASE"] + "/"
        readme = (sources / "README.md").read_text(encoding="utf-8")
        news = (sources / "NEWS").read_text(encoding="utf-8").split("\n* ")
        # A user who downloaded one package checks just that one; the whole release is checked
        # where it is made.
        download = ["SHA256SUMS", "sha256sum --check --ignore-missing SHA256SUMS"]
        made = [release, "SHA256SUMS", "sha256sum --check"]
        places = [
            ('README.md, "Install, run, remove"', markdown.section(readme, "Install, run, remove"), download),
            ('README.md, "Build from source"', markdown.section(readme, "Build from source"), made),
            ("HACKING.md", (sources / "HACKING.md").read_text(encoding="utf-8").splitlines(), made),
            ("NEWS, its newest release", news[1].splitlines() if len(news) > 1 else None, download),
        ]
        for where, lines, said in places:
            with self.subTest(where=where):
                self.assertIsNotNone(lines, f"{where}: no such section")
                text = " ".join(" ".join(lines).split())
                for words in said:
                    self.assertIn(words, text, f"{where} does not say {words!r}")

    def test_the_readme_says_how_to_rebuild_the_release(self):
        """The README's "Rebuild the release" names the record and the compare verb as tools/release
        has them, the two commands, where the release is left and Debian's snapshot archive."""
        sources = pathlib.Path(OPTIONS.sources)
        release = runpy.run_path(str(sources / "tools/release"))
        lines = markdown.section((sources / "README.md").read_text(encoding="utf-8"), "Rebuild the release")
        self.assertIsNotNone(lines, 'README.md has no section "Rebuild the release"')
        text = " ".join(" ".join(lines).split())
        for words in [release["RECORD"], release["SUMS"], f"tools/release compare {release['SUMS']} {release['RECORD']}",
                      release["RELEASE"] + "/", '"Build from source"', "snapshot archive", "a fault of ours"]:
            with self.subTest(words=words):
                self.assertIn(words, text, f'README.md, section "Rebuild the release", does not say {words!r}')

    def test_build_commands_are_those_ci_runs(self):
        """tests/fresh-machine runs the README's two commands on a pristine machine, as it reads
        them; the second, the test command, is what .ci/run runs, its last line."""
        sources = pathlib.Path(OPTIONS.sources)
        read = fresh_machine_commands()
        self.assertEqual(read.returncode, 0, "tests/fresh-machine could not read README.md's "
                         f"commands (status {read.returncode}): {read.stderr}")
        commands = read.stdout.splitlines()
        self.assertEqual(len(commands), 2, f"tests/fresh-machine read not two commands: {commands}")
        self.assertTrue(commands[0].startswith("tools/setup run "),
                        f"the README's first command, as tests/fresh-machine reads it, is not the run"
                        f" command: {commands[0]!r}")
        ci = [line for line in (sources / ".ci/run").read_text().splitlines()
              if line.strip() and not line.startswith("#")]
        self.assertTrue(ci, ".ci/run holds no command")
        self.assertEqual(ci[-1], commands[1], ".ci/run's command is not the README's test command")

    def test_fresh_machine_takes_two_commands_only(self):
        """tests/fresh-machine refuses a "Build from source" block of more or fewer than two
        commands, saying how many it holds; blank lines are no commands."""
        lines = ["tools/setup run && cmake --preset linux", "", "tools/setup test && tests/run", "echo a third"]
        with tempfile.TemporaryDirectory() as folder:
            readme = pathlib.Path(folder) / "README.md"
            for name, block in (("none", []), ("one", lines[:1]), ("two, a blank line between", lines[:3]),
                                ("three", lines)):
                with self.subTest(commands=name):
                    readme.write_text("# Korvalen\n\n## Build from source\n\n```sh\n" + "".join(
                        line + "\n" for line in block) + "```\n\nThen run it.\n\n## Options\n", encoding="utf-8")
                    read = fresh_machine_commands(readme)
                    commands = [line for line in block if line]
                    if len(commands) == 2:
                        self.assertEqual((read.returncode, read.stdout.splitlines()), (0, commands),
                                         f"tests/fresh-machine did not read the block's two commands: {read.stderr}")
                        continue
                    self.assertEqual(read.returncode, 1, f"tests/fresh-machine took a block of {len(commands)} "
                                     f"commands (status {read.returncode}): {read.stdout!r}")
                    self.assertIn(f"{readme}'s \"Build from source\" block holds {len(commands)} commands, "
                                  "not two", read.stderr)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--release-date", required=True)
    parser.add_argument("--triple", required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()

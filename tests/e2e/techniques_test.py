"""docs/techniques.md stays true to the code: every file it names exists,
every function it names is defined once in the file named beside it, and
each call its tables name is made in the body of that function (in code, not
in a comment or a string). Each program has its section, with its
screenshot, and is linked from its own page and from the README."""

import os
import re
import unittest

from xharness import SOURCE_DIR

DOCS = os.path.join(SOURCE_DIR, "docs")
PAGE = os.path.join(DOCS, "techniques.md")
PROGRAMS = ("zenivo", "winquad", "woodbox", "photoplane", "ripplegen", "daynight")
SCREENSHOTS = {"zenivo": "zenivo.png", "winquad": "winquad.png", "woodbox": "woodbox.png",
               "photoplane": "photoplane.png", "daynight": "daynight.png"}
# A table row: | `call` | `file`, `function` | why |
ROW = re.compile(r"^\| `([^`]+)` \| `([^`|]+)`, `([^`|]+)` \|")
# A file and a function named together in the prose: `file`, `function`
PAIR = re.compile(r"`([\w./]+\.(?:cpp|h))`,\s+`(\w+)`")
SOURCE_FILE = re.compile(r"`([\w./]+\.(?:cpp|h|py|md))`")
# A name of the programs' own in backticks (camel case, not a GL name).
PROGRAM_NAME = re.compile(r"`(_?(?!gl)[a-z]\w*[A-Z]\w*|[A-Z][a-z0-9]+[A-Z]\w*)`")
LINK_TO_PAGE = re.compile(r"\]\(techniques\.md(?:#([\w-]+))?\)")
ELLIPSIS = "\u2026"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def code_only(text):
    """The text with comments, string and character literals blanked out
    (newlines kept), so only code is searched."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def balanced(text, start, opening, closing):
    """The index just past the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    raise ValueError(f"unbalanced {opening}{closing} from offset {start}")


def function_bodies(code, name):
    """The bodies of every definition of name (a free function or a member,
    qualified or not): name, its parameter list, then a brace."""
    bodies = []
    for m in re.finditer(r"(?<![\w.>])(?:\w+::)*" + re.escape(name) + r"\s*\(", code):
        if code[max(0, m.start() - 4):m.start()].rstrip().endswith((".", "->")):
            continue  # a call of a member, not a definition
        after = balanced(code, m.end() - 1, "(", ")")
        tail = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?\{", code[after:])
        if not tail:
            continue
        brace = after + tail.end() - 1
        bodies.append(code[brace:balanced(code, brace, "{", "}")])
    return bodies


def squeeze(text):
    return re.sub(r"\s+", "", text)


def makes_call(body, call):
    """Whether body calls call's function with arguments as written, where
    an ellipsis stands for any text."""
    name, paren, arguments = call.partition("(")
    pattern = None
    if paren:
        assert arguments.endswith(")"), call
        pieces = squeeze(arguments[:-1]).split(ELLIPSIS)
        pattern = re.compile(".*".join(re.escape(p) for p in pieces), re.S)
    for m in re.finditer(r"(?<![\w])" + re.escape(name.strip()) + r"\s*\(", body):
        end = balanced(body, m.end() - 1, "(", ")")
        if pattern is None or pattern.fullmatch(squeeze(body[m.end():end - 1])):
            return True
    return False


def slug(heading):
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r"\s", "-", re.sub(r"[^\w\s-]", "", heading.strip().lower()))


def sections(text):
    """Program name -> the text of its section."""
    found = {}
    for part in re.split(r"^## ", text, flags=re.M)[1:]:
        found[part.split(":")[0].strip()] = part
    return found


class TestHelpers(unittest.TestCase):
    """The parsing itself, on small pieces of C++ with known answers."""

    SAMPLE = """
    // draw() { glFlush(); } in a comment is no definition
    void helper();
    static const char* text = "glEnd(); }";
    void Form::draw() const {
        if (ready()) { glb::glRotatef(Pitch, 1, 0, 0); }
        glBegin(GL_QUADS); // glFlush();
        face.SetWrapModes(GL_CLAMP_TO_EDGE,
                          GL_CLAMP_TO_EDGE);
    }
    void other() { draw(); glFlush(); }
    """

    def test_finds_the_body_by_name_and_braces(self):
        code = code_only(self.SAMPLE)
        bodies = function_bodies(code, "draw")
        self.assertEqual(len(bodies), 1)
        self.assertIn("glBegin", bodies[0])
        self.assertNotIn("glFlush", bodies[0])
        self.assertEqual(function_bodies(code, "helper"), [])

    def test_a_call_matches_its_arguments(self):
        body = function_bodies(code_only(self.SAMPLE), "draw")[0]
        for call, expected in [("glRotatef(Pitch, 1, 0, 0)", True), ("glRotatef(Yaw, 0, 1, 0)", False),
                               ("glRotatef", True), ("glBegin(GL_QUADS)", True), ("glBegin(GL_LINES)", False),
                               ("SetWrapModes(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)", True),
                               ("SetWrapModes(\u2026, GL_CLAMP_TO_EDGE)", True),
                               ("SetWrapModes(GL_REPEAT, \u2026)", False),
                               ("glFlush()", False), ("glEnd()", False), ("ready()", True)]:
            with self.subTest(call=call):
                self.assertEqual(makes_call(body, call), expected)


class Techniques(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = read(PAGE)
        cls.sections = sections(cls.text)
        cls.code = {}

    def source(self, path):
        if path not in self.code:
            full = os.path.join(SOURCE_DIR, path)
            self.assertTrue(os.path.isfile(full), f"{path} does not exist")
            self.code[path] = code_only(read(full))
        return self.code[path]

    def body(self, path, function):
        bodies = function_bodies(self.source(path), function)
        self.assertEqual(len(bodies), 1, f"{path} should define {function} once, defines it {len(bodies)} times")
        return bodies[0]

    def test_every_program_has_a_section_with_its_calls(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertIn(program, self.sections)
                rows = [line for line in self.sections[program].splitlines() if ROW.match(line)]
                self.assertGreaterEqual(len(rows), 4, f"{program}: too few calls named")
                self.assertIn("Things to try", self.sections[program])
                self.assertIn("Read first", self.sections[program])

    def test_each_named_call_is_made_in_the_function_named(self):
        rows = [ROW.match(line) for line in self.text.splitlines() if ROW.match(line)]
        self.assertGreater(len(rows), 40)
        for row in rows:
            call, path, function = row.groups()
            with self.subTest(call=call, path=path, function=function):
                self.assertTrue(makes_call(self.body(path, function), call),
                                f"{function} in {path} does not call {call}")

    def test_every_file_and_function_named_exists(self):
        pairs = PAIR.findall(self.text)
        self.assertGreater(len(pairs), 50)
        for path, function in pairs:
            with self.subTest(path=path, function=function):
                self.body(path, function)
        for path in SOURCE_FILE.findall(self.text):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, path)), path)

    def test_every_name_of_a_section_occurs_in_the_files_it_names(self):
        for program, part in self.sections.items():
            files = sorted(set(SOURCE_FILE.findall(part)) - {"tests/e2e/techniques_test.py"})
            code = "".join(self.source(path) for path in files if path.endswith((".cpp", ".h")))
            names = set(PROGRAM_NAME.findall(part))
            self.assertTrue(names, program)
            for name in names:
                with self.subTest(program=program, name=name):
                    self.assertRegex(code, r"\b" + re.escape(name) + r"\b", f"{name} is in none of {files}")

    def test_each_section_shows_its_screenshot(self):
        for program, picture in SCREENSHOTS.items():
            with self.subTest(program=program):
                self.assertRegex(self.sections.get(program, ""), r'<img src="' + re.escape(picture) + '"')
                self.assertTrue(os.path.isfile(os.path.join(DOCS, picture)))

    def test_the_page_is_linked_from_each_program_page_and_the_readme(self):
        anchors = {slug(heading) for heading in re.findall(r"(?m)^## (.+)$", self.text)}
        for program in PROGRAMS:
            with self.subTest(program=program):
                links = LINK_TO_PAGE.findall(read(os.path.join(DOCS, f"{program}.md")))
                self.assertTrue(links, f"docs/{program}.md does not link the page")
                for anchor in links:
                    # Straight to the program's own section.
                    self.assertIn(anchor, anchors)
                    self.assertTrue(anchor.startswith(program + "-"), anchor)
        readme = read(os.path.join(SOURCE_DIR, "README.md"))
        self.assertRegex(readme, r"(?m)^\| \[docs/techniques\.md\]\(docs/techniques\.md\) \|")


if __name__ == "__main__":
    unittest.main()

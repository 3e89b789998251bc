#!/usr/bin/env python3
"""Packs a target's sources into unity batches in which no two files declare the
same name at namespace scope.

A unity build compiles several .cpp files as one. Two files that each keep a
helper of the same name in an unnamed namespace (or as `static`, or as a
namespace-scope constant) then clash, or worse, become overloads of each other
and a call silently picks the other file's helper. Rather than leaving such
files out of the unity build, they are put in different batches.

Reads the sources' paths (one a line) from the file named by the last argument
and prints "group<TAB>path" lines for CMake. Files are taken in path order so
that neighbours, which share headers, share a batch, and so that the batches
move little when a file is added.
"""
import argparse
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
# Declaring words and types that can stand right before a declared name; they
# are never the name itself.
NOT_A_NAME = {
    "const", "constexpr", "static", "inline", "auto", "void", "int", "bool", "double",
    "float", "char", "long", "short", "unsigned", "signed", "struct", "class", "enum",
    "union", "typename", "template", "using", "typedef", "namespace", "extern", "operator",
    "return", "thread_local", "volatile", "mutable", "explicit", "friend", "virtual",
    "noexcept", "override", "final", "decltype", "sizeof", "alignas", "consteval", "constinit",
}


def strip(text):
    """The source without comments, string and character literals (each kept as
    a placeholder so that tokens stay apart), and without preprocessor lines
    other than #define."""
    out = []
    i, n = 0, len(text)
    defines = []
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            end = i
            while end < n and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            line = text[i:end]
            m = re.match(r"#\s*define\s+(\w+)", line)
            if m:
                defines.append(m.group(1))
            i = end
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + m.end())
            i = n if end < 0 else end + len(close)
            out.append('""')
            continue
        if c in "\"'":
            # A digit separator (1'000, 0xFF'FF) is not a character literal; a
            # prefixed literal (u'0', L'x') is: only a number token starts with a digit.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                start = i - 1
                while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "'_."):
                    start -= 1
                if text[start].isdigit():
                    i += 1
                    continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
            continue
        out.append(c)
        i += 1
    return "".join(out), defines


def declared_names(text):
    """Names a file declares at namespace scope, outside classes and functions."""
    body, names = strip(text)
    names = set(names)
    tokens = re.findall(r"[A-Za-z_]\w*|::|[{}();=\[\]<>,]|\S", body)
    # Each open brace is a namespace (whose inside is still namespace scope) or
    # anything else (a class, function, initialiser: skipped).
    stack = []
    statement = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        at_namespace_scope = all(kind == "ns" for kind in stack)
        if t == "{":
            if at_namespace_scope:
                words = [w for w in statement if w not in ("inline",)]
                if words and words[0] == "namespace":
                    stack.append("ns")
                    statement = []
                    i += 1
                    continue
                if words and words[:2] == ["extern", '""']:
                    stack.append("ns")
                    statement = []
                    i += 1
                    continue
                name = name_of(statement, opening_brace=True)
                if name:
                    names.add(name)
                stack.append("other")
                statement = [] if not is_initialiser(statement) else statement + ["{...}"]
            else:
                stack.append("other")
            i += 1
            continue
        if t == "}":
            if stack:
                stack.pop()
            if all(kind == "ns" for kind in stack) and stack is not None:
                # A function or class body ends its statement; an initialiser
                # is followed by the rest of its declaration.
                if not statement or statement[-1] != "{...}":
                    statement = []
            i += 1
            continue
        if not at_namespace_scope:
            i += 1
            continue
        if t == ";":
            name = name_of(statement, opening_brace=False)
            if name:
                names.add(name)
            statement = []
        else:
            statement.append(t)
        i += 1
    return names


def is_initialiser(statement):
    """`int x{3}` or `= {..}`: the brace belongs to a variable's declaration."""
    if not statement:
        return False
    if statement[-1] == "=":
        return True
    return bool(IDENT.fullmatch(statement[-1])) and "(" not in statement and statement[0] not in (
        "struct", "class", "enum", "union", "namespace")


def name_of(statement, opening_brace):
    """The name a namespace-scope statement declares, or None (a qualified
    definition such as `void Foo::bar()`, a macro call, `using namespace`)."""
    s = [t for t in statement if t != "{...}"]
    if not s:
        return None
    if s[0] == "template":
        depth = 0
        for k, t in enumerate(s):
            if t == "<":
                depth += 1
            elif t == ">":
                depth -= 1
                if depth == 0:
                    s = s[k + 1:]
                    break
    if not s or s[0] in ("using",) and len(s) > 1 and s[1] == "namespace":
        return None
    if s[0] == "using" and len(s) > 2 and s[2] == "=":
        return s[1]
    if s[0] == "typedef":
        idents = [t for t in s if IDENT.fullmatch(t) and t not in NOT_A_NAME]
        return idents[-1] if idents else None
    for k, t in enumerate(s):
        if t in ("struct", "class", "union", "enum"):
            rest = [w for w in s[k + 1:] if w not in ("class", "struct")]
            # `class Foo;` only names a type declared elsewhere: no clash.
            if rest and IDENT.fullmatch(rest[0]) and (opening_brace or ":" in s):
                return rest[0]
            if len(s) == k + 2:
                return None
    # The name is the identifier before the first "(" (a function) or before
    # "=", "[" or the end (a variable), unless it is qualified.
    cut = len(s)
    for k, t in enumerate(s):
        if t in ("(", "=", "["):
            cut = k
            break
    if cut == 0:
        return None
    name = s[cut - 1]
    if not IDENT.fullmatch(name) or name in NOT_A_NAME:
        return None
    if cut >= 2 and s[cut - 2] == "::":
        return None
    # A macro at file scope (TEST(...), Q_LOGGING_CATEGORY(...)) declares names
    # that clash at link time already.
    if name.isupper() or (cut < len(s) and s[cut] == "(" and cut == 1):
        return None
    return name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--prefix", default="unity")
    parser.add_argument("list")
    args = parser.parse_args()
    with open(args.list) as f:
        paths = sorted({line.strip() for line in f if line.strip().endswith(".cpp")})
    names = {}
    for p in paths:
        with open(p, encoding="utf-8", errors="replace") as f:
            names[p] = declared_names(f.read())
    batches = []  # [(set of names, [paths])]
    waiting = list(paths)
    while waiting:
        taken, members, rest = set(), [], []
        for p in waiting:
            if len(members) < args.batch and not (names[p] & taken):
                members.append(p)
                taken |= names[p]
            else:
                rest.append(p)
        batches.append(members)
        waiting = rest
    for k, members in enumerate(batches):
        for p in members:
            print(f"{args.prefix}_{k}\t{p}")


if __name__ == "__main__":
    sys.exit(main())

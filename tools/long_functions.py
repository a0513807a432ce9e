#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the functions of C++ sources whose bodies run over a number of lines.

  tools/long_functions.py LIMIT PATH...

Each PATH is a source file or a folder, whose .cpp and .h files are read. A
function's length is the lines from the one that holds its opening brace to
the one that holds its closing brace, both counted; a lambda or a local class
inside a function counts as part of it. A function whose body is a single
statement, a table or a text that it returns, is a table, and never listed. Prints one line a function over the
limit, "FILE:LINE: NAME: N lines", longest first, and exits 1 when there is
any, 0 when there is none, 2 on a usage error.

It reads the sources as text, not through a compiler: comments, string and
character literals (raw strings too) and preprocessor lines are blanked
first, and then each brace at namespace or class scope is taken for a
function's body when the text before it, back to the last ';', '{' or '}',
ends in a parameter list (and its qualifiers, a trailing return type or a
constructor's initializers) and is no class, namespace, enum or initializer.
"""

import os
import re
import sys

_RAW_STRING = re.compile(r'R"([^(\s]{0,16})\(')


def blank(text):
    """The text with its comments, literals and preprocessor lines made
    spaces, every newline kept, so that offsets and lines stay as they are."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == '#':
            # A preprocessor line, with its continuations.
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append(' \n')
                    i += 2
                    continue
                out.append(' ')
                i += 1
            continue
        if c == '\n':
            out.append(c)
            at_line_start = True
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                out.append(' ')
                i += 1
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:end]))
            i = end
            continue
        raw = _RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            close = ')' + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r'[^\n]', ' ', text[i:end]))
            i = end
            continue
        if c in '"\'':
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
            continue
        out.append(c)
        i += 1
    return ''.join(out)


_SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b')


_QUALIFIERS = re.compile(r'^(\s|const\b|override\b|final\b|noexcept\b|mutable\b|volatile\b|try\b|&|->[^;]*)*$')


def head_kind(head):
    """What the brace after `head` opens: 'function', 'scope' (a namespace or
    a class, whose members are looked at) or 'other' (an initializer, a
    default argument)."""
    # Braces within the head (a default argument, a member's initializer)
    # read as one more pair of parentheses.
    stripped = head.strip()
    while True:
        flat = re.sub(r'\{[^{}]*\}', '()', stripped)
        if flat == stripped:
            break
        stripped = flat
    if not stripped or stripped.endswith(('=', ',', '(', 'return')):
        return 'other'
    scope = _SCOPE.search(stripped)
    if scope and '(' not in stripped[:scope.start()]:
        return 'scope'
    if stripped.startswith('extern'):
        return 'scope'
    close = stripped.rfind(')')
    if close >= 0 and _QUALIFIERS.match(stripped[close + 1:]):
        return 'function'
    return 'other'


def function_name(head):
    """The name before the head's parameter list, as it is written."""
    depth = 0
    for k, c in enumerate(head):
        if c == '(':
            if depth == 0:
                match = re.search(r'([~\w:<>=!+\-*/&|\[\]]+)\s*$', head[:k])
                if match:
                    return match.group(1)
            depth += 1
        elif c == ')':
            depth -= 1
    return head.strip().split('\n')[0][:40]


def is_table(body):
    """Whether a function's body is one statement, a text or a table that it
    returns whole: one ';' at most, and so no lambda or block within."""
    return body.count(';') <= 1


def long_functions(path, limit):
    with open(path, encoding='utf-8', errors='replace') as source:
        text = blank(source.read())
    found = []
    # Each open brace: its kind, the line it is on, and the function's name.
    stack = []
    head_start = 0
    line = 1
    in_function = 0
    body_start = []
    for i, c in enumerate(text):
        if c == '\n':
            line += 1
            continue
        if c == '{':
            if in_function:
                stack.append(('inner', line, None))
            else:
                head = text[head_start:i]
                kind = head_kind(head)
                stack.append((kind, line, function_name(head) if kind == 'function' else None))
                if kind == 'function':
                    in_function += 1
                    body_start.append(i + 1)
                # The head of a function goes on past an initializer in it.
                if kind != 'other':
                    head_start = i + 1
        elif c == '}':
            if stack:
                kind, opened, name = stack.pop()
                if kind == 'function':
                    in_function -= 1
                    body = text[body_start.pop():i]
                    length = line - opened + 1
                    if length > limit and not is_table(body):
                        found.append((length, path, opened, name))
                if kind == 'other' and not in_function:
                    continue
            if not in_function:
                head_start = i + 1
        elif c == ';' and not in_function:
            head_start = i + 1
    return found


def sources(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if name.endswith(('.cpp', '.h')):
                        yield os.path.join(folder, name)
        else:
            yield path


def main(argv):
    if len(argv) < 3 or not argv[1].isdigit():
        sys.stderr.write('usage: long_functions.py LIMIT PATH...\n')
        return 2
    limit = int(argv[1])
    found = []
    for path in sources(argv[2:]):
        found += long_functions(path, limit)
    found.sort(key=lambda f: (-f[0], f[1], f[2]))
    for length, path, opened, name in found:
        print(f'{path}:{opened}: {name}: {length} lines')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

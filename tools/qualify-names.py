#!/usr/bin/env python3
"""Qualifies whole-word references to names, for moving process-wide variables into an object.

    python3 tools/qualify-names.py PREFIX NAME1,NAME2,... FILE...

turns each NAME in code into PREFIX + NAME (`Datapad` -> `paths().Datapad`). Comments, string and
character literals, preprocessor lines and member accesses (a.NAME, a->NAME, X::NAME) are left
alone. A declaration of another variable with the same name is not told apart: leave such files
out, then let the compiler name what is left. Prints the number of references changed."""
import re, sys
prefix = sys.argv[1]
names = sys.argv[2].split(',')
files = sys.argv[3:]
pat = re.compile(r'(?<![\w.:>])(' + '|'.join(map(re.escape, names)) + r')\b')
def code_spans(line):
    # yields (segment, is_code)
    out = []; i = 0; n = len(line); cur = ''; 
    while i < n:
        c = line[i]
        if line.startswith('//', i):
            out.append((cur, True)); out.append((line[i:], False)); return out
        if c == '"':
            out.append((cur, True)); cur = ''
            j = i + 1
            while j < n and line[j] != '"':
                j += 2 if line[j] == '\\' else 1
            out.append((line[i:j+1], False)); i = j + 1; continue
        if c == "'" :
            out.append((cur, True)); cur=''
            j = i + 1
            while j < n and line[j] != "'":
                j += 2 if line[j] == '\\' else 1
            out.append((line[i:j+1], False)); i = j + 1; continue
        cur += c; i += 1
    out.append((cur, True)); return out
total = 0
for f in files:
    src = open(f).read().split('\n')
    changed = False
    for k, line in enumerate(src):
        if line.lstrip().startswith(('*', '/*', '#')):
            continue
        parts = code_spans(line)
        new = ''
        for seg, code in parts:
            if code:
                seg2, c = pat.subn(lambda m: prefix + m.group(1), seg)
                total += c
                new += seg2
            else:
                new += seg
        if new != line:
            src[k] = new; changed = True
    if changed:
        open(f, 'w').write('\n'.join(src))
print(total, file=sys.stderr)

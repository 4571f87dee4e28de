#!/usr/bin/env python3
"""Instructions per frame by part (host, driver, card, air, lab) from a callgrind file written
with --dump-instr=no. Usage: instructions_by_part.py CALLGRIND_FILE FRAMES
Each function's own instructions count for the part its source file or library belongs to;
library and template helpers (libc, libstdc++, /usr/include) count for the part that calls them."""
import re, sys
from collections import defaultdict
path, frames = sys.argv[1], int(sys.argv[2])
names = {'fl': {}, 'fn': {}, 'ob': {}}
def name(kind, text):
    m = re.match(r'\((\d+)\)(?: (.*))?', text)
    if not m: return text
    i, n = m.groups()
    if n is not None: names[kind][i] = n
    return names[kind][i]
def part(ob, fl):
    if 'libkran' in ob: return 'driver'
    if 'libndis' in ob: return 'host'
    if fl.startswith('/usr/') or 'libc.so' in ob or 'libstdc++' in ob or 'ld-linux' in ob or fl.startswith('./') or fl == '???':
        return None
    for key, p in (('emulator/card', 'card'), ('emulator/radio', 'air'), ('platform/ndis', 'host'), ('lab/', 'lab'), ('bench/', 'bench'), ('driver/', 'driver')):
        if key in fl: return p
    return 'other:' + fl
cost = defaultdict(int)
ob = fl = fn = ''
cob = cfl = cfn = None
incall = False
curpart = None
for line in open(path):
    line = line.rstrip('\n')
    if line.startswith('ob='): ob = name('ob', line[3:]); continue
    if line.startswith('fl='): fl = name('fl', line[3:]); continue
    if line.startswith(('fi=', 'fe=')): name('fl', line[3:]); continue
    if line.startswith('fn='):
        fn = name('fn', line[3:]); curpart = part(ob, fl); continue
    if line.startswith('cob='): cob = name('ob', line[4:]); continue
    if line.startswith(('cfi=', 'cfl=')): cfl = name('fl', line[4:]); continue
    if line.startswith('cfn='): cfn = name('fn', line[4:]); continue
    if line.startswith('calls='): incall = True; continue
    if line and (line[0].isdigit() or line[0] in '+-*'):
        parts = line.split()
        ir = int(parts[1]) if len(parts) > 1 else 0
        if incall:
            callee = part(cob if cob else ob, cfl if cfl else fl)
            if callee is None and curpart is not None:
                cost[curpart] += ir
            incall = False; cob = cfl = None
        elif curpart is not None:
            cost[curpart] += ir
total = sum(cost.values())
for p, c in sorted(cost.items(), key=lambda x: -x[1]):
    print(f'{p:10} {c/frames:8.0f}')
print(f'{"total":10} {total/frames:8.0f}')

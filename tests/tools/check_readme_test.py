#!/usr/bin/env python3
"""tools/check_readme.py on planted source trees: a README built from the real one's command-line
section passes, and each planted fault fails the check with a line naming it.

  check_readme_test.py CHECKER SOURCE BUILD ASSETS
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

checker, source, build, assets = sys.argv[1:5]
real = open(os.path.join(source, 'README.md'), encoding='utf-8').read()
command_line = re.search(r'^## Command line\s*$.*?(?=^## |\Z)', real, re.M | re.S).group(0)
# The real section, its sh block left out: the cases plant their own commands.
command_line = re.sub(r'```sh\n.*?```\n', '', command_line, flags=re.S)

BASE = f"""# t

```sh
tools/ok.sh    # a set-up command: parsed, not run
build/trifret --headless --start-song 12 --frames 5
```

See [the page](docs/page.md#a-heading).

{command_line}"""


def option_row(option):
    return next(line for line in BASE.splitlines() if line.startswith(f'| `{option}'))


# NAME, what the case does to the README, the body of tools/ok.sh (None: a good one) and its mode,
# the expected exit status, the expected message (a regular expression; empty: none).
CASES = [
    ('the base passes', lambda r: r, None, 0o755, 0, ''),
    ('a command the game refuses',
     lambda r: r.replace('--frames 5', '--frames 5 --no-such-option'), None, 0o755, 1,
     r'README.md:5: .*exited 2: .*--no-such-option'),
    ('an inline command the game refuses',
     lambda r: r + '\nRun `build/trifret --start-song 13`.\n', None, 0o755, 1, r'exited 2'),
    ('a missing script', lambda r: r.replace('tools/ok.sh', 'tools/gone.sh'), None, 0o755, 1,
     r'README.md:4: tools/gone.sh does not exist'),
    ('a script that does not parse', lambda r: r, 'if then fi\n', 0o755, 1,
     r'tools/ok.sh does not parse'),
    ('a script that is not executable', lambda r: r, None, 0o644, 1,
     r'tools/ok.sh is not executable'),
    ('a command of an unknown kind', lambda r: r.replace('tools/ok.sh', 'rm -rf /tmp/x'), None,
     0o755, 1, r"no way to check 'rm' safely"),
    ('an option the program lacks',
     lambda r: r.replace(option_row('--seed'), option_row('--seed').replace('--seed', '--sede')),
     None, 0o755, 1, r'the options table has --sede'),
    ('an option the table lacks', lambda r: r.replace(option_row('--seed') + '\n', ''), None,
     0o755, 1, r'names --seed, which the options table lacks'),
    ('a screen --until does not know', lambda r: r.replace('`Ajustes`', '`Ajustez`'), None,
     0o755, 1, r'--until Ajustez: .*exited 2'),
    ('a link to no file', lambda r: r.replace('docs/page.md#', 'docs/gone.md#'), None, 0o755, 1,
     r'link to docs/gone.md#a-heading: no such file'),
    ('a link to no heading', lambda r: r.replace('#a-heading', '#another'), None, 0o755, 1,
     r'link to docs/page.md#another: no such heading'),
]

failed = 0
with tempfile.TemporaryDirectory() as work:
    for name, plant, script, mode, want_rc, want in CASES:
        tree = os.path.join(work, 'tree')
        shutil.rmtree(tree, ignore_errors=True)
        # The real section names real scripts and pages.
        shutil.copytree(os.path.join(source, 'docs'), os.path.join(tree, 'docs'))
        shutil.copytree(os.path.join(source, 'tools'), os.path.join(tree, 'tools'),
                        ignore=shutil.ignore_patterns('__pycache__'))
        with open(os.path.join(tree, 'README.md'), 'w', encoding='utf-8') as f:
            f.write(plant(BASE))
        with open(os.path.join(tree, 'docs', 'page.md'), 'w', encoding='utf-8') as f:
            f.write('# Page\n\n## A heading\n')
        ok = os.path.join(tree, 'tools', 'ok.sh')
        with open(ok, 'w', encoding='utf-8') as f:
            f.write('#!/usr/bin/env bash\n' + (script or 'echo ok\n'))
        os.chmod(ok, mode)
        done = subprocess.run([sys.executable, checker, '--build', build, '--assets', assets,
                               '--source', tree], capture_output=True, text=True)
        out = done.stdout + done.stderr
        if done.returncode != want_rc or (want and not re.search(want, out)):
            print(f'FAIL {name}: exit {done.returncode} (wanted {want_rc}), wanted /{want}/ in:\n'
                  f'{out}')
            failed = 1
        else:
            print(f'ok   {name}')
sys.exit(failed)

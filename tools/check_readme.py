#!/usr/bin/env python3
"""Checks that every command the README shows runs, and that its links lead somewhere.

  tools/check_readme.py --build DIR [--assets DIR] [--source DIR]

- Each line of the README's `sh` code blocks, and each inline code span that is a command of ours
  (`tools/...`, `build/trifret ...`, perhaps after VAR=value): a script under tools/ must exist,
  be executable and parse (bash -n, or Python's compiler); it is not run (the set-up commands
  install and build). A `build/trifret` command is run against DIR's trifret in a sandbox (a
  temporary working folder, save folder and HOME), headless unless it writes a screenshot or only
  prints, stopped after a few hundred frames unless it ends of its own, and must exit 0.
- The command-line table: its options are exactly those `trifret --help` names (and --help), and
  every screen its `--until` row names is one that `--until` accepts.
- Every relative link in the README and in docs/*.md leads to a file that exists and, with an
  #anchor, to a heading of that file.

A command of any other kind fails the check: teach this script how to check it safely.
Prints one line per fault and exits 1 if there is one.
"""
import argparse
import os
import py_compile
import re
import shlex
import subprocess
import sys
import tempfile

ENV_WORD = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*=')
OPTION = re.compile(r'--[a-z][a-z-]*')
# A command may keep its own end; one that does not is stopped after this many frames.
FRAME_GUARD = '300'
TIMEOUT_S = 120

faults = []


def fault(where, what):
    faults.append(f'{where}: {what}')
    print(f'{where}: {what}')


def code_blocks(text):
    """(line number, command) for each command line of the sh code blocks."""
    out, lang, pending, start = [], None, '', 0
    for n, line in enumerate(text.splitlines(), 1):
        fence = re.match(r'^\s*```\s*(\S*)', line)
        if fence:
            lang = None if lang is not None else fence.group(1)
            continue
        if lang not in ('sh', 'bash', 'shell'):
            continue
        if not pending:
            start = n
        if line.rstrip().endswith('\\'):
            pending += line.rstrip()[:-1] + ' '
            continue
        command = (pending + line).strip()
        pending = ''
        if command and not command.startswith('#'):
            out.append((start, command))
    return out


def inline_commands(text):
    """(line number, command) for each inline code span outside code blocks that is ours."""
    out, in_block = [], False
    for n, line in enumerate(text.splitlines(), 1):
        if re.match(r'^\s*```', line):
            in_block = not in_block
            continue
        if in_block:
            continue
        for span in re.findall(r'`([^`]+)`', line):
            words = span.split()
            while words and ENV_WORD.match(words[0]):
                words = words[1:]
            if words and (words[0].startswith('tools/') or words[0] == 'build/trifret'):
                out.append((n, span))
    return out


def split_command(command):
    words = shlex.split(command, comments=True)
    env = {}
    while words and ENV_WORD.match(words[0]):
        key, value = words.pop(0).split('=', 1)
        env[key] = value
    return env, words


def check_script(where, source, path):
    full = os.path.join(source, path)
    if not os.path.isfile(full):
        return fault(where, f'{path} does not exist')
    if not os.access(full, os.X_OK):
        return fault(where, f'{path} is not executable')
    with open(full, encoding='utf-8', errors='replace') as f:
        first = f.readline()
    if 'python' in first or path.endswith('.py'):
        try:
            py_compile.compile(full, cfile=os.devnull, doraise=True)
        except py_compile.PyCompileError as e:
            fault(where, f'{path} does not compile: {e.msg.strip()}')
    else:
        done = subprocess.run(['bash', '-n', full], capture_output=True, text=True)
        if done.returncode != 0:
            fault(where, f'{path} does not parse: {done.stderr.strip()}')


def run_game(where, args, opts, sandbox, extra_env, expect_rc=0):
    """Runs trifret with the README's arguments in the safe form; returns its output."""
    args = [os.path.join(opts.build, a[len('build/'):]) if a.startswith('build/') else a
            for a in args]
    args = [os.path.join(sandbox, a[2:]) if a.startswith('~/') else a for a in args]
    for i, a in enumerate(args[:-1]):
        if a == '--songs':
            os.makedirs(os.path.join(sandbox, args[i + 1]), exist_ok=True)
    only_prints = '--help' in args or '-h' in args or '--list-songs' in args
    if not only_prints:
        if '--screenshot' not in args and '--headless' not in args:
            args.append('--headless')
        if '--frames' not in args and '--until' not in args and '--at-frame' not in args:
            args += ['--frames', FRAME_GUARD]
    if '--save-dir' not in args:
        args += ['--save-dir', os.path.join(sandbox, 'save')]
    if '--assets' not in args and opts.assets:
        args += ['--assets', opts.assets]
    env = dict(os.environ, HOME=sandbox, XDG_DATA_HOME=os.path.join(sandbox, 'data'), **extra_env)
    command = [os.path.join(opts.build, 'trifret')] + args
    try:
        done = subprocess.run(command, cwd=sandbox, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        fault(where, f'{shlex.join(command)} did not end within {TIMEOUT_S} s')
        return ''
    if done.returncode != expect_rc:
        last = (done.stderr.strip().splitlines() or [''])[-1]
        fault(where, f'{shlex.join(command)} exited {done.returncode}: {last}')
    return done.stdout + done.stderr


def check_command(where, command, opts, sandbox):
    try:
        env, words = split_command(command)
    except ValueError as e:
        return fault(where, f'cannot read the command {command!r}: {e}')
    if not words:
        return fault(where, f'no command in {command!r}')
    program = words[0]
    if program.startswith('tools/'):
        check_script(where, opts.source, program)
    elif program == 'build/trifret':
        run_game(where, words[1:], opts, sandbox, env)
    else:
        fault(where, f'no way to check {program!r} safely: teach tools/check_readme.py')


def section(text, title):
    """The lines of the section whose heading is `## title`."""
    m = re.search(rf'^## {re.escape(title)}\s*$(.*?)(?=^## |\Z)', text, re.M | re.S)
    return m.group(1) if m else ''


def check_options_table(readme, opts, sandbox):
    rows = [line for line in section(readme, 'Command line').splitlines()
            if line.startswith('| `-')]
    if not rows:
        return fault('README.md', 'no options table under "## Command line"')
    table = set()
    for row in rows:
        first = row.split('|')[1]
        table.update(OPTION.findall(first))
    usage = set(OPTION.findall(run_game('README.md --help', ['--help'], opts, sandbox, {})))
    for option in sorted(table - usage - {'--help'}):
        fault('README.md', f'the options table has {option}, which `trifret --help` does not name')
    for option in sorted(usage - table):
        fault('README.md', f'`trifret --help` names {option}, which the options table lacks')
    for row in rows:
        cells = row.split('|')
        if '--until' in cells[1]:
            for screen in re.findall(r'`([A-Za-z0-9_]+)`', cells[2]):
                run_game(f'README.md --until {screen}',
                         ['--headless', '--frames', '1', '--until', screen], opts, sandbox, {})


def slug(heading):
    text = re.sub(r'[`*_]', '', heading.strip().lower())
    return re.sub(r'[^\w\- ]', '', text).replace(' ', '-')


def check_links(path, source):
    text = open(os.path.join(source, path), encoding='utf-8').read()
    in_block = False
    for n, line in enumerate(text.splitlines(), 1):
        if re.match(r'^\s*```', line):
            in_block = not in_block
            continue
        if in_block:
            continue
        for target in re.findall(r'\]\(([^)\s]+)\)', line):
            if re.match(r'^[a-z]+:', target):
                continue
            file, _, anchor = target.partition('#')
            full = os.path.normpath(os.path.join(source, os.path.dirname(path), file)) if file \
                else os.path.join(source, path)
            if not os.path.exists(full):
                fault(f'{path}:{n}', f'link to {target}: no such file')
                continue
            if anchor and full.endswith('.md'):
                with open(full, encoding='utf-8') as f:
                    slugs = {slug(h) for h in re.findall(r'^#+\s+(.*)$', f.read(), re.M)}
                if anchor not in slugs:
                    fault(f'{path}:{n}', f'link to {target}: no such heading')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True, help='build folder with trifret')
    parser.add_argument('--assets', help='content folder for the runs (default: trifret\'s own)')
    parser.add_argument('--source', default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    opts = parser.parse_args()
    opts.build = os.path.abspath(opts.build)
    readme = open(os.path.join(opts.source, 'README.md'), encoding='utf-8').read()
    with tempfile.TemporaryDirectory(prefix='check-readme-') as sandbox:
        for n, command in code_blocks(readme) + inline_commands(readme):
            check_command(f'README.md:{n}', command, opts, sandbox)
        check_options_table(readme, opts, sandbox)
    docs = os.path.join(opts.source, 'docs')
    for path in ['README.md'] + sorted(
            os.path.join('docs', f) for f in os.listdir(docs) if f.endswith('.md')):
        check_links(path, opts.source)
    if faults:
        print(f'{len(faults)} fault(s) in what the README shows')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

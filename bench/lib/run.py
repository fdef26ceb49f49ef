"""bench/run.sh: builds the working tree (and, with --against, another
revision) in build directories of the benchmark's own, runs every row
(bench/lib/rows.py) against its peers and the other revision, and writes
the figures with the machine, the load and the revisions as JSON, and a
table on stdout.
"""
import argparse
import datetime
import fcntl
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import traceback

import harness
import rows

TOP = rows.TOP
TARGETS = ['tova', 'tovad', 'tovarun', 'file_statement_bench', 'list_load_bench']
YARDSTICKS = ['plain_lister', 'plain_pages', 'plain_rows']  # this build's only
PEERS = {'nnn': 'nnn', 'vifm': 'vifm', 'mc': 'mc', 'less': 'less', 'cp': 'coreutils',
         'rm': 'coreutils', 'mv': 'coreutils', 'tmux': 'tmux'}
TMPFS = '/tmp/tova-bench-tmpfs-%d' % os.getpid()
LOCK = '/tmp/tova-bench.lock'
TMPFS_SIZE = '1600m'  # 1 GiB moved at a time, and room


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def git(*args, cwd=TOP):
    return subprocess.run(['git'] + list(args), cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def build(src, directory, targets=TARGETS):
    jobs = str(min(os.cpu_count() or 2, 8))
    log('building %s in %s' % (src, directory))
    subprocess.run(['cmake', '-S', src, '-B', directory, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                    '-DTOVA_BENCHMARKS=ON'], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', directory, '-j', jobs, '--target'] + targets,
                   check=True, stdout=subprocess.DEVNULL)


def build_revision(rev):
    """REV checked out in a worktree of its own and built beside it; both
    kept for the next run."""
    sha = git('rev-parse', '--verify', rev + '^{commit}')
    short = sha[:10]
    src = '/tmp/tova-bench-src-%s' % short
    if not os.path.isdir(src):
        git('worktree', 'add', '--detach', src, sha)
    directory = '/tmp/tova-bench-%s' % short
    build(src, directory)
    subject = git('log', '-1', '--format=%s', sha)
    return rows.Build(short, directory, {'rev': sha, 'subject': subject, 'build': directory})


def ensure_peers():
    missing = sorted({pkg for prog, pkg in PEERS.items() if not shutil.which(prog)})
    if missing:
        log('installing the peers: ' + ' '.join(missing))
        env = dict(os.environ, DEBIAN_FRONTEND='noninteractive')
        r = subprocess.run(['apt-get', 'install', '-y', '-qq'] + missing, env=env)
        if r.returncode != 0:
            subprocess.run(['apt-get', 'update', '-qq'], env=env, check=True)
            subprocess.run(['apt-get', 'install', '-y', '-qq'] + missing, env=env, check=True)
    versions = {}
    for prog, args in (('nnn', ['-V']), ('vifm', ['--version']), ('mc', ['--version']),
                       ('less', ['--version']), ('cp', ['--version']), ('tmux', ['-V'])):
        out = subprocess.run([prog] + args, capture_output=True, text=True)
        versions[prog] = (out.stdout or out.stderr).strip().split('\n')[0]
    return versions


def fs_type(path):
    return subprocess.run(['stat', '-f', '-c', '%T', path], capture_output=True,
                          text=True).stdout.strip()


def mount_tmpfs():
    """A small tmpfs of the benchmark's own (root), else /dev/shm."""
    if os.geteuid() == 0:
        os.makedirs(TMPFS, exist_ok=True)
        r = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=' + TMPFS_SIZE, 'tova-bench',
                            TMPFS])
        if r.returncode == 0:
            return TMPFS, True
    if fs_type('/dev/shm') == 'tmpfs':
        return tempfile.mkdtemp(prefix='tova-bench-', dir='/dev/shm'), False
    return None, False


def summarise(r):
    """Medians, the ratios against each peer, yardstick and the earlier
    build, the best peer (the one with the lowest median)."""
    out = dict(r)
    vals = r['values']
    out['summary'] = {k: harness.summary(v) for k, v in vals.items()}
    ours = vals[r['ours']]
    out['ratios'] = {}
    for p in r['peers'] + r['yardsticks']:
        out['ratios']['%s/%s' % (r['ours'], p)] = harness.ratios(ours, vals[p])
    # A row with no peer is quoted against its yardstick.
    others = r['peers'] or r['yardsticks']
    if others:
        best = min(others, key=lambda p: statistics.median(vals[p]))
        out['best_peer'] = best
        out['ratio_best'] = harness.ratios(ours, vals[best])
        if r['against']:
            out['ratios']['%s/%s' % (r['against'], best)] = harness.ratios(vals[r['against']],
                                                                           vals[best])
    if r['against']:
        key = '%s/%s' % (r['ours'], r['against'])
        out['ratios'][key] = harness.ratios(ours, vals[r['against']])
    return out


def fmt(v, unit):
    if v is None:
        return '-'
    if unit == 'ms':
        return '%.2f' % v
    if unit == '/s':
        return '%.2f' % v
    return '%d' % round(v)


def fmt_ratio(r):
    return '-' if not r else '%.2f (%.2f-%.2f)' % (r['median'], r['min'], r['max'])


def table(results):
    lines = []
    head = '%-19s %-4s %10s  %-22s %-19s' % ('row', 'unit', 'ours', 'best peer', 'ours/peer ')
    against = any(s.get('against') for s in results.values())
    if against:
        head += ' %10s %-19s' % ('earlier', 'ours/earlier')
    lines.append(head)
    for name, s in results.items():
        if 'error' in s:
            lines.append('%-19s failed: %s' % (name, s['error']))
            continue
        unit = s['unit']
        med = lambda k: s['summary'][k]['median']
        peer = s.get('best_peer')
        r = s.get('ratio_best')
        line = '%-19s %-4s %10s  %-22s %-18s%s' % (
            name, unit, fmt(med(s['ours']), unit),
            ('%s %s' % (peer, fmt(med(peer), unit))) if peer else '-', fmt_ratio(r),
            ' ' if not r else '*' if r['median'] > 1.0 else ' ')
        if against:
            a = s.get('against')
            line += ' %10s %-19s' % (fmt(med(a), unit) if a else '-',
                                     fmt_ratio(s['ratios'].get('%s/%s' % (s['ours'], a)))
                                     if a else '-')
        lines.append(line)
        shown = {s['ours'], s.get('against'), peer}
        others = [k for k in s['values'] if k not in shown]
        if others:
            lines.append('%-19s      %s' % ('', ', '.join('%s %s' % (k, fmt(med(k), unit))
                                                          for k in others)))
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(prog='bench/run.sh', description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--against', help='another revision, built and run in turns with this one')
    ap.add_argument('--rounds', type=int, help='rounds of every row (default: each row its own)')
    ap.add_argument('--only', help='rows, separated by commas (see --list)')
    ap.add_argument('--out', help='the JSON file (default bench/results/DATE-REV.json)')
    ap.add_argument('--list', action='store_true', help='the rows and their default rounds')
    ap.add_argument('--keep', action='store_true', help='keep the workspace (for a look)')
    a = ap.parse_args()
    if a.list:
        for name, (fn, n) in rows.ROWS.items():
            print('%-20s %3d  %s' % (name, n, (fn.__doc__ or '').strip().split('\n')[0]))
        return 0
    names = list(rows.ROWS) if not a.only else a.only.split(',')
    for n in names:
        if n not in rows.ROWS:
            ap.error('no row %r (see --list)' % n)

    # One run at a time: a second would share the build directory and the
    # machine with the first.
    lock = open(LOCK, 'w')
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        log('another bench/run.sh is running (%s): waiting for it' % LOCK)
        fcntl.flock(lock, fcntl.LOCK_EX)
    # A run ended from outside still unmounts its tmpfs and ends its tmux.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    t_start = time.monotonic()
    versions = ensure_peers()
    head = git('rev-parse', 'HEAD')
    dirty = git('status', '--porcelain', '--untracked-files=no')
    this = rows.Build('work', '/tmp/tova-bench-worktree',
                      {'rev': head, 'subject': git('log', '-1', '--format=%s'),
                       'modified_files': len(dirty.splitlines()) if dirty else 0,
                       'modified': git('diff', '--name-only', 'HEAD').splitlines(),
                       'build': '/tmp/tova-bench-worktree'})
    build(TOP, this.dir, TARGETS + YARDSTICKS)
    builds = [this]
    if a.against:
        builds.append(build_revision(a.against))

    stamp = datetime.datetime.now(datetime.timezone.utc)
    out = a.out or os.path.join(TOP, 'bench', 'results', '%s-%s.json' % (
        stamp.strftime('%Y%m%d-%H%M%S'), head[:10] + ('+' if dirty else '')))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)

    work = tempfile.mkdtemp(prefix='tova-bench-run-', dir='/tmp')
    disk = os.path.join(work, 'disk')
    os.makedirs(disk)
    if fs_type(disk) == 'tmpfs':
        log('/tmp is a tmpfs here: the disk rows would not be on a disk')
    tmpfs, mounted = mount_tmpfs()
    doc = {'date': stamp.isoformat(timespec='seconds'), 'machine': harness.machine(),
           'load': {'before': harness.loadavg()},
           'revisions': {'this': this.rev, 'against': builds[1].rev if a.against else None},
           'peers': versions, 'disk': {'path': disk, 'type': fs_type(disk)},
           'tmpfs': {'path': tmpfs, 'size': TMPFS_SIZE if mounted else None},
           'rounds': a.rounds, 'rows': {}}
    results = doc['rows']
    ctx = rows.Context(work, builds, disk, tmpfs)
    try:
        for name in names:
            fn, default = rows.ROWS[name]
            n = a.rounds or default
            if tmpfs is None and name in ('delete-tmpfs', 'move-big', 'move-small'):
                results[name] = {'error': 'no tmpfs here'}
                continue
            log('%s: %d rounds' % (name, n))
            t0 = time.monotonic()
            load0 = harness.loadavg()
            try:
                ctx.fresh_tmux()
                s = summarise(fn(ctx, n))
                s['rounds'] = n
                s['seconds'] = round(time.monotonic() - t0, 1)
                s['load'] = {'before': load0, 'after': harness.loadavg()}
                results[name] = s
            except Exception as e:
                traceback.print_exc()
                results[name] = {'error': '%s: %s' % (type(e).__name__, str(e).split('\n')[0])}
            doc['load']['after'] = harness.loadavg()
            harness.dump(out, doc)
    finally:
        ctx.close()
        if mounted:
            subprocess.run(['umount', TMPFS])
            os.rmdir(TMPFS)
        elif tmpfs:
            shutil.rmtree(tmpfs, ignore_errors=True)
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)
    doc['load']['after'] = harness.loadavg()
    doc['seconds'] = round(time.monotonic() - t_start, 1)
    harness.dump(out, doc)
    m = doc['machine']
    print('%s, %d processors (%s); load %s before, %s after; %.0f s' % (
        doc['date'], m['nproc'], m['cpu'], ' '.join(map(str, doc['load']['before'])),
        ' '.join(map(str, doc['load']['after'])), doc['seconds']))
    print('this: %s%s' % (this.rev['rev'][:10], ' with %d modified files' %
                          this.rev['modified_files'] if this.rev['modified_files'] else ''))
    if a.against:
        print('earlier: %s %s' % (builds[1].rev['rev'][:10], builds[1].rev['subject'][:60]))
    print('medians of %s rounds; ratios: the median of the per-round ratios (min-max); '
          '* behind the best peer' % (a.rounds or 'each row\'s'))
    print(table(results))
    print('figures: %s' % out)
    return 1 if any('error' in s for s in results.values()) else 0


if __name__ == '__main__':
    sys.exit(main())

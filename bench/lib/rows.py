"""The rows of bench/run.sh. Each row runs this build's program ("ours"), an
earlier revision's when one is given ("against") and the peers a user would
pick instead, in paired rounds (harness.paired), and returns its figures.

A row is a function of the Context and its number of rounds that returns a
dict: what, unit, ours (the label of this build's contender), against (that
of the earlier build's, or None), peers (labels), yardsticks (labels of the
programs of bench/yardsticks/, what any program must do for the same
screen), values ({label: [one figure per round]}), and anything else worth
keeping (extra).
"""
import os
import shutil
import subprocess
import time

import harness
from harness import Pane

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Build:
    """One revision's build directory."""

    def __init__(self, label, directory, rev):
        self.label = label
        self.dir = directory
        self.rev = rev

    def prog(self, name):
        for p in (os.path.join(self.dir, name), os.path.join(self.dir, 'bench', name),
                  os.path.join(self.dir, 'bench', 'yardsticks', name)):
            if os.path.exists(p):
                return p
        raise FileNotFoundError('%s: no %s' % (self.dir, name))


class Context:
    """The workspace of one run: its fixtures (made on first use), the tmux
    server, the builds."""

    def __init__(self, work, builds, disk, tmpfs):
        self.work = work
        self.builds = builds  # [this build, the earlier one or nothing]
        self.disk = disk
        self.tmpfs = tmpfs
        self.home = os.path.join(work, 'home')
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(os.path.join(work, 'tmp'), exist_ok=True)
        self.env = dict(os.environ, LANG='C.UTF-8', LC_ALL='C.UTF-8', HOME=self.home,
                        TMPDIR=os.path.join(work, 'tmp'))
        self.env.pop('TMUX', None)
        self._made = {}
        self.servers = 0
        self.tmux = None

    def fresh_tmux(self):
        """A tmux server of its own for each row: one that has run many
        panes answers and starts programs more slowly (nnn's first frame
        took four times as long in the fourth row as in the first)."""
        self.close()
        self.servers += 1
        self.tmux = harness.Tmux(os.path.join(self.work, 'tmux%d.sock' % self.servers), self.env)

    def close(self):
        if self.tmux:
            self.tmux.stop()
            self.tmux = None

    def contenders(self, prog):
        """[(label, build)] of this build and the earlier one."""
        out = [(prog, self.builds[0])]
        if len(self.builds) > 1:
            out.append(('%s@%s' % (prog, self.builds[1].label), self.builds[1]))
        return out

    def made(self, name, make):
        if name not in self._made:
            self._made[name] = make()
        return self._made[name]

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    # The fixtures.
    def demo(self):
        def make():
            d = self.path('demo')
            shutil.copytree(os.path.join(TOP, 'demo'), d, symlinks=True)
            subprocess.run(['./stamp_dates.sh'], cwd=d, check=True)
            return d
        return self.made('demo', make)

    def full(self):
        """The list benchmark's archive, whose list fills the largest tables
        (SMAX 585, IMAX 819), with the demo's keys and colours and no CHECK,
        so that every section is built before the first frame."""
        def make():
            d = self.path('full')
            subprocess.run([self.builds[0].prog('list_load_bench'), '--generate', d], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(d, 'TOVA.CFG'), 'ab') as f:
                f.write(b''.join(s + b'\r\n' for s in (
                    b'[KEY]', b'01 [UP]', b'02 [DN]', b'03 [<-]', b'04 [->]', b'05 [RLDN]',
                    b'06 [RLUP]', b'07 F', b'08 E', b'09 R', b'10 L', b'11 B', b'12 [SPACE]',
                    b'13 [HOME]', b'14 [DEL]', b'15 C', b'16 M', b'17 X', b'18 [HELP]',
                    b'19 Q,[ESC]', b'[COLOR]', b'2:3:E:F:20E:6')))
            return d
        return self.made('full', make)

    def full_copy(self, name, lines):
        """The full archive's list and configuration in a directory of its
        own with LINES added to the configuration; the logs stay on C."""
        def make():
            full = self.full()
            d = self.path(name)
            os.makedirs(d)
            for f in ('TOVA.CFG', 'BENCH.LST'):
                shutil.copy(os.path.join(full, f), d)
            with open(os.path.join(d, 'TOVA.CFG'), 'ab') as f:
                f.write(b''.join(s + b'\r\n' for s in lines))
            return d
        return self.made(name, make)

    def checked(self):
        # CHECK=10: the loader builds the first section and leaves the others
        # to the idle re-scan.
        return self.full_copy('checked', [b'[MODE]', b'CHECK=10'])

    def handoff(self):
        return self.full_copy('handoff', [b'[FUNC]', b'01 true\ttrue', b'02 macro\t(ONE',
                                          b'[MCR]', b'(ONE', b'true', b')'])

    def dirs(self):
        """c/TOP: 510 empty files; c/SUB beside it: 509 (510 entries with
        its ".."). C:\\ lists SUB first."""
        def make():
            c = self.path('c')
            for sub, n in (('TOP', 510), ('SUB', 509)):
                os.makedirs(os.path.join(c, sub))
                for i in range(1, n + 1):
                    open(os.path.join(c, sub, 'file%03d.txt' % i), 'w').close()
            return c
        return self.made('dirs', make)

    def yardstick(self, name):
        """bench/yardsticks/NAME, as this build built it."""
        return self.builds[0].prog(name)


# The programs' screens: what marks each one's first complete frame.
TOVA_DEMO = ['TOVA  Ver1.01', '古いログの置き場', 'カーソルを右に', '╰']
TOVA_TABLES = ['TOVA  Ver1.01', 'Collection', 'Board 20', '╰']
TOVAD_TOP = ['TOVA  Ver1.01', 'FILE051', '╰', '終了']


def tova_demo_spec(ctx, build):
    demo = ctx.demo()
    return dict(argv=[build.prog('tova')], cwd=demo, markers=TOVA_DEMO,
                env=['TOVA_DRIVES=D=%s;C=%s;Z=/' % (demo, ctx.home), 'TOVA_DEMO=D:'])


def tova_tables_spec(ctx, build, checked):
    if checked:
        return dict(argv=[build.prog('tova')], cwd=ctx.checked(), markers=TOVA_TABLES,
                    env=['TOVA_DRIVES=C=%s;D=%s' % (ctx.full(), ctx.checked())])
    return dict(argv=[build.prog('tova')], cwd=ctx.full(), markers=TOVA_TABLES,
                env=['TOVA_DRIVES=C=%s' % ctx.full()])


def tovad_spec(ctx, build, cwd):
    c = ctx.dirs()
    return dict(argv=[build.prog('tovad'), '/CD:\\TOVA.CFG'], cwd=cwd, markers=TOVAD_TOP,
                env=['TOVA_DRIVES=C=%s;D=%s;T=%s' % (c, ctx.demo(), os.path.join(c, 'TOP'))])


def peer_frame_specs(ctx):
    """The peers' first frames on the 510-entry directory."""
    top = os.path.join(ctx.dirs(), 'TOP')
    return {
        'nnn': dict(argv=['nnn'], cwd=top, markers=['/c/TOP', 'file021.txt', '1/510']),
        'vifm': dict(argv=['vifm', '--no-configs', top, top], cwd=top,
                     markers=['/c/TOP', 'file021.txt', '1/511']),
        'mc': dict(argv=['mc', '-u'], cwd=top, markers=['/c/TOP', 'file015.txt', '10Quit']),
        'lister': dict(argv=[ctx.yardstick('plain_lister'), top], cwd=top,
                       markers=['file001.txt', 'file022.txt', '511']),
    }


REST_S = 0.15


def frame_contender(ctx, spec, at_rest=None):
    """One first frame; with a list at_rest, also the time to the screen
    the program then keeps for REST_S (an early first screen, then the rest
    of the load, shows as the two apart; so would an idle task that changes
    the screen)."""
    pane = Pane(ctx.tmux, spec['cwd'])

    def run():
        ms = pane.first_frame(spec['argv'], spec['markers'], spec.get('env', ()), spec['cwd'],
                              REST_S if at_rest is not None else 0)
        pane.idle()
        if at_rest is None:
            return ms
        at_rest.append(ms[1])
        return ms[0]
    return run


def frame_row(ctx, rounds, what, prog, spec_of, peers=('nnn', 'vifm', 'mc', 'lister'),
              at_rest=False):
    specs = {label: spec_of(build) for label, build in ctx.contenders(prog)}
    ours = list(specs) if at_rest else []
    peer_specs = peer_frame_specs(ctx)
    for p in peers:
        specs[p] = peer_specs[p]
    rest = {label: [] for label in ours}
    runs = {label: frame_contender(ctx, s, rest.get(label)) for label, s in specs.items()}
    for run in runs.values():  # the caches warmed for each
        run()
    for v in rest.values():
        v.clear()
    values = harness.paired(runs, rounds)
    for label in ours:
        values[label + ' at rest'] = rest[label]
    pane = Pane(ctx.tmux, ctx.work)
    calls = {label: harness.frame_syscalls(pane, s['argv'], s['markers'], s.get('env', ()),
                                           s['cwd'], ctx.path('strace.txt'))
             for label, s in specs.items()}
    return row(ctx, what, 'ms', prog, peers, values,
               commands={k: ' '.join(s['argv']) for k, s in specs.items()},
               syscalls_to_first_frame=calls)


# The programs of the yardsticks' folder: what any program must do for the
# same screen, not programs a user would pick instead.
YARDSTICK_LABELS = ('lister', 'plain ncurses')


def row(ctx, what, unit, prog, peers, values, **extra):
    labels = [label for label, _ in ctx.contenders(prog)]
    return dict(what=what, unit=unit, ours=labels[0],
                against=labels[1] if len(labels) > 1 else None,
                peers=[p for p in peers if p not in YARDSTICK_LABELS],
                yardsticks=[p for p in peers if p in YARDSTICK_LABELS], values=values,
                extra=extra)


def first_frame_demo(ctx, rounds):
    """tova's first frame on the demo against nnn, vifm and mc on 510 entries."""
    return frame_row(ctx, rounds, 'first frame, demo', 'tova',
                     lambda b: tova_demo_spec(ctx, b))


def first_frame_tables_check(ctx, rounds):
    """The first frame on the full tables (585 sections) with CHECK=10."""
    return frame_row(ctx, rounds, 'first frame, full tables (585 sections), CHECK=10', 'tova',
                     lambda b: tova_tables_spec(ctx, b, True))


def first_frame_tables(ctx, rounds):
    """The first frame on the full tables without CHECK, and the time to
    the screen after the load, since the first may come before every
    section is built."""
    return frame_row(ctx, rounds, 'first frame, full tables (585 sections), no CHECK', 'tova',
                     lambda b: tova_tables_spec(ctx, b, False), at_rest=True)


def filer_frame(ctx, rounds):
    """tovad's first frame on 510 entries, the peers' on the same."""
    top = os.path.join(ctx.dirs(), 'TOP')
    return frame_row(ctx, rounds, 'tovad first frame, 510 entries', 'tovad',
                     lambda b: tovad_spec(ctx, b, top))


def filer_enter(ctx, rounds):
    """Enter on a 510-entry directory inside the running program, to the
    first poll that shows its listing; each program started afresh in the
    parent directory for each round, settled, and brought onto the
    directory before the clock starts."""
    c = ctx.dirs()
    specs = {}
    for label, build in ctx.contenders('tovad'):
        s = tovad_spec(ctx, build, c)
        s.update(ready=['TOVA  Ver1.01', '<SUB', '╰'], setup=[],
                 key='Enter', markers=['C:\\SUB', 'FILE050', '510個'])
        specs[label] = s
    specs['nnn'] = dict(argv=['nnn'], cwd=c, ready=['SUB/', '1/2'], setup=[], key='Enter',
                        markers=['/c/SUB', 'file021.txt', '1/509'])
    # vifm starts on "..": one line down is SUB.
    specs['vifm'] = dict(argv=['vifm', '--no-configs', c, c], cwd=c, ready=['TOP/', '1/3'],
                         setup=[('j', ['2/3'])], key='l',
                         markers=['/c/SUB', 'file021.txt', '1/510'])
    # mc starts on "/..": Down puts SUB on its mini-status line.
    specs['mc'] = dict(argv=['mc', '-u'], cwd=c, ready=['/TOP', '10Quit'],
                       setup=[('Down', ['│/SUB' + ' ' * 30])], key='Enter',
                       markers=['/c/SUB', 'file015.txt'])

    def contender(s, trace=None):
        pane = Pane(ctx.tmux, s['cwd'])

        def run():
            pane.first_frame(s['argv'], s['ready'], s.get('env', ()), s['cwd'])
            pane.settle(0.1)
            for key, shows in s['setup']:
                pane.wait_for(pane.keys(key), shows)
                pane.settle(0.1)
            if trace:
                calls = harness.key_syscalls(pane, s['key'], s['markers'], trace)
                pane.idle()
                return calls
            ms = pane.key_to_frame(s['key'], s['markers'])
            pane.idle()
            return ms
        return run
    runs = {label: contender(s) for label, s in specs.items()}
    for run in runs.values():
        run()
    values = harness.paired(runs, rounds)
    calls = {label: contender(s, ctx.path('strace.txt'))() for label, s in specs.items()}
    return row(ctx, 'entering a 510-entry subdirectory', 'ms', 'tovad', ('nnn', 'vifm', 'mc'),
               values, commands={k: ' '.join(s['argv']) + ' ; ' + s['key']
                                 for k, s in specs.items()},
               syscalls_key_to_frame=calls)


def handoff(ctx, rounds):
    """tovarun tova on the full tables, F1 runs `true` through EMS: from the
    key to tova's screen complete again (the title written once more and
    every marker on the pane); against a bare `tovarun true` of this build,
    from handing it to tmux to its end; beside them the same through the
    temporary file, and a macro's command line."""
    d = ctx.handoff()
    env = ['TOVA_DRIVES=C=%s;D=%s;Z=/' % (ctx.full(), d), 'TMP=' + ctx.path('tmp')]
    title = b'TOVA  Ver1.01'

    def round_trip(build, key='F1', launcher_args=()):
        pane = Pane(ctx.tmux, d)
        pipe = ctx.path('handoff-%s.out' % pane.name)
        argv = [build.prog('tovarun')] + list(launcher_args) + [build.prog('tova')]

        def run():
            pane.pipe(pipe)
            pane.first_frame(argv, TOVA_TABLES, env)
            pane.settle(0.1)
            before = harness.read_bytes(pipe).count(title)
            t0 = pane.keys(key)
            seconds, _ = pane.wait_for(
                t0, TOVA_TABLES, check=lambda _: harness.read_bytes(pipe).count(title) > before)
            pane.idle()
            return seconds * 1e3
        return run
    runs = {label: round_trip(b) for label, b in ctx.contenders('tova')}
    # Beside them: through the temporary file instead of EMS, and F2, a
    # macro whose one statement is the command line `true`.
    runs['tova, file'] = round_trip(ctx.builds[0], 'F1', ['-e', '0'])
    runs['tova, macro'] = round_trip(ctx.builds[0], 'F2')
    bare = Pane(ctx.tmux, d)
    true_argv = [ctx.builds[0].prog('tovarun'), '/bin/true']

    dead = []

    def bare_true():
        end, pane_dead = bare.until_dead(true_argv, env)
        bare.idle()
        dead.append(pane_dead)
        return end
    runs['tovarun true'] = bare_true
    for run in runs.values():
        run()
    dead.clear()
    values = harness.paired(runs, rounds)
    # Beside it, when tmux had marked that pane dead.
    values['tovarun true, pane dead'] = dead
    return row(ctx, 'hand-off round trip (F1 runs true, EMS)', 'ms', 'tova', ['tovarun true'],
               values, commands={'tovarun true': ' '.join(true_argv)})


# Memory and wake-ups.
def peak_rss(ctx, rounds, prog, spec_of, what):
    """VmHWM of the program once its first frame stood still for 300 ms,
    with the parts of its resident set: the peers on the 510-entry
    directory."""
    specs = {label: spec_of(build) for label, build in ctx.contenders(prog)}
    specs['nnn'] = peer_frame_specs(ctx)['nnn']
    parts = {label: [] for label in specs}

    def contender(label, s):
        pane = Pane(ctx.tmux, s['cwd'])

        def run():
            pane.first_frame(s['argv'], s['markers'], s.get('env', ()), s['cwd'])
            pane.settle(0.3)
            st = harness.proc_status(pane.pid())
            pane.idle()
            parts[label].append(st)
            return st['VmHWM']
        return run
    runs = {label: contender(label, s) for label, s in specs.items()}
    values = harness.paired(runs, rounds)
    medians = {}
    for label, sts in parts.items():
        keys = sts[0].keys()
        medians[label] = {k: sorted(s[k] for s in sts)[len(sts) // 2] for k in keys}
    return row(ctx, what, 'kB', prog, ['nnn'], values, parts_kb=medians,
               commands={k: ' '.join(s['argv']) for k, s in specs.items()})


def rss_demo(ctx, rounds):
    """Peak RSS of tova on the demo against nnn on 510 entries."""
    return peak_rss(ctx, rounds, 'tova', lambda b: tova_demo_spec(ctx, b),
                    'peak RSS, tova on the demo against nnn on 510 entries')


def rss_filer(ctx, rounds):
    """Peak RSS of tovad and nnn on the same 510 entries."""
    top = os.path.join(ctx.dirs(), 'TOP')
    return peak_rss(ctx, rounds, 'tovad', lambda b: tovad_spec(ctx, b, top),
                    'peak RSS, tovad and nnn on the same 510 entries')


IDLE_SECONDS = 10


def idle_wakeups(ctx, rounds):
    """Voluntary context switches per second while nothing is typed: tova
    on the demo through tovarun with its clock on (the launcher, which only
    waits, apart), nnn on the 510-entry directory, less on a text file, all
    of them at once in panes of their own for IDLE_SECONDS after 2 s of
    rest."""
    demo = ctx.demo()
    top = os.path.join(ctx.dirs(), 'TOP')
    specs = {}
    for label, build in ctx.contenders('tova'):
        specs[label] = dict(argv=[build.prog('tovarun'), build.prog('tova')], cwd=demo,
                            markers=TOVA_DEMO,
                            env=['TOVA_DRIVES=D=%s;C=%s;Z=/' % (demo, ctx.home), 'TOVA_DEMO=D:',
                                 'PATH=%s:%s' % (build.dir, os.environ.get('PATH', ''))])
    specs['nnn'] = dict(argv=['nnn'], cwd=top, markers=['/c/TOP', 'file021.txt', '1/510'])
    text = ctx.path('text.txt')
    shutil.copy(os.path.join(TOP, 'README.md'), text)
    specs['less'] = dict(argv=['less', text], cwd=ctx.work, markers=['# TOVA for Linux terminals'])
    panes = {label: Pane(ctx.tmux, s['cwd']) for label, s in specs.items()}
    values = {label: [] for label in specs}
    launcher = {label: [] for label, _ in ctx.contenders('tova')}
    for _ in range(rounds):
        pids = {}
        for label, s in specs.items():
            panes[label].first_frame(s['argv'], s['markers'], s.get('env', ()), s['cwd'])
        time.sleep(2)
        for label, pane in panes.items():
            pid = pane.pid()
            if label in launcher:
                with open('/proc/%d/task/%d/children' % (pid, pid)) as f:
                    child = int(f.read().split()[0])
                pids[label] = (child, pid)
            else:
                pids[label] = (pid, None)
        clocks = {label: harness.clock_text(panes[label].screen()) for label in launcher}
        before = {label: [harness.proc_status(p)['voluntary_ctxt_switches'] if p else 0
                          for p in ps] for label, ps in pids.items()}
        time.sleep(IDLE_SECONDS)
        for label, ps in pids.items():
            after = [harness.proc_status(p)['voluntary_ctxt_switches'] if p else 0 for p in ps]
            values[label].append((after[0] - before[label][0]) / IDLE_SECONDS)
            if label in launcher:
                launcher[label].append((after[1] - before[label][1]) / IDLE_SECONDS)
                now = harness.clock_text(panes[label].screen())
                if not clocks[label] or clocks[label] == now:
                    raise RuntimeError("%s's clock did not tick (%r, %r)" %
                                       (label, clocks[label], now))
        for pane in panes.values():
            pane.idle()
    return row(ctx, 'idle wake-ups per second (tova with its clock on)', '/s', 'tova',
               ['nnn', 'less'],
               values, launcher_per_s=launcher, seconds=IDLE_SECONDS)


# Bytes.
def frame_bytes(ctx, rounds):
    """The bytes of the first frame alone (no tick of the clock among them),
    and how often the title was written in them (once: one full draw)."""
    top = os.path.join(ctx.dirs(), 'TOP')
    specs = {}
    for label, build in ctx.contenders('tova'):
        specs[label] = tova_tables_spec(ctx, build, False)
        specs[label.replace('tova', 'tova demo', 1)] = tova_demo_spec(ctx, build)
    for label, build in ctx.contenders('tovad'):
        specs[label] = tovad_spec(ctx, build, top)
    specs['nnn'] = peer_frame_specs(ctx)['nnn']
    titles = {label: [] for label in specs}

    def contender(label, s):
        pane = Pane(ctx.tmux, s['cwd'])
        pipe = ctx.path('bytes-%s.out' % pane.name)

        def run():
            n, data = harness.frame_bytes(pane, s['argv'], s['markers'], s.get('env', ()), pipe,
                                          clock=label != 'nnn')
            titles[label].append(data.count(b'TOVA  Ver1.01'))
            return n
        return run
    runs = {label: contender(label, s) for label, s in specs.items()}
    values = harness.paired(runs, rounds)
    return row(ctx, 'first frame bytes, full tables (tova demo, tovad: extra)', 'B', 'tova',
               ['nnn'], values, titles_written=titles)


def cursor_bytes(ctx, rounds):
    """The bytes of one cursor move down in tova's item pane (full tables)
    against a plain ncurses program (bench/yardsticks/plain_rows.c) that
    moves the same bar over the same rows of the same screen."""
    specs = {label: tova_tables_spec(ctx, b, False) for label, b in ctx.contenders('tova')}
    screen = ctx.path('cursor-screen.txt')
    values = {label: [] for label in specs}
    values['plain ncurses'] = []
    for label, s in specs.items():
        pane = Pane(ctx.tmux, s['cwd'])
        pane.pipe(ctx.path('cursor-%s.out' % pane.name))
        pane.first_frame(s['argv'], s['markers'], s['env'])
        pane.settle(0.2)
        harness.key_bytes(pane, 'Right', True)
        if not os.path.exists(screen):
            with open(screen, 'w') as f:
                f.write(pane.screen() + '\n')
        for _ in range(rounds):
            values[label].append(harness.key_bytes(pane, 'Down', True))
        pane.idle()
    pane = Pane(ctx.tmux, ctx.work)
    pane.pipe(ctx.path('cursor-plain.out'))
    pane.first_frame([ctx.yardstick('plain_rows'), screen, '2'], ['Board 20'])
    pane.settle(0.2)
    for _ in range(rounds):
        values['plain ncurses'].append(harness.key_bytes(pane, 'j', False))
    pane.idle()
    return row(ctx, 'one cursor move down, item pane (bytes)', 'B', 'tova', ['plain ncurses'],
               values)


def clock_bytes(ctx, rounds):
    """The bytes of each change of tova's title clock while it sits idle on
    the demo (the first change after the start, which places the cursor
    afresh, left out): the median of five changes a round."""
    demo_specs = {label: tova_demo_spec(ctx, b) for label, b in ctx.contenders('tova')}
    ticks = {label: [] for label in demo_specs}

    def contender(label, s):
        pane = Pane(ctx.tmux, s['cwd'])
        pipe = ctx.path('clock-%s.out' % pane.name)

        def run():
            pane.pipe(pipe)
            pane.first_frame(s['argv'], s['markers'], s['env'])
            pane.settle(0.2)
            got = []
            for _ in range(6):
                before = pane.piped()
                t = time.monotonic()
                while pane.piped() == before:
                    if time.monotonic() - t > 3:
                        raise TimeoutError('the clock did not tick')
                    time.sleep(0.002)
                pane.settle(0.05)
                got.append(pane.piped() - before)
            pane.idle()
            ticks[label].append(got)
            return sorted(got[1:])[2]
        return run
    runs = {label: contender(label, s) for label, s in demo_specs.items()}
    values = harness.paired(runs, rounds)
    return row(ctx, 'bytes of one change of the clock, demo', 'B', 'tova', [], values,
               ticks=ticks)


GUIDE_KEYS = ['End', 'NPage', 'NPage', 'PPage']  # the demo's HELP key, then its pages


def guide_bytes(ctx, rounds, tables):
    """Opening the key guide and turning its pages, against plain ncurses
    (bench/yardsticks/plain_pages.c) going through the same screens with
    their colours: the bytes of the four keys together, each key's apart."""
    specs = {label: tova_tables_spec(ctx, b, False) if tables else tova_demo_spec(ctx, b)
             for label, b in ctx.contenders('tova')}
    prefix = ctx.path('guide-%s-' % ('tables' if tables else 'demo'))
    per_key = {label: [] for label in list(specs) + ['plain ncurses']}

    def contender(label, s):
        pane = Pane(ctx.tmux, s['cwd'])
        pipe = ctx.path('guide-%s.out' % pane.name)

        def run():
            pane.pipe(pipe)
            pane.first_frame(s['argv'], s['markers'], s['env'])
            pane.settle(0.3)
            keep = not os.path.exists(prefix + '0.txt')

            def screen(n):
                if keep:
                    with open('%s%d.txt' % (prefix, n), 'w') as f:
                        f.write(pane.screen(colours=True) + '\n')
            screen(0)
            got = []
            for k in GUIDE_KEYS:
                got.append(harness.key_bytes(pane, k, True, 0.3))
                screen(len(got))
            pane.idle()
            per_key[label].append(got)
            return sum(got)
        return run
    runs = {label: contender(label, s) for label, s in specs.items()}
    first = next(iter(runs.values()))
    first()
    plain = Pane(ctx.tmux, ctx.work)
    plain_pipe = ctx.path('guide-plain.out')
    screens = ['%s%d.txt' % (prefix, n) for n in range(len(GUIDE_KEYS) + 1)]

    def plain_run():
        plain.pipe(plain_pipe)
        plain.first_frame([ctx.yardstick('plain_pages')] + screens, ['TOVA  Ver1.01', '╰'])
        plain.settle(0.3)
        got = [harness.key_bytes(plain, 'j', False, 0.3) for _ in GUIDE_KEYS]
        plain.idle()
        per_key['plain ncurses'].append(got)
        return sum(got)
    runs['plain ncurses'] = plain_run
    for v in per_key.values():
        v.clear()
    values = harness.paired(runs, rounds)
    return row(ctx, 'key guide: open, page down twice, page up (bytes), %s' %
               ('full tables' if tables else 'demo'), 'B', 'tova', ['plain ncurses'], values,
               keys=GUIDE_KEYS, per_key=per_key)


def guide_demo(ctx, rounds):
    """The key guide's bytes on the demo against plain ncurses."""
    return guide_bytes(ctx, rounds, False)


def guide_tables(ctx, rounds):
    """The key guide's bytes on the full tables against plain ncurses."""
    return guide_bytes(ctx, rounds, True)


# Whole processes.
def list_load(ctx, rounds, generate=()):
    """Loading the full tables and building every section (list_load_bench)
    against find over the same tree, as whole processes."""
    if generate:
        def make():
            d = ctx.path('list-' + '-'.join(generate))
            subprocess.run([ctx.builds[0].prog('list_load_bench'), '--generate', d] +
                           list(generate), check=True, stdout=subprocess.DEVNULL)
            return d
        full = ctx.made('list-' + '-'.join(generate), make)
    else:
        full = ctx.full()
    argvs = {label: [build.prog('list_load_bench'), full]
             for label, build in ctx.contenders('tova')}
    argvs['find'] = ['find', full, '-printf', '%T@ %p\n']
    runs = {label: (lambda argv=argv: harness.run_process(argv)[0])
            for label, argv in argvs.items()}
    for run in runs.values():
        run()
    values = harness.paired(runs, rounds)
    return row(ctx, 'loading %s (list_load_bench) against find' %
               (' '.join(generate) or 'the full tables'), 'ms', 'tova', ['find'], values,
               syscalls=counted(ctx, argvs))


def list_load_sections(ctx, rounds):
    """As list-load, on a list of 585 file sections."""
    return list_load(ctx, rounds, ('--sections', '585'))


def list_load_files(ctx, rounds):
    """As list-load, on fifty sections over a tree of 10,000 files."""
    return list_load(ctx, rounds, ('--files', '10000'))


def true_floor(ctx, rounds):
    """What a whole-process figure costs at the least: /bin/true."""
    runs = {'true': lambda: harness.run_process(['/bin/true'])[0]}
    values = harness.paired(runs, rounds)
    return dict(what='/bin/true as a whole process (the timing floor)', unit='ms', ours='true',
                against=None, peers=[], yardsticks=[], values=values, extra={})


def frame_floor(ctx, rounds):
    """What a first frame costs at the least through the harness: a program
    that writes one word and waits."""
    spec = dict(argv=['/bin/sh', '-c', 'echo READY; exec sleep 100'], cwd=ctx.work,
                markers=['READY'])
    values = harness.paired({'echo': frame_contender(ctx, spec)}, rounds)
    return dict(what='a first frame of one word (the frame timing floor)', unit='ms',
                ours='echo', against=None, peers=[], yardsticks=[], values=values, extra={})


# File statements against cp, rm and mv.
def small_tree(root):
    """12,000 files of 700 bytes in 200 directories."""
    os.makedirs(root)
    for d in range(200):
        os.mkdir(os.path.join(root, 'd%d' % d))
        for f in range(60):
            with open(os.path.join(root, 'd%d' % d, 's%d.txt' % f), 'wb') as out:
                out.write(os.urandom(700))


def source(ctx, name):
    def make():
        root = os.path.join(ctx.disk, 'src', name)
        if name == 'small':
            small_tree(root)
        elif name == 'many':
            os.makedirs(root)
            for i in range(1000):
                with open(os.path.join(root, 'f%d.dat' % i), 'wb') as out:
                    out.write(os.urandom(1 << 20))
        elif name == 'big':
            os.makedirs(os.path.dirname(root), exist_ok=True)
            with open(root, 'wb') as out:
                for _ in range(1024):
                    out.write(os.urandom(1 << 20))
        os.sync()
        return root
    return ctx.made('src-' + name, make)


def rmtree(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def copy_of(src, dst):
    subprocess.run(['cp', '-r', src, dst], check=True)


def file_row(ctx, rounds, what, peer, prepare, ours_argv, peer_argv, check):
    """Each run on its own fresh copy: prepare(), the disk written out, the
    run timed, check() that it did its work; the order of the two turned
    round every round."""
    runs = {}

    def timed(argv):
        def run():
            prepare()
            os.sync()
            ms = harness.run_process(argv)[0]
            check()
            return ms
        return run
    argvs = {label: ours_argv(build.prog('file_statement_bench'))
             for label, build in ctx.contenders('tova')}
    argvs[peer] = peer_argv
    runs = {label: timed(argv) for label, argv in argvs.items()}
    values = harness.paired(runs, rounds)
    cmds = {peer: ' '.join(peer_argv), 'tova': ' '.join(ours_argv('file_statement_bench'))}
    return row(ctx, what, 'ms', 'tova', [peer], values, commands=cmds,
               syscalls=counted(ctx, argvs, prepare, check))


def counted(ctx, argvs, prepare=None, check=None):
    """The system calls of one more run of each, under strace: the ten most
    made and the total."""
    out = {}
    for label, argv in argvs.items():
        if prepare:
            prepare()
        counts = harness.syscalls(argv, ctx.path('strace.txt'))
        if check:
            check()
        if counts is None:
            return None
        out[label] = counts
    return out


def copy_row(ctx, rounds, name, what):
    src = source(ctx, name)
    out = os.path.join(ctx.disk, 'out')
    os.makedirs(out, exist_ok=True)
    dst = os.path.join(out, name)

    def prepare():
        rmtree(dst)

    def check():
        assert os.path.isdir(dst), dst
    return file_row(ctx, rounds, what, 'cp -r', prepare,
                    lambda prog: [prog, 'C=%s;D=%s' % (os.path.dirname(src), out),
                                  '.C C:\\%s,D:\\' % name.upper()],
                    ['cp', '-r', src, dst], check)


def copy_many(ctx, rounds):
    """.C of 1000 files of 1 MiB on the disk against cp -r."""
    return copy_row(ctx, rounds, 'many', 'copy 1000 x 1 MiB, disk (.C)')


def copy_small(ctx, rounds):
    """.C of 12,000 files of 700 bytes in 200 directories against cp -r."""
    return copy_row(ctx, rounds, 'small', 'copy 12,000 small files, disk (.C)')


def delete_row(ctx, rounds, root, what):
    src = source(ctx, 'small')
    os.makedirs(root, exist_ok=True)
    victim = os.path.join(root, 'a')

    def prepare():
        rmtree(victim)
        copy_of(src, victim)

    def check():
        assert not os.path.exists(victim), victim
    return file_row(ctx, rounds, what, 'rm -rf', prepare,
                                lambda prog: [prog, 'C=%s' % root, '.D C:\\A'],
                                ['rm', '-rf', victim], check)


def delete_tmpfs(ctx, rounds):
    """.D of the 12,000 files on the tmpfs against rm -rf."""
    return delete_row(ctx, rounds, os.path.join(ctx.tmpfs, 'del'),
                      'delete 12,000 small files, tmpfs (.D)')


def delete_disk(ctx, rounds):
    """.D of the 12,000 files on the disk against rm -rf."""
    return delete_row(ctx, rounds, os.path.join(ctx.disk, 'del'),
                      'delete 12,000 small files, disk (.D)')


def move_row(ctx, rounds, name, what):
    src = source(ctx, name)
    here = os.path.join(ctx.tmpfs, 'mv')
    there = os.path.join(ctx.disk, 'mv')
    os.makedirs(here, exist_ok=True)
    os.makedirs(there, exist_ok=True)
    a, b = os.path.join(here, 'a'), os.path.join(there, 'a')

    def prepare():
        rmtree(a)
        rmtree(b)
        copy_of(src, a)

    def check():
        assert not os.path.exists(a) and os.path.exists(b), (a, b)
    return file_row(ctx, rounds, what, 'mv', prepare,
                                lambda prog: [prog, 'C=%s;D=%s' % (here, there), '.M C:\\A,D:\\'],
                                ['mv', a, b], check)


def move_big(ctx, rounds):
    """.M of a 1 GiB file from the tmpfs to the disk against mv."""
    return move_row(ctx, rounds, 'big', 'move 1 GiB, tmpfs -> disk (.M)')


def move_small(ctx, rounds):
    """.M of the 12,000 files from the tmpfs to the disk against mv."""
    return move_row(ctx, rounds, 'small', 'move 12,000 small files, tmpfs -> disk (.M)')


# name: (function, default rounds)
ROWS = {
    'true': (true_floor, 20),
    'frame-floor': (frame_floor, 20),
    'frame-demo': (first_frame_demo, 40),
    'frame-tables-check': (first_frame_tables_check, 40),
    'frame-tables': (first_frame_tables, 40),
    'filer-frame': (filer_frame, 40),
    'filer-enter': (filer_enter, 20),
    'handoff': (handoff, 30),
    'copy-many': (copy_many, 9),
    'copy-small': (copy_small, 9),
    'delete-tmpfs': (delete_tmpfs, 9),
    'delete-disk': (delete_disk, 9),
    'move-big': (move_big, 9),
    'move-small': (move_small, 9),
    'rss': (rss_demo, 7),
    'rss-filer': (rss_filer, 7),
    'idle': (idle_wakeups, 3),
    'frame-bytes': (frame_bytes, 3),
    'cursor-bytes': (cursor_bytes, 6),
    'list-load': (list_load, 15),
    'list-load-585': (list_load_sections, 15),
    'list-load-10000': (list_load_files, 15),
    'clock-bytes': (clock_bytes, 2),
    'guide-demo': (guide_demo, 3),
    'guide-tables': (guide_tables, 3),
}

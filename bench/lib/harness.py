"""The measuring shared by every benchmark row (bench/run.sh):

  Tmux          a private tmux server (its own socket, -S) with one
                control-mode client, 80x25 panes; a poll of a pane is one
                capture-pane through that client, so it costs no process.
  Pane          one program at a time in its own session: the time to its
                first complete frame, from a key to the frame it brings, to
                the program's end, and the bytes it wrote.
  run_process   a whole process timed inside this one (perf_counter_ns
                around fork and wait, no clock process inside the figure),
                with its peak memory from the kernel.
  paired        rounds in which every contender takes its turn, the order
                turned round from one round to the next.
  ratios        the medians of the per-round ratios, with their extremes.
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import time

ENV = shutil.which('env') or '/usr/bin/env'
WIDTH, HEIGHT = 80, 25


def quote(s):
    assert "'" not in s, s
    return "'" + s + "'"


class Tmux:
    """A private tmux server with a keeper session and one control client.
    tmux 3.3 keeps some memory for every capture-pane (some 2.5 kB a poll of
    a full screen), and a server that has grown forks its programs more
    slowly (nnn's first frame took twice as long at 100 MB): renew() starts
    a fresh server, and the panes open their sessions again on it."""

    RSS_LIMIT_KB = 12 * 1024

    def __init__(self, sock, env):
        self.base = sock
        self.env = env
        self.generation = 0
        self._launch()

    def _launch(self):
        self.sock = '%s.%d' % (self.base, self.generation) if self.generation else self.base
        sock, env = self.sock, self.env
        subprocess.run(
            ['tmux', '-S', sock, '-f', '/dev/null', 'new-session', '-d', '-s', 'keeper',
             '-x', str(WIDTH), '-y', str(HEIGHT), 'sleep', '1000000', ';',
             'set', '-g', 'status', 'off', ';', 'set', '-g', 'remain-on-exit', 'on', ';',
             'set', '-g', 'default-terminal', 'tmux-256color', ';',
             'set', '-g', 'extended-keys', 'on', ';', 'set', '-g', 'history-limit', '0', ';',
             'set', '-g', 'escape-time', '0'],
            env=env, check=True)
        # no-output: the client is not sent the panes' output, which it would
        # have to read through between answers: a program that writes more
        # would seem slower for the harness's sake alone.
        self.ctl = subprocess.Popen(
            ['tmux', '-S', sock, '-C', 'attach', '-f', 'no-output', '-t', 'keeper'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        assert self.cmd('display-message -p SYNC') == ['SYNC']
        self.server_pid = int(self.cmd("display-message -p '#{pid}'")[0])

    def rss_kb(self):
        return proc_status(self.server_pid).get('VmRSS', 0)

    def renew(self):
        self.stop()
        self.generation += 1
        self._launch()

    def cmd(self, line):
        self.ctl.stdin.write((line + '\n').encode())
        self.ctl.stdin.flush()
        out, inside = [], False
        while True:
            raw = self.ctl.stdout.readline()
            if not raw:
                raise EOFError('tmux control client ended')
            text = raw.decode('utf-8', 'replace').rstrip('\n')
            if not inside:
                # Only blocks flagged 1 answer this client's commands.
                if text.startswith('%begin ') and text.split()[-1] == '1':
                    inside, out = True, []
                continue
            if text.startswith('%end ') or text.startswith('%error '):
                if text.startswith('%error'):
                    raise RuntimeError('tmux: %r: %s' % (line, out))
                return out
            out.append(text)

    def stop(self):
        try:
            self.cmd('kill-server')
        except (EOFError, RuntimeError, BrokenPipeError):
            pass
        try:
            self.ctl.stdin.close()
            self.ctl.wait(timeout=5)
        except Exception:
            self.ctl.kill()
        self.ctl.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def alive(pid):
    """Whether the process runs still (a zombie has ended)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] not in ('Z', 'X')
    except OSError:
        return False


class Pane:
    """A session of its own on the server, which runs one program at a time.
    Every program is started the same way, through env, which execs it: tmux
    runs a command of one word through the user's shell (bash takes a
    millisecond or more) but execs one with arguments itself, which would
    favour whichever program happens to have arguments. The pane's process
    is then the program itself (its pid is the pane's)."""

    count = 0

    def __init__(self, tmux, cwd):
        Pane.count += 1
        self.tmux = tmux
        self.name = 'p%d' % Pane.count
        self.cwd = cwd
        self.pipe_path = None
        self.generation = None
        self._open()

    def _open(self):
        """The pane's session, on the server as it is now."""
        if self.generation == self.tmux.generation:
            return
        self.generation = self.tmux.generation
        self.pipe_path = None
        self.tmux.cmd('new-session -d -s %s -x %d -y %d -c %s sleep 1000000' %
                      (self.name, WIDTH, HEIGHT, quote(self.cwd)))
        size = self.tmux.cmd("display-message -p -t %s '#{window_width}x#{window_height}'" %
                             self.name)
        assert size == ['%dx%d' % (WIDTH, HEIGHT)], size

    def screen(self, colours=False):
        self._open()
        return '\n'.join(self.tmux.cmd('capture-pane -p %s-t %s' %
                                       ('-e ' if colours else '', self.name)))

    def pid(self):
        self._open()
        return int(self.tmux.cmd("display-message -p -t %s '#{pane_pid}'" % self.name)[0])

    def dead(self):
        return self.tmux.cmd("display-message -p -t %s '#{pane_dead}'" % self.name) == ['1']

    def start(self, argv, env=(), cwd=None):
        """Hands tmux the program; returns the perf_counter of the handing."""
        self._open()
        env = ' '.join('-e ' + quote(p) for p in env)
        line = 'respawn-pane -k -t %s -c %s %s %s' % (
            self.name, quote(cwd or self.cwd), env, ' '.join(quote(a) for a in [ENV] + argv))
        t0 = time.perf_counter()
        self.tmux.cmd(line)
        return t0

    def idle(self):
        """Ends the program and waits until it is gone, so that its end
        costs the next run nothing; the pane is blank again, and waits (on
        a fresh server once this one has grown)."""
        if self.generation != self.tmux.generation:
            return
        self.unpipe()
        pid = self.pid()
        self.tmux.cmd('respawn-pane -k -t %s sleep 1000000' % self.name)
        self.tmux.cmd('clear-history -t %s' % self.name)
        # A program that outlives the hang-up (and would go on using the
        # machine) is killed.
        t = time.monotonic()
        while alive(pid):
            if time.monotonic() - t > 1:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            if time.monotonic() - t > 5:
                break
            time.sleep(0.001)
        if self.tmux.rss_kb() > Tmux.RSS_LIMIT_KB:
            self.tmux.renew()

    def keys(self, *keys):
        self._open()
        t0 = time.perf_counter()
        self.tmux.cmd('send-keys -t %s %s' % (self.name, ' '.join(keys)))
        return t0

    def pipe(self, path):
        """Everything the program writes from now on is copied to PATH."""
        self._open()
        if os.path.exists(path):
            os.unlink(path)
        self.tmux.cmd('pipe-pane -o -t %s %s' % (self.name, quote('exec cat > ' + path)))
        t = time.monotonic()
        while not os.path.exists(path):
            if time.monotonic() - t > 5:
                raise TimeoutError('pipe-pane wrote nothing to ' + path)
            time.sleep(0.002)
        self.pipe_path = path

    def unpipe(self):
        if self.pipe_path:
            self.tmux.cmd('pipe-pane -t %s' % self.name)
            self.pipe_path = None

    def piped(self):
        return os.path.getsize(self.pipe_path)

    def wait_for(self, t0, markers=(), gone=(), timeout_s=30.0, check=None):
        """Polls until every marker is on the pane and none of `gone` is (and
        check(text), if given, holds); returns the seconds since t0 and the
        pane's text."""
        while True:
            text = self.screen()
            now = time.perf_counter()
            if (all(m in text for m in markers) and not any(g in text for g in gone)
                    and (check is None or check(text))):
                return now - t0, text
            if now - t0 > timeout_s:
                raise TimeoutError('%s: markers %r (gone %r) not seen:\n%s' %
                                   (self.name, markers, gone, text))

    def settle(self, quiet_s=0.2, timeout_s=30.0):
        """Waits until the pane (and the piped byte count) stood still for
        quiet_s; returns its text."""
        t0 = time.perf_counter()
        last, last_size, t_change = None, None, t0
        while True:
            text = self.screen()
            size = self.piped() if self.pipe_path else None
            now = time.perf_counter()
            if text != last or size != last_size:
                last, last_size, t_change = text, size, now
            elif now - t_change >= quiet_s:
                return text
            if now - t0 > timeout_s:
                raise TimeoutError('%s never came to rest:\n%s' % (self.name, text))
            time.sleep(0.005)

    def first_frame(self, argv, markers, env=(), cwd=None, rest_s=0.0):
        """Milliseconds from handing tmux the program to the first poll that
        shows every marker: the first complete frame. With rest_s, also the
        milliseconds to the first poll of the screen it then keeps for
        rest_s (a clock's digits left out): (first, at rest)."""
        blank = self.screen()
        assert not any(m in blank for m in markers), (markers, blank)
        t0 = self.start(argv, env, cwd)
        seconds, text = self.wait_for(t0, markers)
        if not rest_s:
            return seconds * 1e3
        last, t_last = CLOCK.sub('##:##:##', text), t0 + seconds
        while True:
            text = CLOCK.sub('##:##:##', self.screen())
            now = time.perf_counter()
            if text != last:
                last, t_last = text, now
            elif now - t_last >= rest_s:
                return seconds * 1e3, (t_last - t0) * 1e3
            if now - t0 > 30:
                raise TimeoutError('%s never came to rest:\n%s' % (self.name, text))
            time.sleep(0.001)  # a poll a millisecond is fine enough here

    def until_dead(self, argv, env=(), cwd=None, timeout_s=30.0):
        """Milliseconds from handing tmux the program to its end: the
        process gone or a zombie, seen in /proc; and to the moment tmux
        marks the pane dead, which comes later: (end, dead)."""
        t0 = self.start(argv, env, cwd)
        pid = self.pid()
        end = None
        while True:
            if end is None and not alive(pid):
                end = time.perf_counter()
            if end is not None and self.dead():
                return (end - t0) * 1e3, (time.perf_counter() - t0) * 1e3
            if time.perf_counter() - t0 > timeout_s:
                raise TimeoutError('%s: the program did not end' % self.name)

    def key_to_frame(self, key, markers, gone=()):
        """Milliseconds from sending KEY to a running program to the first
        poll that shows the frame it brings: every marker there, none of
        `gone` left."""
        text = self.screen()
        assert not all(m in text for m in markers) or any(g in text for g in gone), text
        t0 = self.keys(key)
        seconds, _ = self.wait_for(t0, markers, gone)
        return seconds * 1e3


CLOCK = re.compile(r'\d\d:\d\d:\d\d')


def clock_text(text):
    m = CLOCK.search(text.split('\n', 1)[0])
    return m.group(0) if m else None


def after_second_boundary(lead_s=0.02):
    """Sleeps to just after the next change of the wall clock's second, so
    that what follows has nearly a whole second before a clock ticks."""
    frac = time.time() % 1.0
    time.sleep((1.0 - frac) + lead_s)


def frame_bytes(pane, argv, markers, env=(), pipe=None, clock=False, tries=4):
    """The bytes the program writes for its first frame, with no tick of a
    clock among them: it is started just after a second began, the count is
    taken once the pane and the count stood still (with the clock shown,
    for a program that has one), and a run whose clock moved in the
    meantime is taken again. Returns (bytes, data)."""
    for _ in range(tries):
        pane.pipe(pipe)
        after_second_boundary()
        t0 = pane.start(argv, env)
        _, shown = pane.wait_for(t0, markers, check=clock_text if clock else None)
        text = pane.settle(0.1)
        data = read_bytes(pipe)
        clock_moved = clock_text(shown) != clock_text(text)
        pane.idle()
        if not clock_moved:
            return len(data), data
    raise RuntimeError('the clock ticked in every run of %r' % argv)


def key_bytes(pane, key, ticking, quiet_s=0.1):
    """The bytes of one key, sent just after a tick of the program's clock
    when it has one, so that no tick falls into the count."""
    if ticking:
        before = pane.piped()
        t = time.monotonic()
        while pane.piped() == before and time.monotonic() - t < 2.0:
            time.sleep(0.002)
        pane.settle(0.03)
    before = pane.piped()
    pane.keys(key)
    pane.settle(quiet_s)
    return pane.piped() - before


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def run_process(argv, cwd=None, env=None, check=True):
    """Times one whole process from inside this one: the clock is read just
    before the fork and just after the wait, so no process of the timing's
    own runs inside the figure. Returns (milliseconds, peak RSS in kB)."""
    t0 = time.perf_counter_ns()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    t = time.perf_counter_ns() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if check and p.returncode != 0:
        raise RuntimeError('failed (%d): %s' % (p.returncode, ' '.join(argv)))
    return t / 1e6, usage.ru_maxrss


def syscalls(argv, out, cwd=None, env=None):
    """One more run of a whole process under strace -f -c: the ten calls
    made most, and the total. None without strace."""
    if not shutil.which('strace'):
        return None
    subprocess.run(['strace', '-f', '-c', '-o', out] + argv, cwd=cwd, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return syscall_table(out)


def syscall_table(out):
    """strace -c's table: the ten calls made most, and the total."""
    counts = {}
    with open(out) as f:
        for line in f:
            cols = line.split()
            if (len(cols) >= 5 and cols[0][0].isdigit() and cols[3].isdigit()
                    and cols[-1] != 'total'):
                counts[cols[-1]] = int(cols[3])
    top = sorted(counts, key=lambda k: -counts[k])[:10]
    return dict({k: counts[k] for k in top}, total=sum(counts.values()))


def frame_syscalls(pane, argv, markers, env=(), cwd=None, out=None):
    """The system calls from the start to the first frame: the program run
    under strace -f -c, ended once the frame is there."""
    if not shutil.which('strace'):
        return None
    pane.first_frame(['strace', '-f', '-c', '-o', out] + argv, markers, env, cwd)
    # The program ended under strace, which then writes its table and ends
    # (a hang-up of the pane would end strace before it wrote anything).
    tracer = pane.pid()
    with open('/proc/%d/task/%d/children' % (tracer, tracer)) as f:
        for child in f.read().split():
            os.kill(int(child), signal.SIGKILL)
    t = time.monotonic()
    while not pane.dead() and time.monotonic() - t < 10:
        time.sleep(0.01)
    pane.idle()
    return syscall_table(out)


def key_syscalls(pane, key, markers, out):
    """The system calls of a running program from KEY to the frame it
    brings: strace attached to it just before, stopped once the frame is
    there."""
    if not shutil.which('strace'):
        return None
    tracer = subprocess.Popen(['strace', '-f', '-c', '-o', out, '-p', str(pane.pid())],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    # strace says so once it has attached.
    tracer.stderr.readline()
    pane.key_to_frame(key, markers)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=10)
    tracer.stderr.close()
    return syscall_table(out)


def orders(names, rounds):
    """The order of each round: every contender first as often as the next,
    and each pair of contenders met in both orders."""
    out = []
    n = len(names)
    for r in range(rounds):
        shift = r % n
        order = names[shift:] + names[:shift]
        if (r // n) % 2 == 1:
            order = order[::-1]
        out.append(order)
    return out


def paired(contenders, rounds, before_round=None, before_run=None):
    """Runs every contender once a round, in turns (orders); returns
    {name: [value per round]}. contenders maps a name to a function of no
    arguments that returns one figure."""
    names = list(contenders)
    values = {n: [] for n in names}
    for r, order in enumerate(orders(names, rounds)):
        if before_round:
            before_round(r)
        for name in order:
            if before_run:
                before_run(name)
            values[name].append(contenders[name]())
    return values


def summary(values):
    return {'median': statistics.median(values), 'min': min(values), 'max': max(values),
            'values': [round(v, 4) for v in values]}


def ratios(ours, theirs):
    """The per-round ratios ours/theirs: their median and extremes (None
    where a round of theirs is 0)."""
    if not ours or any(t == 0 for t in theirs):
        return None
    rs = [o / t for o, t in zip(ours, theirs)]
    return {'median': statistics.median(rs), 'min': min(rs), 'max': max(rs)}


def loadavg():
    with open('/proc/loadavg') as f:
        return [float(x) for x in f.read().split()[:3]]


def machine():
    cpu = ''
    with open('/proc/cpuinfo') as f:
        for line in f:
            if line.startswith('model name'):
                cpu = line.split(':', 1)[1].strip()
                break
    with open('/proc/meminfo') as f:
        mem_kb = int(f.readline().split()[1])
    return {'nproc': os.cpu_count(), 'cpu': cpu, 'mem_kb': mem_kb, 'kernel': os.uname().release}


def proc_status(pid):
    """The memory and switch counters of /proc/PID/status, as integers."""
    out = {}
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            key, _, rest = line.partition(':')
            if key in ('VmHWM', 'VmRSS', 'RssAnon', 'RssFile', 'voluntary_ctxt_switches'):
                out[key] = int(rest.split()[0])
    try:
        with open('/proc/%d/smaps_rollup' % pid) as f:
            for line in f:
                key, _, rest = line.partition(':')
                if key in ('Private_Clean', 'Private_Dirty', 'Pss'):
                    out[key] = int(rest.split()[0])
    except OSError:
        pass
    return out


def dump(path, obj):
    with open(path, 'w') as f:
        json.dump(obj, f, indent=1, sort_keys=False)
        f.write('\n')

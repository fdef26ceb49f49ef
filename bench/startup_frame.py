#!/usr/bin/env python3
"""Driver of bench/startup_frame.sh: whole programs in a detached 80x25 tmux
pane, each run on a tmux server of its own.

  frame   the time from handing tmux the program to the moment every marker
          text is on the pane (the first complete frame), and to the last
          change of the pane (settled);
  bytes   one more run with everything the program writes copied to a file:
          the bytes until it settled, how often each of the given texts was
          written (a full redraw writes the title again), then the bytes of
          each of a series of keys, each measured once the pane and the byte
          count are quiet again.
  again   the first frame, then the time from sending a key that makes the
          program hand over and come back to the moment it has drawn its
          screen again: the first --count text written once more and every
          marker on the pane.
  exit    the time from handing tmux the program to its end.

The pane is polled with capture-pane through one control-mode client, so a
poll costs no process start. Results go to stdout as one JSON object.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ENV = shutil.which('env') or '/usr/bin/env'


class Server:
    """A private tmux server with a keeper session and one control client."""

    def __init__(self, sock, env):
        self.sock = sock
        self.env = env
        subprocess.run(
            ['tmux', '-S', sock, '-f', '/dev/null', 'new-session', '-d', '-s', 'keeper',
             '-x', '80', '-y', '25', 'sleep', '1000000', ';',
             'set', '-g', 'status', 'off', ';', 'set', '-g', 'remain-on-exit', 'on', ';',
             'set', '-g', 'default-terminal', 'tmux-256color', ';',
             'set', '-g', 'extended-keys', 'on', ';', 'set', '-g', 'history-limit', '0'],
            env=env, check=True)
        # no-output: the client is not sent the panes' output, which it would
        # have to read through between answers: a program that writes more
        # would seem slower for the harness's sake alone.
        self.ctl = subprocess.Popen(
            ['tmux', '-S', sock, '-C', 'attach', '-f', 'no-output', '-t', 'keeper'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        assert self.cmd('display-message -p SYNC') == ['SYNC']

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

    def screen(self, target, colours=False):
        return '\n'.join(self.cmd('capture-pane -p %s-t %s' % ('-e ' if colours else '', target)))

    def stop(self):
        try:
            self.cmd('kill-server')
        except (EOFError, RuntimeError):
            pass
        try:
            self.ctl.stdin.close()
            self.ctl.wait(timeout=5)
        except Exception:
            self.ctl.kill()


def quote(s):
    assert "'" not in s, s
    return "'" + s + "'"


def settle(server, target, t0, quiet_s, markers=(), timeout_s=60.0, size=None):
    """Polls until every marker is shown and nothing changed for quiet_s.
    Returns (time of the first complete frame, time of the last change)."""
    last, last_size, t_change, t_frame = None, size() if size else None, t0, None
    while True:
        text = server.screen(target)
        now = time.monotonic()
        n = size() if size else None
        if text != last or n != last_size:
            last, last_size, t_change = text, n, now
        if t_frame is None and all(m in text for m in markers):
            t_frame = now
        if t_frame is not None and now - t_change >= quiet_s:
            return t_frame - t0, t_change - t0, text
        if now - t0 > timeout_s:
            raise TimeoutError('markers %r not seen:\n%s' % (markers, text))


def start(server, name, cwd):
    server.cmd('new-session -d -s %s -x 80 -y 25 -c %s sleep 1000000' % (name, quote(cwd)))
    size = server.cmd("display-message -p -t %s '#{window_width}x#{window_height}'" % name)
    assert size == ['80x25'], size


def respawn(server, name, cwd, argv, env_pairs):
    """Every program is started the same way, through env, which execs it:
    tmux runs a command of one word through the user's shell (bash takes a
    millisecond or more) but execs one with arguments itself, which would
    favour whichever program the benchmark happens to give arguments."""
    env = ' '.join('-e ' + quote(p) for p in env_pairs)
    server.cmd('respawn-pane -k -t %s -c %s %s %s' %
               (name, quote(cwd), env, ' '.join(quote(a) for a in [ENV] + argv)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('mode', choices=['frame', 'bytes', 'again', 'exit'])
    ap.add_argument('--sock', required=True)
    ap.add_argument('--cwd', required=True)
    ap.add_argument('--marker', action='append', default=[])
    ap.add_argument('--env', action='append', default=[], help='NAME=VALUE for the program')
    ap.add_argument('--quiet-ms', type=float, default=300)
    ap.add_argument('--count', action='append', default=[], help='text to count in the output')
    ap.add_argument('--before', default='', help='keys sent (and settled) before measuring')
    ap.add_argument('--key', default='', help='the key to measure')
    ap.add_argument('--times', type=int, default=8, help='how often the key is measured')
    ap.add_argument('--screen-out', default='', help='the pane text after --before goes here')
    ap.add_argument('--pipe', default='', help='file for the program output (bytes mode)')
    ap.add_argument('argv', nargs='+')
    a = ap.parse_args()
    env = dict(os.environ)
    quiet = a.quiet_ms / 1000.0
    server = Server(a.sock, env)
    result = {}
    try:
        name = 'bench'
        start(server, name, a.cwd)
        for m in a.marker:
            assert m not in server.screen(name), m
        size = None
        if a.mode in ('bytes', 'again'):
            if os.path.exists(a.pipe):
                os.unlink(a.pipe)
            server.cmd('pipe-pane -o -t %s %s' % (name, quote('exec cat > ' + a.pipe)))
            t = time.monotonic()
            while not os.path.exists(a.pipe) and time.monotonic() - t < 5:
                time.sleep(0.005)
            size = lambda: os.path.getsize(a.pipe)
        t0 = time.monotonic()
        respawn(server, name, a.cwd, a.argv, a.env)
        if a.mode == 'exit':
            while server.cmd("display-message -p -t %s '#{pane_dead}'" % name) != ['1']:
                if time.monotonic() - t0 > 60:
                    raise TimeoutError('the program did not end')
            result['exit_ms'] = round((time.monotonic() - t0) * 1e3, 2)
            print(json.dumps(result))
            return
        frame, settled, _ = settle(server, name, t0, quiet, a.marker, size=size)
        result['first_frame_ms'] = round(frame * 1e3, 2)
        result['settled_ms'] = round(settled * 1e3, 2)
        if a.mode == 'again':
            text = a.count[0].encode()
            before = open(a.pipe, 'rb').read().count(text)
            t1 = time.monotonic()
            server.cmd('send-keys -t %s %s' % (name, a.key))
            while True:
                shown = server.screen(name)
                if (open(a.pipe, 'rb').read().count(text) > before and
                        all(m in shown for m in a.marker)):
                    break
                if time.monotonic() - t1 > 60:
                    raise TimeoutError('not back:\n' + shown)
            result['again_ms'] = round((time.monotonic() - t1) * 1e3, 2)
            server.cmd('pipe-pane -t %s' % name)
        if a.mode == 'bytes':
            data = open(a.pipe, 'rb').read()
            result['startup_bytes'] = len(data)
            result['counts'] = {c: data.count(c.encode()) for c in a.count}
            for k in a.before.split(',') if a.before else []:
                server.cmd('send-keys -t %s %s' % (name, k))
                settle(server, name, time.monotonic(), quiet, size=size)
            if a.screen_out:
                with open(a.screen_out, 'w') as f:
                    f.write(server.screen(name) + '\n')
            per_key = []
            for _ in range(a.times if a.key else 0):
                b0 = size()
                server.cmd('send-keys -t %s %s' % (name, a.key))
                settle(server, name, time.monotonic(), quiet, size=size)
                per_key.append(size() - b0)
            if per_key:
                result['key_bytes'] = per_key
                result['key_bytes_median'] = statistics.median(per_key)
                result['key_bytes_min'] = min(per_key)
            server.cmd('pipe-pane -t %s' % name)
    finally:
        server.stop()
    print(json.dumps(result))


if __name__ == '__main__':
    main()

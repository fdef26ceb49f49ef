#!/usr/bin/env python3
"""Driver of bench/wire_bytes.sh: one program in a detached 80x25 tmux pane
(bench/startup_frame.py's server), everything it writes copied to a file
with pipe-pane, and the bytes counted:

  --ticks N   the bytes of each of N changes that come while nothing is
              typed (tova's clock: one per second);
  --key K     the bytes of each key in turn (repeat --key), each counted
              once the pane and the byte count are quiet again; a key is
              sent just after a tick, so that no tick falls into its count;
  --screens P the pane with its colours (capture-pane -e) once it has
              settled and after each key, in P0.txt, P1.txt, ...

Results go to stdout as one JSON object: tick_bytes (list) and key_bytes
(one figure per --key).
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_frame import Server, quote, respawn, settle, start  # noqa: E402


def wait_change(size, since, timeout_s=3.0):
    """The size once it has changed from `since` and stayed for 50 ms."""
    t0 = time.monotonic()
    while size() == since:
        if time.monotonic() - t0 > timeout_s:
            return None
        time.sleep(0.002)
    last = size()
    while True:
        time.sleep(0.05)
        now = size()
        if now == last:
            return now
        last = now


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--sock', required=True)
    ap.add_argument('--cwd', required=True)
    ap.add_argument('--pipe', required=True)
    ap.add_argument('--marker', action='append', default=[])
    ap.add_argument('--env', action='append', default=[])
    ap.add_argument('--ticks', type=int, default=0)
    ap.add_argument('--ticking', action='store_true', help='the program changes its screen by itself')
    ap.add_argument('--key', action='append', default=[])
    ap.add_argument('--screens', default='')
    ap.add_argument('argv', nargs='+')
    a = ap.parse_args()
    server = Server(a.sock, dict(os.environ))
    result = {}
    try:
        name = 'bench'
        start(server, name, a.cwd)
        if os.path.exists(a.pipe):
            os.unlink(a.pipe)
        server.cmd('pipe-pane -o -t %s %s' % (name, quote('exec cat > ' + a.pipe)))
        t = time.monotonic()
        while not os.path.exists(a.pipe) and time.monotonic() - t < 5:
            time.sleep(0.005)
        size = lambda: os.path.getsize(a.pipe)

        def keep_screen(n):
            if a.screens:
                with open('%s%d.txt' % (a.screens, n), 'w') as f:
                    f.write(server.screen(name, colours=True) + '\n')
        respawn(server, name, a.cwd, a.argv, a.env)
        settle(server, name, time.monotonic(), 0.3, a.marker, size=size)
        keep_screen(0)
        ticks = []
        for _ in range(a.ticks):
            before = size()
            after = wait_change(size, before)
            if after is None:
                break
            ticks.append(after - before)
        result['tick_bytes'] = ticks
        keys = []
        for k in a.key:
            if a.ticking:
                wait_change(size, size())
            before = size()
            server.cmd('send-keys -t %s %s' % (name, k))
            settle(server, name, time.monotonic(), 0.3, size=size)
            keys.append(size() - before)
            keep_screen(len(keys))
        result['key_bytes'] = keys
        server.cmd('pipe-pane -t %s' % name)
    finally:
        server.stop()
    print(json.dumps(result))


if __name__ == '__main__':
    main()

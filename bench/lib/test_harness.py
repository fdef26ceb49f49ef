"""Checks of the benchmark harness itself (no timing is asserted):

  python3 -m unittest discover -s bench/lib
"""
import itertools
import os
import shutil
import tempfile
import unittest

import harness


class Orders(unittest.TestCase):
    def test_each_contender_first_as_often_and_each_pair_both_ways(self):
        for names, rounds in ((['a', 'b'], 4), (['a', 'b', 'c'], 6), (['a', 'b', 'c', 'd'], 8)):
            orders = harness.orders(names, rounds)
            self.assertEqual(len(orders), rounds)
            for order in orders:
                self.assertEqual(sorted(order), sorted(names))
            firsts = [o[0] for o in orders]
            self.assertEqual({firsts.count(n) for n in names}, {rounds // len(names)}, orders)
            for x, y in itertools.permutations(names, 2):
                self.assertTrue(any(o.index(x) < o.index(y) for o in orders), (x, y, orders))

    def test_paired_runs_every_contender_once_a_round(self):
        seen = []
        values = harness.paired({'a': lambda: seen.append('a') or 1,
                                 'b': lambda: seen.append('b') or 2}, 4)
        self.assertEqual(values, {'a': [1] * 4, 'b': [2] * 4})
        self.assertEqual(''.join(seen), 'abbabaab')


class Ratios(unittest.TestCase):
    def test_median_of_the_per_round_ratios(self):
        # The medians' ratio would be 3/2; the rounds' ratios are 1, 1 and 10.
        r = harness.ratios([1, 3, 10], [1, 3, 1])
        self.assertEqual((r['median'], r['min'], r['max']), (1, 1, 10))

    def test_no_ratio_against_a_zero(self):
        self.assertIsNone(harness.ratios([1, 2], [1, 0]))


class Processes(unittest.TestCase):
    def test_a_failing_command_is_an_error(self):
        with self.assertRaises(RuntimeError):
            harness.run_process(['/bin/false'])
        ms, rss_kb = harness.run_process(['/bin/true'])
        self.assertGreater(ms, 0)
        self.assertGreater(rss_kb, 0)


@unittest.skipUnless(shutil.which('tmux'), 'needs tmux')
class Panes(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='tova-bench-test-')
        env = dict(os.environ, HOME=self.work, LANG='C.UTF-8', LC_ALL='C.UTF-8')
        env.pop('TMUX', None)
        self.tmux = harness.Tmux(os.path.join(self.work, 'sock'), env)

    def tearDown(self):
        self.tmux.stop()
        shutil.rmtree(self.work)

    def test_frame_key_and_end(self):
        pane = harness.Pane(self.tmux, self.work)
        script = 'echo READY; read line; echo "GOT $line"; exec sleep 100'
        self.assertGreater(pane.first_frame(['/bin/sh', '-c', script], ['READY']), 0)
        pane.keys('x')
        self.assertGreater(pane.key_to_frame('Enter', ['GOT x']), 0)
        pane.idle()
        self.assertNotIn('READY', pane.screen())
        end, dead = pane.until_dead(['/bin/sh', '-c', 'exit 0'])
        self.assertGreater(end, 0)
        self.assertGreaterEqual(dead, end)
        self.assertTrue(pane.dead())

    def test_a_pane_goes_on_on_a_renewed_server(self):
        pane = harness.Pane(self.tmux, self.work)
        script = 'echo READY; exec sleep 100'
        pane.first_frame(['/bin/sh', '-c', script], ['READY'])
        old = self.tmux.server_pid
        self.tmux.renew()
        self.assertNotEqual(self.tmux.server_pid, old)
        self.assertNotIn('READY', pane.screen())
        self.assertGreater(pane.first_frame(['/bin/sh', '-c', script], ['READY']), 0)
        pane.idle()

    def test_a_frame_that_never_comes_fails(self):
        pane = harness.Pane(self.tmux, self.work)
        t0 = pane.start(['/bin/sh', '-c', 'echo SOMETHING; exec sleep 100'])
        with self.assertRaises(TimeoutError):
            pane.wait_for(t0, ['ELSE'], timeout_s=0.5)

    def test_frame_bytes_leave_out_a_clock_tick(self):
        # A "clock" that writes its first frame and then ticks every 0.3 s:
        # the count is that of the frame alone.
        pane = harness.Pane(self.tmux, self.work)
        script = ('printf "FRAME %s\\n" "$(date +%H:%M:%S)"; '
                  'while sleep 0.3; do printf "\\rFRAME %s" "$(date +%H:%M:%S)"; done')
        n, data = harness.frame_bytes(pane, ['/bin/sh', '-c', script], ['FRAME'],
                                      pipe=os.path.join(self.work, 'out'), clock=True)
        self.assertEqual(data.count(b'FRAME'), 1, data)
        self.assertEqual(n, len(data))


if __name__ == '__main__':
    unittest.main()

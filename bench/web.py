#!/usr/bin/env python3
"""The time a frame takes in the browser (the page, wasm, in headless
Chromium) beside the native program's, from their stats lines: the frame
time (from one vblank wait's return to the next wait, the frame drawn) with
fast vblanks, FRAMES frames a run, each REPETITIONS times, the medians.

Usage: bench/web.py FRAMES REPETITIONS PAGE_FOLDER NATIVE_PROGRAM
"""
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import chromium  # noqa: E402

STATS = re.compile(r'frame time median ([0-9.]+) ms, 99th percentile ([0-9.]+) ms')


def figures(line, who):
    m = STATS.search(line)
    if not m:
        sys.exit(f'bench/web.py: no frame times from {who}: {line.strip()}')
    return float(m[1]), float(m[2])


def main():
    if len(sys.argv) != 5:
        sys.exit('usage: bench/web.py FRAMES REPETITIONS PAGE_FOLDER NATIVE_PROGRAM')
    frames, repetitions, folder, native = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    here = os.path.dirname(os.path.abspath(__file__))
    server = subprocess.Popen([sys.executable, os.path.join(here, '..', 'tools', 'serve-web.py'), folder, '0'],
                              stdout=subprocess.PIPE, text=True)
    address = re.search(r'http://\S+/', server.stdout.readline())[0]
    browser = chromium.Browser('/usr/bin/chromium')
    runs = {'native': [], 'browser': []}
    try:
        for _ in range(repetitions):
            env = dict(os.environ, PSP_DISPLAY='headless', PSP_VBLANK='fast', PSP_EXIT_AFTER=str(frames),
                       PSP_STATS='1')
            done = subprocess.run([native], env=env, stderr=subprocess.PIPE, text=True, check=True)
            runs['native'].append(figures(done.stderr, native))
            browser.open(f'{address}?vblank=fast&exit-after={frames}&stats=1')
            browser.wait(600, 'document.body.dataset.status !== undefined')
            runs['browser'].append(figures(browser.eval("document.getElementById('lines').textContent"), 'the page'))
    finally:
        browser.close()
        server.terminate()
        server.wait()
    median = {who: statistics.median(r[0] for r in rs) for who, rs in runs.items()}
    p99 = {who: statistics.median(r[1] for r in rs) for who, rs in runs.items()}
    print(f'Frame time with fast vblanks, {frames} frames a run, the medians of {repetitions} runs:')
    print(f'  native program     median {median["native"]:.2f} ms, 99th percentile {p99["native"]:.2f} ms')
    print(f'  page (wasm)        median {median["browser"]:.2f} ms, 99th percentile {p99["browser"]:.2f} ms'
          f', {median["browser"] / median["native"]:.1f} times the native')


if __name__ == '__main__':
    main()

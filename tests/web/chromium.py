#!/usr/bin/env python3
"""Drives Debian's headless Chromium for the page's tests, by the DevTools
protocol over a pipe (--remote-debugging-pipe: JSON messages ending in NUL
on descriptors 3 and 4), with Python's standard library only.

Reads one command a line on stdin and answers each with one line on stdout,
"ok BASE64" (the UTF-8 text of the answer) or "error TEXT":

  open URL             loads the page, in a new empty profile's one tab
  eval JS              the value of the expression, as text (promises awaited)
  wait SECONDS JS      waits until the expression is truthy; its value
  key NAME             presses and lets go of a key: Space . Right s q Esc
  downloads FOLDER     saves the page's downloads there
  screenshot FILE      writes what the tab shows as a PNG file
  screen W H RATIO     makes the tab's window W x H CSS pixels, RATIO device
                       pixels to a CSS pixel, as a phone's

Usage: chromium.py [CHROMIUM]   (default /usr/bin/chromium)
"""
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

KEYS = {
    'Space': (' ', 'Space', 32, ' '),
    '.': ('.', 'Period', 190, '.'),
    'Right': ('ArrowRight', 'ArrowRight', 39, ''),
    's': ('s', 'KeyS', 83, 's'),
    'q': ('q', 'KeyQ', 81, 'q'),
    'Esc': ('Escape', 'Escape', 27, ''),
}


class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix='gd-chromium-')
        self.log = open(os.path.join(self.profile, 'chromium.log'), 'wb')
        to_chromium, self.commands = os.pipe()
        self.answers, from_chromium = os.pipe()
        args = [chromium, '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + os.path.join(self.profile, 'data'), '--window-size=1000,800',
                '--remote-debugging-pipe', 'about:blank']
        # Chromium's sandbox refuses to run as root; users are not root.
        if os.geteuid() == 0:
            args.insert(1, '--no-sandbox')

        def descriptors():
            os.dup2(to_chromium, 3)
            os.dup2(from_chromium, 4)

        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        preexec_fn=descriptors, pass_fds=(3, 4), close_fds=True)
        os.close(to_chromium)
        os.close(from_chromium)
        self.buffer = b''
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session and self.session:
            message['sessionId'] = self.session
        os.write(self.commands, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + timeout
        while True:
            reply = self.receive(deadline)
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError(f"{method}: {reply['error'].get('message')}")
                return reply.get('result', {})

    def receive(self, deadline):
        while b'\0' not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError('Chromium did not answer in time')
            ready, _, _ = select.select([self.answers], [], [], left)
            if ready:
                chunk = os.read(self.answers, 1 << 16)
                if not chunk:
                    raise RuntimeError('Chromium ended: ' + self.log_text())
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(message)

    def log_text(self):
        self.log.flush()
        with open(self.log.name, 'rb') as f:
            return f.read().decode(errors='replace')[-2000:]

    def open(self, url):
        if not self.session:
            target = self.send('Target.createTarget', {'url': 'about:blank'}, session=False)
            attached = self.send('Target.attachToTarget', {'targetId': target['targetId'], 'flatten': True},
                                 session=False)
            self.session = attached['sessionId']
            self.send('Page.enable')
            self.send('Runtime.enable')
        self.send('Page.navigate', {'url': url})
        return self.wait(30, "document.readyState === 'complete'")

    def eval(self, expression, timeout=30):
        result = self.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': True}, timeout=timeout)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise RuntimeError(details.get('exception', {}).get('description') or details.get('text'))
        value = result['result'].get('value')
        return value if isinstance(value, str) else json.dumps(value)

    def wait(self, seconds, expression):
        deadline = time.monotonic() + seconds
        while True:
            value = self.eval(expression)
            if value not in ('', 'false', 'null', '0', 'undefined'):
                return value
            if time.monotonic() > deadline:
                raise RuntimeError(f'not within {seconds} s: {expression}')
            time.sleep(0.05)

    def key(self, name):
        key, code, key_code, text = KEYS[name]
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': code,
                'windowsVirtualKeyCode': key_code, 'nativeVirtualKeyCode': key_code}
        if text:
            down['text'] = text
        self.send('Input.dispatchKeyEvent', down)
        self.send('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': key, 'code': code,
                                             'windowsVirtualKeyCode': key_code})
        return ''

    def downloads(self, folder):
        self.send('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder}, session=False)
        return ''

    def screen(self, width, height, ratio):
        self.send('Emulation.setDeviceMetricsOverride', {'width': int(width), 'height': int(height),
                                                         'deviceScaleFactor': float(ratio), 'mobile': False})
        return ''

    def screenshot(self, path):
        shot = self.send('Page.captureScreenshot', {'format': 'png'})
        with open(path, 'wb') as f:
            f.write(base64.b64decode(shot['data']))
        return ''

    def close(self):
        try:
            self.send('Browser.close', session=False, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    browser = Browser(sys.argv[1] if len(sys.argv) > 1 else '/usr/bin/chromium')
    try:
        for line in sys.stdin:
            command, _, rest = line.rstrip('\n').partition(' ')
            try:
                if command == 'open':
                    answer = browser.open(rest)
                elif command == 'eval':
                    answer = browser.eval(rest)
                elif command == 'wait':
                    seconds, _, expression = rest.partition(' ')
                    answer = browser.wait(float(seconds), expression)
                elif command == 'key':
                    answer = browser.key(rest)
                elif command == 'downloads':
                    answer = browser.downloads(rest)
                elif command == 'screen':
                    answer = browser.screen(*rest.split())
                elif command == 'screenshot':
                    answer = browser.screenshot(rest)
                else:
                    raise RuntimeError('unknown command ' + command)
                print('ok ' + base64.b64encode(answer.encode()).decode(), flush=True)
            except Exception as e:
                print('error ' + ' '.join(str(e).split()), flush=True)
    finally:
        browser.close()


if __name__ == '__main__':
    main()

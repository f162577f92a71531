#!/usr/bin/env python3
"""Serves the page that make web builds, on 127.0.0.1, until Ctrl-C.

Usage: tools/serve-web.py FOLDER [PORT]   (PORT 0: any free port)

Python's standard library only. The page needs no special headers (its
threads are fibers on one thread, not workers sharing memory); the wasm goes
out as application/wasm, so that the browser compiles it as it downloads,
and nothing is cached, so that a rebuilt page is what loads.
"""
import functools
import http.server
import signal
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.js': 'text/javascript',
        '.md': 'text/plain; charset=utf-8',
    }

    def end_headers(self):
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        print('usage: serve-web.py FOLDER [PORT]', file=sys.stderr)
        return 2
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as e:
        print(f'serve-web: cannot serve on 127.0.0.1:{port}: {e.strerror}', file=sys.stderr)
        return 1
    # SIGTERM ends it as Ctrl-C does.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    print(f'serving {folder} at http://127.0.0.1:{server.server_port}/ (Ctrl-C stops)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        try:
            print('stopped', flush=True)
        except OSError:
            pass  # no one reads its output any more
    finally:
        server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())

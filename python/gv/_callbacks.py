"""Callbacks: any object with Progress(key, percent, message) and
Error(key, code, message) can be passed where an object takes a callback
(a cBack argument, GlobalCallback). progress_bar() draws one on a terminal."""

import shutil
import sys


class ProgressBar:
    """Draws "message [#####     ]  42%" on one line of a stream (stderr by
    default) and prints errors on lines of their own."""

    def __init__(self, stream=None, width=None):
        self.stream = stream if stream is not None else sys.stderr
        self.width = width
        self._open = False
        self._message = None
        self.errors = []

    def Progress(self, key, percent, message):
        if self._open and message != self._message:
            self.stream.write('\n')  # a new phase gets a line of its own
        self._message = message
        width = self.width or max(10, min(40, shutil.get_terminal_size((80, 20)).columns - len(message) - 10))
        percent = max(0, min(100, int(percent)))
        filled = width * percent // 100
        self.stream.write(f'\r{message} [{"#" * filled}{" " * (width - filled)}] {percent:3d}%')
        self._open = percent < 100
        if not self._open:
            self.stream.write('\n')
        self.stream.flush()

    def Error(self, key, code, message):
        self.errors.append((key, code, message))
        if self._open:
            self.stream.write('\n')
            self._open = False
        self.stream.write(f'error {code}: {message}\n')
        self.stream.flush()


def progress_bar(stream=None, width=None):
    """A callback that draws a progress bar on a terminal."""
    return ProgressBar(stream, width)

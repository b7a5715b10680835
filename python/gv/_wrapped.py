"""What the Pythonic classes over an object share: the proxy underneath
(.proxy), its file name, and closing, also at the end of a with block."""


class Wrapped:
    def __init__(self, proxy):
        self.proxy = proxy

    @property
    def filename(self):
        return self.proxy.Filename

    def close(self):
        self.proxy.Close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

"""A PDF written front to back with a classic cross-reference table, for the
generated benchmark and test files."""


class ClassicPdf:
    def __init__(self, f, version=b"1.4"):
        self.f, self.pos, self.offsets = f, 0, {}
        self.put(b"%PDF-" + version + b"\n%\xbf\xf7\xa2\xfe\n")

    def put(self, data):
        self.f.write(data)
        self.pos += len(data)

    def skip(self, n):
        """Leaves n bytes as a hole: zeros that take no disk."""
        self.f.seek(n, 1)
        self.pos += n

    def start(self, num):
        self.offsets[num] = self.pos

    def emit(self, num, body):
        self.start(num)
        self.put(b"%d 0 obj\n" % num + body + b"\nendobj\n")

    def finish(self):
        size = max(self.offsets) + 1
        xref = self.pos
        self.put(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        self.put(b"".join(b"%010d 00000 n \n" % self.offsets[n] for n in range(1, size)))
        self.put(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))

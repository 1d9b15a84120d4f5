#!/usr/bin/env python3
"""Writes one shape of scaling.sh: a small file made of one thing repeated
n times, whose copy should cost in proportion to n.

usage: make_scaling.py SHAPE N OUT      make_scaling.py --list
"""
import sys
import zlib

PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"


class Pdf:
    """Objects in the order given; a classic table, a cross-reference
    stream, or nothing at all at the end."""

    def __init__(self, version=b"1.4"):
        self.parts = [b"%PDF-" + version + b"\n%\xbf\xf7\xa2\xfe\n"]
        self.pos = len(self.parts[0])
        self.offsets = {}

    def put(self, data):
        self.parts.append(data)
        self.pos += len(data)

    def obj(self, num, body):
        self.offsets[num] = self.pos
        self.put(b"%d 0 obj\n" % num + body + b"\nendobj\n")

    def stream(self, num, dict_keys, data):
        self.obj(num, b"<< %s /Length %d >>\nstream\n" % (dict_keys, len(data)) + data + b"\nendstream")

    def one_page(self, page_keys=b""):
        self.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        self.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        self.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_keys + b">>")

    def table(self, trailer_keys=b"/Root 1 0 R", prev=None, nums=None):
        """A classic section over nums (every object so far by default)."""
        nums = sorted(self.offsets if nums is None else nums)
        at = self.pos
        out = [b"xref\n0 1\n0000000000 65535 f \n"]
        k = 0
        while k < len(nums):
            j = k
            while j + 1 < len(nums) and nums[j + 1] == nums[j] + 1:
                j += 1
            out.append(b"%d %d\n" % (nums[k], j - k + 1))
            out.extend(b"%010d 00000 n \n" % self.offsets[n] for n in nums[k:j + 1])
            k = j + 1
        size = max(self.offsets) + 1
        extra = b" /Prev %d" % prev if prev is not None else b""
        self.put(b"".join(out) + b"trailer\n<< /Size %d %s%s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer_keys, extra, at))
        return at

    def xref_stream(self, num, rows, trailer_keys=b"/Root 1 0 R", w=(1, 4, 2), prev=None):
        """rows: (type, field 2, field 3) for objects 0 up."""
        data = b"".join(bytes([t]) + f2.to_bytes(w[1], "big") + (f3.to_bytes(w[2], "big") if w[2] else b"")
                        for t, f2, f3 in rows)
        data = zlib.compress(data)
        at = self.pos
        extra = b" /Prev %d" % prev if prev is not None else b""
        self.stream(num, b"/Type /XRef /W [%d %d %d] /Size %d %s%s /Filter /FlateDecode" %
                    (w[0], w[1], w[2], len(rows), trailer_keys, extra), data)
        self.put(b"startxref\n%d\n%%%%EOF\n" % at)
        return at

    def rows(self, packed=None):
        """Rows for objects 0 up to the last: in the file or packed."""
        packed = packed or {}
        last = max(list(self.offsets) + list(packed))
        rows = [(0, 0, 65535)]
        for n in range(1, last + 1):
            if n in packed:
                rows.append((2, packed[n][0], packed[n][1]))
            else:
                rows.append((1, self.offsets.get(n, 0), 0) if n in self.offsets else (0, 0, 0))
        return rows

    def bytes(self):
        return b"".join(self.parts)


def next_link(k, n):
    """Object 10 + k of a chain of n that the copy reads through."""
    return b"<< /Next %d 0 R >>" % (11 + k) if k + 1 < n else b"<< /Last true >>"


def object_stream(pdf, num, members):
    """members: (number, text); an object stream holding them, Flate."""
    head, body = [], []
    at = 0
    for n, text in members:
        head.append(b"%d %d" % (n, at))
        body.append(text)
        at += len(text) + 1
    header = b" ".join(head) + b"\n"
    data = zlib.compress(header + b"\n".join(body) + b"\n")
    pdf.stream(num, b"/Type /ObjStm /N %d /First %d /Filter /FlateDecode" % (len(members), len(header)), data)


def compact_file(members, w=(1, 4, 2), index_field=True):
    """Catalog, tree and page in the file; members packed in one stream."""
    pdf = Pdf(b"1.5")
    pdf.one_page(b"/Foo 10 0 R ")
    object_stream(pdf, 5, members)
    packed = {n: (5, i if index_field else 0) for i, (n, _) in enumerate(members)}
    pdf.xref_stream(6, pdf.rows(packed) + [(1, pdf.pos, 0)], w=w)
    return pdf.bytes()


def pages_file(kids, count, node_keys=b""):
    pdf = Pdf()
    pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, b"<< /Type /Pages /Kids [" + kids + b"] /Count %d %s>>" % (count, node_keys))
    return pdf


def resources(size):
    """A /Resources dictionary of about size bytes."""
    fonts = b" ".join(b"/F%d << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" % k for k in range(size // 58))
    return b"/Resources << /Font << " + fonts + b" >> >>"


def trailer_keys(n):
    pdf = Pdf()
    pdf.one_page()
    pdf.table(b"/Root 1 0 R " + b" ".join(b"/K%d %d" % (k, k) for k in range(n)))
    return pdf.bytes()


def object_stream_without_index(n):
    # Each member names the next, so that the copy reads them all.
    members = [(10 + k, next_link(k, n)) for k in range(n)]
    return compact_file(members, w=(1, 4, 0), index_field=False)


def many_object_streams(n):
    pdf = Pdf(b"1.5")
    pdf.one_page(b"/Foo 10 0 R ")
    packed = {}
    for k in range(n):
        object_stream(pdf, 10 + n + k, [(10 + k, next_link(k, n))])
        packed[10 + k] = (10 + n + k, 0)
    pdf.xref_stream(10 + 2 * n, pdf.rows(packed) + [(1, pdf.pos, 0)])
    return pdf.bytes()


def object_stream_defined_often(n):
    # No table: object 5 defined n times as a dictionary typed /ObjStm, last
    # as an object stream of n members.
    pdf = Pdf()
    pdf.one_page(b"/Foo 10 0 R ")
    for _ in range(n):
        pdf.obj(5, b"<< /Type /ObjStm >>")
    object_stream(pdf, 5, [(10 + k, next_link(k, n)) for k in range(n)])
    pdf.put(b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
    return pdf.bytes()


def repeated_keys(n):
    pdf = Pdf()
    pdf.one_page(b"/Arr [" + b"<</A 1/A 2>>" * n + b"] ")
    pdf.table()
    return pdf.bytes()


def spanning_parentheses(n):
    # No table: the whole file is scanned.
    pdf = Pdf()
    pdf.one_page(b"/A 4 0 R /B 5 0 R ")
    pdf.obj(4, b"[" + b"(" * n + b"]")
    pdf.obj(5, b"[" + b")" * n + b"]")
    pdf.put(b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
    return pdf.bytes()


def strings_ended_early(n):
    # Each "((a)" stays open past its object's end, so each is read to its
    # first ")".
    pdf = Pdf()
    pdf.one_page(b"/A 4 0 R /B 5 0 R ")
    pdf.obj(4, b"[" + b"((a)" * n + b"]")
    pdf.obj(5, b"[" + b")" * n + b"]")
    pdf.table()
    return pdf.bytes()


def string_brackets(n):
    pdf = Pdf()
    pdf.one_page()
    pdf.put(b"(" * 64 + b"\n" + b"() " * n + b"\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
    return pdf.bytes()


def kids_in_place(n):
    pdf = pages_file(b" ".join([PAGE.replace(b"/Parent 2 0 R ", b"")] * n), n)
    pdf.table()
    return pdf.bytes()


def rebuilt_tree(n):
    # The catalog's /Pages names nothing: the pages are gathered from the file.
    pdf = Pdf()
    pdf.obj(1, b"<< /Type /Catalog /Pages 99999 0 R >>")
    kids = b" ".join(b"%d 0 R" % (3 + k) for k in range(n))
    pdf.obj(2, b"<< /Type /Pages /Kids [" + kids + b"] /Count %d " % n + resources(40000) + b" >>")
    for k in range(n):
        pdf.obj(3 + k, PAGE)
    pdf.table()
    return pdf.bytes()


def listed_pages(n):
    pdf = pages_file(b" ".join([b"3 0 R"] * n), n)
    pdf.obj(3, PAGE[:-2] + resources(4000) + b" >>")
    pdf.table()
    return pdf.bytes()


def many_pages(n):
    pdf = pages_file(b" ".join(b"%d 0 R" % (3 + k) for k in range(n)), n)
    for k in range(n):
        pdf.obj(3 + k, PAGE)
    pdf.table()
    return pdf.bytes()


def page_dag(n):
    # Node k lists node k+1 twice: 2^n leaves, if counted naively.
    pdf = Pdf()
    pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    for k in range(n):
        pdf.obj(2 + k, b"<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 2 >>" % (3 + k, 3 + k))
    pdf.obj(2 + n, PAGE.replace(b"/Parent 2 0 R", b"/Parent %d 0 R" % (1 + n)))
    pdf.table()
    return pdf.bytes()


def chained_sections(n):
    pdf = Pdf()
    pdf.one_page(b"/Foo 4 0 R ")
    pdf.obj(4, b"<< /Update 0 >>")
    prev = pdf.table()
    for k in range(1, n):
        pdf.obj(4, b"<< /Update %d >>" % k)
        prev = pdf.table(prev=prev, nums=[4])
    return pdf.bytes()


def chained_xref_streams(n):
    pdf = Pdf(b"1.5")
    pdf.one_page(b"/Foo 4 0 R ")
    prev = None
    for k in range(n):
        pdf.obj(4, b"<< /Update %d >>" % k)
        num = 5 + k
        # Each section lists objects 0 to 4 and itself.
        rows = [(0, 0, 65535)] + [(1, pdf.offsets[m], 0) for m in range(1, 5)] + [(1, pdf.pos, 0)]
        data = zlib.compress(b"".join(bytes([t]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big")
                                      for t, f2, f3 in rows))
        at = pdf.pos
        extra = b" /Prev %d" % prev if prev is not None else b""
        pdf.stream(num, b"/Type /XRef /W [1 4 2] /Index [0 5 %d 1] /Size %d /Root 1 0 R%s /Filter /FlateDecode" %
                   (num, num + 1, extra), data)
        pdf.put(b"startxref\n%d\n%%%%EOF\n" % at)
        prev = at
    return pdf.bytes()


def many_updates(n):
    # Each update adds an object to a chain the page names, and the page anew.
    pdf = Pdf()
    pdf.one_page()
    prev = pdf.table()
    for k in range(n):
        pdf.obj(10 + k, b"<< /Before %d 0 R >>" % (9 + k) if k else b"<< >>")
        pdf.obj(3, PAGE[:-2] + b"/Chain %d 0 R >>" % (10 + k))
        prev = pdf.table(prev=prev, nums=[3, 10 + k])
    return pdf.bytes()


def many_trailers(n):
    # No table: each trailer the scan finds has keys of its own.
    pdf = Pdf()
    pdf.one_page()
    for k in range(n):
        pdf.put(b"trailer\n<< /Root 1 0 R /Size 4 /Own%d %d /Shared %d >>\n" % (k, k, k))
    pdf.put(b"%%EOF\n")
    return pdf.bytes()


def long_name(n):
    pdf = Pdf()
    pdf.one_page(b"/" + b"K" * n + b" /" + b"V#41" * (n // 4) + b" ")
    pdf.table()
    return pdf.bytes()


def long_string(n):
    text = b"(a) \\) ((b)) endobj x " * (n // 22)
    pdf = Pdf()
    pdf.one_page(b"/S (" + text + b") /H <" + b"0a" * (n // 2) + b"> ")
    pdf.table()
    return pdf.bytes()


def deep_nesting(n):
    # Nesting past what is real is cut: values just short of that, of
    # arrays and of dictionaries, n bytes of them.
    one = b"[" * 190 + b"]" * 190 + b"<</A " * 190 + b">>" * 190
    pdf = Pdf()
    pdf.one_page(b"/Deep [" + one * (n // len(one)) + b"] ")
    pdf.table()
    return pdf.bytes()


def wide_dictionary(n):
    pdf = Pdf()
    pdf.one_page(b"/Wide << " + b" ".join(b"/K%d %d" % (k, k) for k in range(n)) + b" >> ")
    pdf.table()
    return pdf.bytes()


def long_array(n):
    return compact_file([(10, b"[" + b"0 " * n + b"]")])


def reference_array(n):
    return compact_file([(10, b"[" + b"3 0 R " * n + b"]")])


def contents_array(n):
    pdf = Pdf()
    pdf.one_page(b"/Contents [" + b" ".join(b"%d 0 R" % (10 + k) for k in range(n)) + b"] ")
    for k in range(n):
        pdf.stream(10 + k, b"", b"q Q")
    pdf.table()
    return pdf.bytes()


def many_objects(n):
    pdf = Pdf()
    pdf.one_page(b"/Foo 10 0 R ")
    for k in range(n):
        pdf.obj(10 + k, next_link(k, n))
    pdf.table()
    return pdf.bytes()


SHAPES = {
    "trailer_keys": trailer_keys,
    "objstm_no_index": object_stream_without_index,
    "repeated_keys": repeated_keys,
    "spanning_parens": spanning_parentheses,
    "kids_in_place": kids_in_place,
    "rebuilt_tree": rebuilt_tree,
    "strings_ended_early": strings_ended_early,
    "string_brackets": string_brackets,
    "listed_pages": listed_pages,
    "many_pages": many_pages,
    "page_dag": page_dag,
    "chained_sections": chained_sections,
    "chained_xref_streams": chained_xref_streams,
    "many_updates": many_updates,
    "many_trailers": many_trailers,
    "many_objstms": many_object_streams,
    "objstm_defined_often": object_stream_defined_often,
    "long_name": long_name,
    "long_string": long_string,
    "deep_nesting": deep_nesting,
    "wide_dict": wide_dictionary,
    "long_array": long_array,
    "reference_array": reference_array,
    "contents_array": contents_array,
    "many_objects": many_objects,
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(SHAPES))
        return
    shape, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(out, "wb") as f:
        f.write(SHAPES[shape](n))


if __name__ == "__main__":
    main()

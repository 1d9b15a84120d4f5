#!/usr/bin/env python3
"""Writes a large PDF with one text content stream per page, classic
cross-reference table; run.sh then packs its objects into object streams.

usage: make_big_pdf.py PAGES BYTES_PER_PAGE OUT
"""
import sys

from classic_pdf import ClassicPdf


def main():
    pages, per_page, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with open(out, "wb") as f:
        pdf = ClassicPdf(f, b"1.5")
        emit = pdf.emit
        # 1 catalog, 2 pages root, 3 font; page i: 4+2i page, 5+2i contents.
        # Pages hang under intermediate nodes of 100 kids, as real files do.
        nodes = (pages + 99) // 100
        first_node = 4 + 2 * pages
        emit(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (first_node + k) for k in range(nodes))
        emit(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
        emit(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        line = b"BT /F1 9 Tf 36 %d Td (Page %d line %d: the quick brown fox jumps over the lazy dog) Tj ET\n"
        for i in range(pages):
            page, contents = 4 + 2 * i, 5 + 2 * i
            emit(page, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                 b"/Contents %d 0 R >>" % (first_node + i // 100, contents))
            text = b""
            n = 0
            while len(text) < per_page:
                text += line % (760 - (n % 80) * 9, i + 1, n)
                n += 1
            emit(contents, b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
        for k in range(nodes):
            count = min(100, pages - 100 * k)
            kids = b" ".join(b"%d 0 R" % (4 + 2 * (100 * k + j)) for j in range(count))
            emit(first_node + k, b"<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (kids, count))
        pdf.finish()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes an image-heavy PDF, as a scanned book is: one page per image of gray
noise, a classic cross-reference table. Files past 4 GB put objects past 2^32 bytes. With
"sparse" the images are holes in the file, zeros that take no disk.

usage: make_image_pdf.py TOTAL_BYTES IMAGE_BYTES OUT [sparse]
"""
import os
import sys
import zlib

from classic_pdf import ClassicPdf


def main():
    total, image, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    sparse = sys.argv[4:] == ["sparse"]
    pages = max(1, total // image)
    pool = os.urandom(max(8 << 20, 2 * image))
    with open(out, "wb", buffering=1 << 20) as f:
        pdf = ClassicPdf(f)

        def emit_image(num):
            pdf.start(num)
            # Gray noise, 1000 pixels wide: Flate with stored blocks, which
            # costs nothing to make, or raw zeros left as a hole.
            height = max(1, image // 1000)
            if sparse:
                head, data = b"", None
            else:
                at = (num * 7919) % (len(pool) - 1000 * height)
                head, data = b"/Filter /FlateDecode ", zlib.compress(pool[at:at + 1000 * height], 0)
            length = len(data) if data else 1000 * height
            pdf.put(b"%d 0 obj\n<< /Type /XObject /Subtype /Image /Width 1000 /Height %d /ColorSpace /DeviceGray "
                    b"/BitsPerComponent 8 %s/Length %d >>\nstream\n" % (num, height, head, length))
            if data:
                pdf.put(data)
            else:
                pdf.skip(length)
            pdf.put(b"\nendstream\nendobj\n")

        # 1 catalog, 2 pages; page i: 3+3i page, 4+3i contents, 5+3i image.
        pdf.emit(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (3 + 3 * i) for i in range(pages))
        pdf.emit(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
        draw = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
        for i in range(pages):
            page, contents, img = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
            pdf.emit(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                     b"/Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>" % (img, contents))
            pdf.emit(contents, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(draw), draw))
            emit_image(img)
        pdf.finish()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The pages of the orders report (bench/BenchReport.h) written with ReportLab's canvas.

    pdf_reportlab_peer.py PAGES OUT.pdf [PAGE_W PAGE_H LEFT TOP BOTTOM FONT_SIZE]

The geometry is in pixels at 96 dpi, as the report keeps it (default: A4 with margins of 10 mm,
8 pt). Each page: the page header text, 40 data bands of three texts (the order's line, the row
number, a framed fixed text) 5 mm apart under it, and the page footer "Page N" at the foot of
the page. The texts fit the standard fonts, so they are set in Helvetica, as the report's export
sets them, with compressed page contents as the export writes them.

Prints the seconds spent writing (after the import of reportlab) on standard output. Exits with
status 2 and a message where reportlab is missing.
"""
import sys
import time

RECORDS_PER_PAGE = 40


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 1
    try:
        from reportlab.pdfbase.pdfmetrics import getAscent
        from reportlab.pdfgen import canvas
    except ImportError:
        sys.stderr.write("reportlab is not installed for %s\n" % sys.executable)
        return 2
    pages = int(argv[1])
    out = argv[2]
    geometry = [float(v) for v in argv[3:9]]
    if len(geometry) != 6:
        mm_px = 96 / 25.4
        geometry = [210 * mm_px, 297 * mm_px, 10 * mm_px, 10 * mm_px, 10 * mm_px, 8]
    page_w, page_h, left, top, bottom, font_size = geometry

    start = time.perf_counter()
    pt = 72 / 96  # points a pixel
    mm = 96 / 25.4  # pixels a millimetre
    c = canvas.Canvas(out, pagesize=(page_w * pt, page_h * pt), pageCompression=1)
    c.setTitle("Orders")
    c.setCreator("Bench")
    ascent = getAscent("Helvetica", font_size)
    footer_y = page_h - bottom - 5 * mm

    def text(x_mm, top_px, width_mm, s, frame):
        # The text's box is 4 mm high, 0.5 mm under the band's top, its first line at the top.
        x = (left + x_mm * mm) * pt
        y_top = page_h * pt - (top_px + 0.5 * mm) * pt
        if frame:
            c.rect(x, y_top - 4 * mm * pt, width_mm * mm * pt, 4 * mm * pt)
        c.drawString(x, y_top - ascent, s)

    k = 0
    for page in range(1, pages + 1):
        c.setFont("Helvetica", font_size)
        text(0, top, 80, "Orders of the year", False)
        for line in range(RECORDS_PER_PAGE):
            k += 1
            y = top + 5 * mm * (line + 1)
            text(0, y, 120, "Order %d;Customer %d;%d.%02d" % (k, k % 997, k % 1000, k % 100), False)
            text(125, y, 20, str(k), False)
            text(150, y, 30, "text line", True)
        text(150, footer_y, 30, "Page %d" % page, False)
        c.showPage()
    c.save()
    print("%.6f" % (time.perf_counter() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Draws the palette pictures (24 x 24): a page for each export component, a
table for each data engine, with a short label in a small pixel font.
16 colours, 256 for the newer document formats. Run from anywhere; writes
the PNG files and QVXDesignIcons.qrc beside this script."""

import os
from PIL import Image, ImageDraw

FONT = {
    'A': ["010", "101", "111", "101", "101"], 'B': ["110", "101", "110", "101", "110"],
    'C': ["011", "100", "100", "100", "011"], 'D': ["110", "101", "101", "101", "110"],
    'E': ["111", "100", "110", "100", "111"], 'F': ["111", "100", "110", "100", "100"],
    'G': ["011", "100", "101", "101", "011"], 'H': ["101", "101", "111", "101", "101"],
    'I': ["111", "010", "010", "010", "111"], 'J': ["001", "001", "001", "101", "010"],
    'K': ["101", "101", "110", "101", "101"], 'L': ["100", "100", "100", "100", "111"],
    'M': ["10001", "11011", "10101", "10001", "10001"], 'N': ["110", "101", "101", "101", "101"],
    'O': ["010", "101", "101", "101", "010"], 'P': ["110", "101", "110", "100", "100"],
    'Q': ["010", "101", "101", "110", "011"], 'R': ["110", "101", "110", "101", "101"],
    'S': ["011", "100", "010", "001", "110"], 'T': ["111", "010", "010", "010", "010"],
    'U': ["101", "101", "101", "101", "111"], 'V': ["101", "101", "101", "101", "010"],
    'W': ["10001", "10001", "10101", "11011", "10001"], 'X': ["101", "101", "010", "101", "101"],
    'Y': ["101", "101", "010", "010", "010"], 'Z': ["111", "001", "010", "100", "111"],
    '1': ["010", "110", "010", "010", "111"],
}

GREEN, BLUE, GREY, ORANGE = (0, 128, 0), (0, 0, 160), (96, 96, 96), (224, 112, 0)
PURPLE, RED, TEAL, OLIVE = (128, 0, 128), (192, 0, 0), (0, 128, 128), (128, 128, 0)
BLACK, WHITE, LIGHT, NAVY = (0, 0, 0), (255, 255, 255), (224, 224, 224), (0, 0, 96)

# class, label, colour, kind ("page", "auto" = page with a gear, "table",
# "wizard", "monitor", "pump"), 256 colours
ICONS = [
    ("TQVXWizardDlg", "WIZ", NAVY, "wizard", False),
    ("TQVExportMonitor", "MON", TEAL, "monitor", False),
    ("TQVExportToBDE", "BDE", PURPLE, "page", False),
    ("TQVExportToDBF", "DBF", PURPLE, "page", False),
    ("TQVExportToText", "TXT", GREY, "page", False),
    ("TQVExportToHTML", "HTM", ORANGE, "page", False),
    ("TQVExportToExcel", "XL", GREEN, "auto", False),
    ("TQVExportToXLS", "XLS", GREEN, "page", False),
    ("TQVExportToWord", "WD", BLUE, "auto", False),
    ("TQVExportToSYLK", "SLK", OLIVE, "page", False),
    ("TQVExportToDIF", "DIF", OLIVE, "page", False),
    ("TQVExportToWKS", "WKS", OLIVE, "page", False),
    ("TQVExportToQuattro", "WQ1", OLIVE, "page", False),
    ("TQVExportToSQL", "SQL", PURPLE, "page", False),
    ("TQVExportToXML", "XML", ORANGE, "page", False),
    ("TQVExportToAccess", "MDB", RED, "page", False),
    ("TQVExportToClipboard", "CLP", GREY, "page", False),
    ("TQVExportToDataset", "DS", TEAL, "page", False),
    ("TQVExportToRTF", "RTF", BLUE, "page", False),
    ("TQVExportToSPSS", "SAV", RED, "page", False),
    ("TQVExportToPDF", "PDF", RED, "page", False),
    ("TQVExportToLDIF", "LDIF", TEAL, "page", False),
    ("TQVExportToADO", "ADO", PURPLE, "page", False),
    ("TQVExportToOpenOffice", "OO", (0, 102, 170), "auto", True),
    ("TQVExportToXLSX", "XLSX", (16, 124, 65), "page", True),
    ("TQVExportToExcelXML", "EXML", (16, 124, 65), "page", True),
    ("TQVExportToJSON", "JSON", (180, 90, 0), "page", True),
    ("TQVExportToWordX", "DOCX", (43, 87, 154), "page", True),
    ("TQVXDatasetDataEngine", "DS", TEAL, "table", False),
    ("TQVXDBGridDataEngine", "DBG", TEAL, "table", False),
    ("TQVXwwDBGridDataEngine", "WW", TEAL, "table", False),
    ("TQVXDBAdvStringGridDataEngine", "ADV", TEAL, "table", False),
    ("TQVXStringGridDataEngine", "SG", OLIVE, "table", False),
    ("TQVXListViewDataEngine", "LV", OLIVE, "table", False),
    ("TQVXStringsDataEngine", "STR", GREY, "table", False),
    ("TQVXVirtualDataEngine", "VIR", NAVY, "table", False),
    ("TQVXDataPumpFromBDE", "PMP", PURPLE, "pump", False),
]


def label(d, text, x0, y0, colour):
    x = x0
    for ch in text:
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == "1":
                    d.point((x + c, y0 + r), fill=colour)
        x += len(FONT[ch][0]) + 1


def centred(d, text, y, colour, left=0, width=24):
    w = sum(len(FONT[ch][0]) + 1 for ch in text) - 1
    label(d, text, left + (width - w) // 2, y, colour)


def page(d, colour, gear):
    # A page with a folded corner and a coloured band holding the label.
    d.polygon([(3, 1), (15, 1), (20, 6), (20, 22), (3, 22)], fill=WHITE, outline=BLACK)
    d.polygon([(15, 1), (15, 6), (20, 6)], fill=LIGHT, outline=BLACK)
    for y in (4, 7, 10):
        d.line([(6, y), (12 if y == 4 else 17, y)], fill=GREY)
    d.rectangle([1, 13, 22, 20], fill=colour, outline=BLACK)
    if gear:
        d.ellipse([16, 0, 23, 7], fill=(255, 200, 0), outline=BLACK)
        d.point((19, 3), fill=BLACK)
        d.point((20, 4), fill=BLACK)


def table(d, colour):
    d.rectangle([1, 2, 22, 21], fill=WHITE, outline=BLACK)
    d.rectangle([1, 2, 22, 6], fill=colour, outline=BLACK)
    for x in (8, 15):
        d.line([(x, 2), (x, 13)], fill=GREY)
    for y in (10, 13):
        d.line([(1, y), (22, y)], fill=GREY)
    d.rectangle([1, 14, 22, 21], fill=colour, outline=BLACK)


def draw(name, text, colour, kind):
    img = Image.new("RGBA", (24, 24), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if kind in ("page", "auto"):
        page(d, colour, kind == "auto")
        centred(d, text, 15, WHITE)
    elif kind == "table":
        table(d, colour)
        centred(d, text, 16, WHITE)
    elif kind == "wizard":
        d.rectangle([1, 13, 22, 20], fill=colour, outline=BLACK)
        d.line([(4, 11), (14, 1)], fill=(128, 64, 0), width=2)
        for p in [(16, 2), (18, 4), (20, 1), (17, 7), (21, 6)]:
            d.point(p, fill=(255, 200, 0))
        d.rectangle([14, 0, 15, 1], fill=(255, 255, 0))
        centred(d, text, 15, WHITE)
    elif kind == "monitor":
        d.rectangle([2, 1, 21, 13], fill=colour, outline=BLACK)
        d.rectangle([4, 3, 19, 11], fill=WHITE)
        d.line([(5, 9), (9, 6), (12, 8), (18, 4)], fill=GREEN)
        d.rectangle([1, 15, 22, 22], fill=NAVY, outline=BLACK)
        centred(d, text, 17, WHITE)
    elif kind == "pump":
        for x in (2, 14):
            d.ellipse([x, 1, x + 7, 4], fill=colour, outline=BLACK)
            d.rectangle([x, 3, x + 7, 10], fill=colour)
            d.line([(x, 3), (x, 10)], fill=BLACK)
            d.line([(x + 7, 3), (x + 7, 10)], fill=BLACK)
            d.arc([x, 8, x + 7, 12], 0, 180, fill=BLACK)
        d.line([(10, 6), (13, 6)], fill=BLACK)
        d.point((12, 5), fill=BLACK)
        d.point((12, 7), fill=BLACK)
        d.rectangle([1, 14, 22, 21], fill=colour, outline=BLACK)
        centred(d, text, 16, WHITE)
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = []
    for name, text, colour, kind, many in ICONS:
        img = draw(name, text, colour, kind)
        # Palette pictures: 16 colours (256 for the newer formats) and a
        # transparent background.
        alpha = img.getchannel("A")
        rgb = img.convert("RGB").quantize(colors=255 if many else 15)
        out = rgb.convert("P")
        palette = out.getpalette()[:768]
        out.putpalette(palette)
        mask = Image.eval(alpha, lambda a: 255 if a < 128 else 0)
        index = 255 if many else 15
        out.paste(index, mask=mask)
        file = name.upper() + ".png"
        out.save(os.path.join(here, file), transparency=index, optimize=True)
        files.append(file)
    with open(os.path.join(here, "QVXDesignIcons.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/qvexport/palette">\n')
        for file in files:
            f.write(f'  <file>{file}</file>\n')
        f.write('</qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()

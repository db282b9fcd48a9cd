# Late-bound automation over LibreOffice's UNO for the office writers.
#
# Reads one JSON request per line on stdin and executes it in order:
#   {"op":"new","h":H,"cls":NAME,"attach":PIPE or ""}  the root object of a class
#   {"op":"inv","h":H,"n":NAME,"a":[...],"k":{...},"r":R,"s":0|1}
#   {"op":"put","h":H,"n":NAME,"a":[...],"v":VALUE,"s":0|1}
#   {"op":"putd","h":H,"n":NAME,"v":VALUE}   a put unless the member holds VALUE
#   {"op":"rel","h":[H...]}   {"op":"sync"}   {"op":"quit"}
# A result that is an object is kept under the handle R the caller chose, so
# calls need no answer; only requests with "s":1 (and "new", "sync") are
# answered, with {"ok":true,"v":VALUE,"attached":B} or {"ok":false,"e":TEXT}.
# After a failure the following requests are skipped until the next answer
# reports it. The office this bridge starts runs headless with the profile
# folder named on the command line and is always ended when the bridge ends.
# With QVX_BRIDGE_PROFILE=FILE in the environment the bridge writes a profile
# of its run (Python's cProfile) to FILE.
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

PROGRAM = "/usr/lib/libreoffice/program/soffice"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    """The office process and the component context of the connection."""

    def __init__(self, profile):
        self.profile = profile
        self.proc = None
        self.ctx = None
        self.smgr = None
        self.desktop = None
        self.own = False

    def connect(self, pipe):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        self.ctx = resolver.resolve(
            "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext(
            "com.sun.star.frame.Desktop", self.ctx)

    def ensure(self, attach):
        if self.ctx is not None:
            return not self.own
        if attach:
            try:
                self.connect(attach)
                self.own = False
                return True
            except NoConnectException:
                pass
        self.start()
        return False

    def start(self):
        pipe = "qvx_office_%d_%d" % (os.getpid(), int(time.time() * 1000))
        os.makedirs(self.profile, exist_ok=True)
        args = [PROGRAM if os.path.exists(PROGRAM) else "soffice",
                "--headless", "--invisible", "--nologo", "--norestore",
                "--nodefault", "--nolockcheck",
                "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
                "--accept=pipe,name=%s;urp;" % pipe]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.own = True
        deadline = time.time() + 60
        while True:
            try:
                self.connect(pipe)
                return
            except NoConnectException:
                if self.proc.poll() is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.1)

    def terminate(self):
        """Ends the office this bridge started; never one it attached to."""
        if self.own and self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
        self.desktop = self.smgr = self.ctx = None
        self.end_process()

    def end_process(self):
        if self.proc is not None:
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            self.proc = None
        shutil.rmtree(self.profile, ignore_errors=True)


def file_url(path):
    if path.startswith("file:"):
        return path
    return uno.systemPathToFileUrl(os.path.abspath(path))


# Filters by file extension, for saves that name no format.
CALC_FILTERS = {
    ".xlsx": "Calc MS Excel 2007 XML", ".xls": "MS Excel 97", ".ods": "calc8",
    ".csv": "Text - txt - csv (StarCalc)", ".html": "HTML (StarCalc)",
    ".htm": "HTML (StarCalc)", ".pdf": "calc_pdf_Export", ".xml": "MS Excel 2003 XML",
    ".slk": "SYLK", ".dif": "DIF", ".fods": "OpenDocument Spreadsheet Flat XML",
}
WRITER_FILTERS = {
    ".docx": "MS Word 2007 XML", ".doc": "MS Word 97", ".odt": "writer8",
    ".rtf": "Rich Text Format", ".txt": "Text (encoded)", ".html": "HTML (StarWriter)",
    ".htm": "HTML (StarWriter)", ".pdf": "writer_pdf_Export", ".xml": "MS Word 2003 XML",
    ".fodt": "OpenDocument Text Flat XML",
}
# Spreadsheet file format numbers.
CALC_FORMATS = {16: "MS Excel 95", 27: "MS Excel 95", 29: "MS Excel 95", 33: "MS Excel 95",
                39: "MS Excel 95", -4143: "MS Excel 97", 56: "MS Excel 97",
                51: "Calc MS Excel 2007 XML"}
# Word-processor file format numbers.
WRITER_FORMATS = {0: "MS Word 97", 2: "Text", 4: "Text (encoded)", 6: "Rich Text Format",
                  7: "Text (encoded)", 8: "HTML (StarWriter)", 10: "HTML (StarWriter)",
                  11: "MS Word 2003 XML", 12: "MS Word 2007 XML", 16: "MS Word 2007 XML",
                  17: "writer_pdf_Export", 23: "writer8"}


def filter_for(path, table, formats, number):
    if number is not None and number in formats:
        return formats[number]
    ext = os.path.splitext(path)[1].lower()
    if ext in table:
        return table[ext]
    raise RuntimeError("no file format for \"%s\"" % path)


def lock(doc):
    """Holds the document's views and layout back while it is built: each
    change then costs no redrawing or formatting in the office."""
    try:
        doc.lockControllers()
        doc.addActionLock()
    except Exception:
        pass
    return doc


def unlock(doc):
    """Lets layout catch up (before a store, which may need it)."""
    try:
        while doc.hasControllersLocked():
            doc.unlockControllers()
        while doc.isActionLocked():
            doc.removeActionLock()
    except Exception:
        pass


def store(doc, path, flt, password=None):
    unlock(doc)
    args = [prop("FilterName", flt), prop("Overwrite", True)]
    if flt == "Text (encoded)":
        args.append(prop("FilterOptions", "UTF8"))
    if password:
        args.append(prop("Password", password))
    doc.storeToURL(file_url(path), tuple(args))


def bgr_to_rgb(c):
    c = int(c)
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)


# ---------------------------------------------------------------------------
# Spreadsheet object model over Calc.

def col_letters(n):
    s = ""
    while n > 0:
        s = chr(ord("A") + (n - 1) % 26) + s
        n = (n - 1) // 26
    return s


def parse_address(a):
    a = a.strip().upper().replace("$", "")
    i = 0
    while i < len(a) and a[i].isalpha():
        i += 1
    col = 0
    for ch in a[:i]:
        col = col * 26 + (ord(ch) - 64)
    return int(a[i:]) - 1, col - 1


class XlApplication:
    def __init__(self, office):
        self.office = office
        self.EnableEvents = True
        self.DisplayAlerts = True
        self.Visible = False
        self.workbooks = []
        self.active = None
        self.selection = None

    @property
    def Application(self):
        return self

    @property
    def WorkBooks(self):
        return XlWorkbooks(self)

    Workbooks = WorkBooks

    @property
    def ActiveWorkbook(self):
        return self.active

    @property
    def ActiveSheet(self):
        return self.active.active_sheet()

    @property
    def ActiveWindow(self):
        return XlWindow(self)

    def Quit(self):
        for wb in list(self.workbooks):
            wb.Close()
        self.office.terminate()


class XlWindow:
    def __init__(self, app):
        self.app = app

    @property
    def FreezePanes(self):
        return False

    @FreezePanes.setter
    def FreezePanes(self, value):
        sel = self.app.selection
        ctrl = self.app.active.doc.getCurrentController()
        if not value:
            ctrl.freezeAtPosition(0, 0)
        elif sel is not None:
            addr = sel.range.getRangeAddress()
            ctrl.freezeAtPosition(addr.StartColumn, addr.StartRow)


class XlWorkbooks:
    def __init__(self, app):
        self.app = app

    def Add(self, Template=None):
        desktop = self.app.office.desktop
        if Template:
            doc = desktop.loadComponentFromURL(
                file_url(Template), "_blank", 0,
                (prop("Hidden", True), prop("AsTemplate", True)))
        else:
            doc = desktop.loadComponentFromURL(
                "private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        return self.app.opened(XlWorkbook(self.app, lock(doc)))

    def Open(self, FileName):
        doc = self.app.office.desktop.loadComponentFromURL(
            file_url(FileName), "_blank", 0, (prop("Hidden", True),))
        if doc is None:
            raise RuntimeError("cannot open \"%s\"" % FileName)
        return self.app.opened(XlWorkbook(self.app, lock(doc)))

    @property
    def Count(self):
        return len(self.app.workbooks)


def _opened(self, wb):
    self.workbooks.append(wb)
    self.active = wb
    return wb


XlApplication.opened = _opened


class XlWorkbook:
    def __init__(self, app, doc):
        self.app = app
        self.doc = doc
        self.Password = ""
        self.active = None

    def active_sheet(self):
        if self.active is None:
            self.active = XlSheet(self, self.doc.getCurrentController().getActiveSheet())
        return self.active

    @property
    def Sheets(self):
        return XlSheets(self)

    Worksheets = Sheets

    def SaveAs(self, FileName, FileFormat=None):
        flt = filter_for(FileName, CALC_FILTERS, CALC_FORMATS,
                         None if FileFormat is None else int(FileFormat))
        store(self.doc, FileName, flt, self.Password or None)

    def Close(self, SaveChanges=False):
        if self.doc is not None:
            try:
                self.doc.close(True)
            except Exception:
                self.doc.dispose()
            self.doc = None
        if self in self.app.workbooks:
            self.app.workbooks.remove(self)
        if self.app.active is self:
            self.app.active = self.app.workbooks[-1] if self.app.workbooks else None


class XlSheets:
    def __init__(self, wb):
        self.wb = wb

    @property
    def Count(self):
        return self.wb.doc.Sheets.getCount()

    def Item(self, index):
        if isinstance(index, str):
            return XlSheet(self.wb, self.wb.doc.Sheets.getByName(index))
        return XlSheet(self.wb, self.wb.doc.Sheets.getByIndex(int(index) - 1))

    def Add(self):
        sheets = self.wb.doc.Sheets
        active = self.wb.doc.getCurrentController().getActiveSheet()
        pos = active.getRangeAddress().Sheet
        n = 1
        while sheets.hasByName("Sheet%d" % n):
            n += 1
        name = "Sheet%d" % n
        sheets.insertNewByName(name, pos)
        sheet = XlSheet(self.wb, sheets.getByName(name))
        sheet.Activate()
        return sheet


class XlSheet:
    def __init__(self, wb, sheet):
        self.wb = wb
        self.sheet = sheet

    @property
    def Name(self):
        return self.sheet.getName()

    @Name.setter
    def Name(self, value):
        self.sheet.setName(value)

    def Activate(self):
        self.wb.doc.getCurrentController().setActiveSheet(self.sheet)
        self.wb.active = self

    def Delete(self):
        self.wb.doc.Sheets.removeByName(self.sheet.getName())
        self.wb.active = None

    @property
    def UsedRange(self):
        cur = self.sheet.createCursor()
        cur.gotoEndOfUsedArea(False)
        addr = cur.getRangeAddress()
        rows = addr.EndRow + 1
        if rows == 1 and addr.EndColumn == 0 and self.sheet.getCellByPosition(0, 0).getType().value == "EMPTY":
            rows = 0
        return XlUsedRange(rows)

    @property
    def PageSetup(self):
        styles = self.wb.doc.StyleFamilies.getByName("PageStyles")
        return XlPageSetup(styles.getByName(self.sheet.PageStyle))

    def Columns(self, index):
        return XlRange(self, self.sheet.getColumns().getByIndex(int(index) - 1), "column")

    def Rows(self, index):
        return XlRange(self, self.sheet.getRows().getByIndex(int(index) - 1), "row")

    def Cells(self, row, column):
        return XlRange(self, self.sheet.getCellByPosition(int(column) - 1, int(row) - 1), "cell")

    def Range(self, first, last=None):
        if last is None:
            if isinstance(first, XlRange):
                return first
            return XlRange(self, self.sheet.getCellRangeByName(first), "range")
        if isinstance(first, str) and isinstance(last, str):
            r1, c1 = parse_address(first)
            r2, c2 = parse_address(last)
            return XlRange(self, None, "range",
                           (min(c1, c2), min(r1, r2), max(c1, c2), max(r1, r2)))
        a = first.range.getRangeAddress() if isinstance(first, XlRange) else None
        b = last.range.getRangeAddress() if isinstance(last, XlRange) else None
        if a is None:
            r, c = parse_address(first)
            a = self.sheet.getCellByPosition(c, r).getRangeAddress()
        if b is None:
            r, c = parse_address(last)
            b = self.sheet.getCellByPosition(c, r).getRangeAddress()
        return XlRange(self, self.sheet.getCellRangeByPosition(
            min(a.StartColumn, b.StartColumn), min(a.StartRow, b.StartRow),
            max(a.EndColumn, b.EndColumn), max(a.EndRow, b.EndRow)), "range")

    @property
    def Pictures(self):
        return XlPictures(self)


class XlUsedRange:
    def __init__(self, rows):
        self.rows = rows

    @property
    def Rows(self):
        return self

    @property
    def Count(self):
        return self.rows


class XlPageSetup:
    MM100_PER_POINT = 2540.0 / 72.0

    def __init__(self, style):
        self.style = style

    def _length(self, name, points):
        setattr(self.style, name, int(round(float(points) * self.MM100_PER_POINT)))

    LeftMargin = property(lambda s: s.style.LeftMargin / s.MM100_PER_POINT,
                          lambda s, v: s._length("LeftMargin", v))
    RightMargin = property(lambda s: s.style.RightMargin / s.MM100_PER_POINT,
                           lambda s, v: s._length("RightMargin", v))
    TopMargin = property(lambda s: s.style.TopMargin / s.MM100_PER_POINT,
                         lambda s, v: s._length("TopMargin", v))
    BottomMargin = property(lambda s: s.style.BottomMargin / s.MM100_PER_POINT,
                            lambda s, v: s._length("BottomMargin", v))

    def _number(name):
        """A whole-number property of the page style."""
        return property(lambda s: getattr(s.style, name),
                        lambda s, v: setattr(s.style, name, int(v)))

    Zoom = _number("PageScale")
    FitToPagesWide = _number("ScaleToPagesX")
    FitToPagesTall = _number("ScaleToPagesY")

    @property
    def Orientation(self):
        return 2 if self.style.IsLandscape else 1

    @Orientation.setter
    def Orientation(self, value):
        landscape = int(value) == 2
        if landscape != bool(self.style.IsLandscape):
            w, h = self.style.Width, self.style.Height
            self.style.IsLandscape = landscape
            self.style.Width, self.style.Height = h, w

    def _text(self, name, text):
        self.style.HeaderIsOn = True if name.startswith("Header") else self.style.HeaderIsOn
        self.style.FooterIsOn = True if name.startswith("Footer") else self.style.FooterIsOn
        content = getattr(self.style, name)
        content.getLeftText().setString(text)
        setattr(self.style, name, content)

    LeftHeader = property(lambda s: s.style.RightPageHeaderContent.getLeftText().getString(),
                          lambda s, v: s._text("RightPageHeaderContent", v))
    LeftFooter = property(lambda s: s.style.RightPageFooterContent.getLeftText().getString(),
                          lambda s, v: s._text("RightPageFooterContent", v))


# Excel border kinds: 7 left, 8 top, 9 bottom, 10 right.
BORDER_NAMES = {7: "LeftBorder", 8: "TopBorder", 9: "BottomBorder", 10: "RightBorder"}
H_ALIGN = {-4131: "LEFT", -4152: "RIGHT", -4108: "CENTER", 1: "STANDARD"}


class DateValue(float):
    """A date, time or date and time as a serial number of days."""

    def __new__(cls, serial, kind):
        v = float.__new__(cls, serial)
        v.kind = kind
        return v


DATE_KINDS = {"d": 2, "t": 4, "dt": 6}  # com.sun.star.util.NumberFormat


def date_format(cell, doc, value):
    """Gives a date cell the standard format of its kind unless it has a
    number format of its own."""
    formats = doc.getNumberFormats()
    try:
        current = formats.getByKey(cell.NumberFormat).Type
    except Exception:
        current = 0
    if current & 0x0E:  # already a date, time or date-time format
        return
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    cell.NumberFormat = formats.getStandardFormat(DATE_KINDS.get(value.kind, 2), locale)


def cell_value(cell, value, doc=None):
    """Puts one value: numbers as numbers, texts always as literal text."""
    if isinstance(value, DateValue):
        cell.setValue(float(value))
        if doc is not None:
            date_format(cell, doc, value)
        return
    if value is None:
        cell.setString("")
        return
    if isinstance(value, bool):
        cell.setValue(1 if value else 0)
    elif isinstance(value, (int, float)):
        cell.setValue(value)
    else:
        text = str(value)
        if text.startswith("'"):
            cell.setString(text[1:])
            return
        try:
            number = float(text)
            if text.strip() == text and text.lower() not in ("nan", "inf", "-inf", "infinity"):
                cell.setValue(number)
                return
        except ValueError:
            pass
        cell.setString(text)


def array_value(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return 1.0 if value else 0.0
    if isinstance(value, (int, float)):
        return float(value)
    text = str(value)
    if text.startswith("'"):
        return text[1:]
    try:
        number = float(text)
        if text.strip() == text and text.lower() not in ("nan", "inf", "-inf", "infinity"):
            return number
    except ValueError:
        pass
    return text


def runs(first, last, key):
    """(start, end, key) of each run of indexes first..last with equal keys:
    one call into the office for each run instead of one for each index."""
    i = first
    while i <= last:
        k = key(i)
        end = i
        while end + 1 <= last and key(end + 1) == k:
            end += 1
        yield i, end, k
        i = end + 1


def line_struct(style):
    line = uno.createUnoStruct("com.sun.star.table.BorderLine2")
    if int(style) != 0 and int(style) != -4142:
        line.OuterLineWidth = 26
        line.LineWidth = 26
    return line


class RowBlock:
    """Rows put one at a time into the same columns of one sheet, one below
    the other, with their row lines: written in one call each when anything
    else is asked of the office (every call into it costs milliseconds)."""

    def __init__(self):
        self.clear()

    def clear(self):
        self.sheet = None
        self.c1 = self.c2 = self.r0 = 0
        self.rows = []
        self.lines = []

    def add_row(self, rng, row):
        c1, r1, c2, r2 = rng.box
        if self.rows and not (rng.sheet is self.sheet and c1 == self.c1 and c2 == self.c2
                              and r1 == self.r0 + len(self.rows)):
            self.flush()
        if not self.rows:
            self.sheet, self.c1, self.c2, self.r0 = rng.sheet, c1, c2, r1
        self.rows.append(row)
        self.lines.append({})

    def add_line(self, rng, kind, style):
        if rng.box is None or not self.rows or kind not in (8, 9):
            return False
        c1, r1, c2, r2 = rng.box
        if not (rng.sheet is self.sheet and c1 == self.c1 and c2 == self.c2
                and r1 == r2 == self.r0 + len(self.rows) - 1):
            return False
        self.lines[-1][kind] = int(style)
        return True

    def flush(self):
        if not self.rows:
            return
        sheet, rows, lines = self.sheet, self.rows, self.lines
        c1, c2, r0 = self.c1, self.c2, self.r0
        self.clear()
        width = c2 - c1 + 1
        rows = [(list(r) + [None] * width)[:width] for r in rows]
        rng = sheet.sheet.getCellRangeByPosition(c1, r0, c2, r0 + len(rows) - 1)
        rng.setDataArray(tuple(tuple(array_value(v) for v in r) for r in rows))
        # Dates: the format of a date kind on each run of date cells of a column.
        for x in range(width):
            kind = lambda y: rows[y][x].kind if isinstance(rows[y][x], DateValue) else None
            for y, end, k in runs(0, len(rows) - 1, kind):
                if k is not None:
                    date_format(rng.getCellRangeByPosition(x, y, x, end), sheet.wb.doc, rows[y][x])
        # Row lines: one table border for each run of rows with the same lines.
        for y, end, _ in runs(0, len(rows) - 1, lambda y: lines[y]):
            if lines[y]:
                part = rng.getCellRangeByPosition(0, y, width - 1, end)
                border = part.TableBorder2
                top, bottom = lines[y].get(8), lines[y].get(9)
                if top is not None:
                    border.TopLine, border.IsTopLineValid = line_struct(top), True
                if bottom is not None:
                    border.BottomLine, border.IsBottomLineValid = line_struct(bottom), True
                if end > y:
                    inner = top if top is not None else bottom
                    border.HorizontalLine, border.IsHorizontalLineValid = line_struct(inner), True
                part.TableBorder2 = border


PENDING = RowBlock()


class XlRange:
    def __init__(self, sheet, rng, kind, box=None):
        self.sheet = sheet
        self._range = rng
        self.kind = kind
        # (first column, first row, last column, last row) of a range made
        # only when the office is asked about it.
        self.box = box

    @property
    def range(self):
        if self._range is None:
            PENDING.flush()
            self._range = self.sheet.sheet.getCellRangeByPosition(*self.box)
        return self._range

    def _cells(self):
        a = self.range.getRangeAddress()
        return a

    @property
    def Hidden(self):
        return not self.range.IsVisible

    @Hidden.setter
    def Hidden(self, value):
        self.range.IsVisible = not value

    @property
    def NumberFormat(self):
        return ""

    @NumberFormat.setter
    def NumberFormat(self, fmt):
        doc = self.sheet.wb.doc
        formats = doc.getNumberFormats()
        locale = uno.createUnoStruct("com.sun.star.lang.Locale")
        if fmt == "":
            key = 0
        else:
            key = formats.queryKey(fmt, locale, False)
            if key == -1:
                key = formats.addNew(fmt, locale)
        self.range.NumberFormat = key

    @property
    def ColumnWidth(self):
        return self.range.Width / 190.0

    @ColumnWidth.setter
    def ColumnWidth(self, chars):
        # One character of the default font is about 1.9 mm, plus the margins.
        self.range.Width = int(round(float(chars) * 190 + 100))

    @property
    def RowHeight(self):
        return self.range.Height / XlPageSetup.MM100_PER_POINT

    @RowHeight.setter
    def RowHeight(self, points):
        self.range.Height = int(round(float(points) * XlPageSetup.MM100_PER_POINT))

    @property
    def Columns(self):
        return XlColumns(self)

    @property
    def Rows(self):
        return self

    @property
    def Count(self):
        a = self.range.getRangeAddress()
        return a.EndRow - a.StartRow + 1

    def AutoFit(self):
        if self.kind == "column":
            self.range.OptimalWidth = True
        elif self.kind == "row":
            self.range.OptimalHeight = True
        else:
            self.range.getColumns().OptimalWidth = True

    def Select(self):
        self.sheet.wb.app.selection = self
        try:
            self.sheet.wb.doc.getCurrentController().select(self.range)
        except Exception:
            pass

    @property
    def Value(self):
        return self.range.getDataArray()

    @Value.setter
    def Value(self, value):
        if (self.box is not None and self.box[1] == self.box[3] and isinstance(value, (list, tuple))
                and len(value) == 1 and isinstance(value[0], (list, tuple))):
            PENDING.add_row(self, value[0])
            return
        PENDING.flush()
        if isinstance(value, (list, tuple)):
            rows = value if value and isinstance(value[0], (list, tuple)) else [value]
            a = self.range.getRangeAddress()
            width = a.EndColumn - a.StartColumn + 1
            rows = [(list(r) + [None] * width)[:width] for r in rows[:a.EndRow - a.StartRow + 1]]
            data = tuple(tuple(array_value(v) for v in r) for r in rows)
            self.range.setDataArray(data)
            for y, r in enumerate(rows):
                for x, v in enumerate(r):
                    if isinstance(v, DateValue):
                        date_format(self.range.getCellByPosition(x, y), self.sheet.wb.doc, v)
        else:
            cell_value(self.range.getCellByPosition(0, 0) if self.kind != "cell" else self.range,
                       value, self.sheet.wb.doc)

    def Merge(self, Across=False):
        self.range.merge(True)

    @property
    def Borders(self):
        return Borders(self, XlBorder)

    @property
    def Interior(self):
        return XlInterior(self)

    @property
    def HorizontalAlignment(self):
        return -4131

    @HorizontalAlignment.setter
    def HorizontalAlignment(self, value):
        self.range.HoriJustify = uno.Enum("com.sun.star.table.CellHoriJustify",
                                          H_ALIGN.get(int(value), "STANDARD"))

    @property
    def Font(self):
        return XlFont(self.range)


class XlColumns:
    def __init__(self, rng):
        self.rng = rng

    def AutoFit(self):
        self.rng.range.getColumns().OptimalWidth = True


class Borders:
    """The borders of a range or a table by kind (Item)."""

    def __init__(self, owner, border):
        self.owner = owner
        self.border = border

    def Item(self, kind):
        return self.border(self.owner, int(kind))


class Border:
    """One border; LineStyle puts the line style (read: continuous)."""

    def __init__(self, owner, kind):
        self.owner = owner
        self.kind = kind

    LineStyle = property(lambda s: 1, lambda s, style: s.put(style))


class XlBorder(Border):
    def put(self, style):
        rng = self.owner
        name = BORDER_NAMES.get(self.kind)
        if name is None:
            return
        if PENDING.add_line(rng, self.kind, style):
            return
        setattr(rng.range, name, line_struct(style))


class XlInterior:
    def __init__(self, rng):
        self.rng = rng

    @property
    def Color(self):
        return bgr_to_rgb(self.rng.range.CellBackColor)

    @Color.setter
    def Color(self, value):
        self.rng.range.CellBackColor = bgr_to_rgb(value)


class XlFont:
    def __init__(self, target):
        self.t = target

    Name = property(lambda s: s.t.CharFontName,
                    lambda s, v: setattr(s.t, "CharFontName", str(v)))
    Size = property(lambda s: s.t.CharHeight,
                    lambda s, v: setattr(s.t, "CharHeight", float(v)))
    Color = property(lambda s: bgr_to_rgb(s.t.CharColor),
                     lambda s, v: setattr(s.t, "CharColor", bgr_to_rgb(v)))
    Bold = property(lambda s: s.t.CharWeight > 100,
                    lambda s, v: setattr(s.t, "CharWeight", 150.0 if v else 100.0))
    Italic = property(lambda s: s.t.CharPosture.value == "ITALIC",
                      lambda s, v: setattr(s.t, "CharPosture", uno.Enum(
                          "com.sun.star.awt.FontSlant", "ITALIC" if v else "NONE")))
    Underline = property(lambda s: s.t.CharUnderline != 0,
                         lambda s, v: setattr(s.t, "CharUnderline", 1 if v else 0))


def load_graphic(office, path):
    provider = office.smgr.createInstanceWithContext(
        "com.sun.star.graphic.GraphicProvider", office.ctx)
    return provider.queryGraphic((prop("URL", file_url(path)),))


def graphic_size(graphic, fallback):
    try:
        size = graphic.Size100thMM
        if size.Width > 0 and size.Height > 0:
            return size
    except Exception:
        pass
    try:
        px = graphic.SizePixel
        size = uno.createUnoStruct("com.sun.star.awt.Size")
        size.Width = int(px.Width * 2540 / 96)
        size.Height = int(px.Height * 2540 / 96)
        return size
    except Exception:
        return fallback


class XlPictures:
    def __init__(self, sheet):
        self.sheet = sheet

    def Insert(self, FileName):
        wb = self.sheet.wb
        graphic = load_graphic(wb.app.office, FileName)
        shape = wb.doc.createInstance("com.sun.star.drawing.GraphicObjectShape")
        shape.Graphic = graphic
        self.sheet.sheet.DrawPage.add(shape)
        sel = wb.app.selection
        if sel is not None:
            shape.Anchor = sel.range
            shape.Position = sel.range.Position
        size = uno.createUnoStruct("com.sun.star.awt.Size")
        size.Width, size.Height = 2000, 2000
        shape.Size = graphic_size(graphic, size)
        return None


# ---------------------------------------------------------------------------
# Text tables built in one piece.

def in_table(cursor):
    try:
        return cursor.TextTable is not None
    except Exception:
        return False


def text_table(office, doc, text, cursor, data, ncols, border=True):
    """A text table of the rows of data (texts, ncols a row) at the cursor:
    the rows go in as one text, a paragraph a row and a tab between cells,
    which the office turns into a table in one step. Filling a table's cells
    costs the office about a millisecond each, this costs it microseconds.
    Texts that hold a tab are put into their cells afterwards. Without a
    view of the document to convert in, the table is made and filled.
    With border every cell has thin lines, else none."""
    rows = len(data)
    ctrl = doc.getCurrentController() if hasattr(doc, "getCurrentController") else None
    if rows == 0 or ncols < 1 or ctrl is None:
        table = doc.createInstance("com.sun.star.text.TextTable")
        table.initialize(max(rows, 1), max(ncols, 1))
        text.insertTextContent(cursor, table, False)
        if rows:
            table.getCellRangeByPosition(0, 0, ncols - 1, rows - 1).setDataArray(data)
        return table
    # The rows begin a paragraph of their own.
    cursor.collapseToEnd()
    probe = text.createTextCursorByRange(cursor)
    probe.gotoStartOfParagraph(True)
    if probe.getString():
        text.insertControlCharacter(cursor, 0, False)
    late = []
    lines = []
    for y, row in enumerate(data):
        cells = []
        for x in range(ncols):
            v = row[x] if x < len(row) else ""
            if "\t" in v or "\r" in v:
                late.append((x, y, v))
                v = ""
            cells.append(v)
        lines.append("\t".join(cells))
    before = set(doc.getTextTables().getElementNames())
    # The place before the rows stays where it is while they go in: the end
    # of the paragraph before them (none: the start of the text).
    mark = text.createTextCursorByRange(cursor)
    mark.gotoStartOfParagraph(False)
    first = not mark.goLeft(1, False)
    if not first and in_table(mark):
        mark = None
    text.insertString(cursor, "\r".join(lines), False)
    if mark is None:
        mark = text.createTextCursorByRange(cursor)
        for _ in range(rows - 1):
            mark.gotoPreviousParagraph(False)
        mark.gotoStartOfParagraph(False)
    elif first:
        mark.gotoStart(False)
    else:
        mark.gotoNextParagraph(False)
    mark.gotoRange(cursor, True)
    ctrl.select(mark)
    helper = office.smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", office.ctx)
    helper.executeDispatch(ctrl.getFrame(), ".uno:ConvertTextToTable", "", 0,
                           (prop("Delimiter", "\t"), prop("WithBorder", bool(border)),
                            prop("WithHeader", False), prop("RepeatHeaderLines", 0),
                            prop("DontSplitTable", False)))
    tables = doc.getTextTables()
    names = [n for n in tables.getElementNames() if n not in before]
    if len(names) != 1:
        raise RuntimeError("the table was not made")
    table = tables.getByName(names[0])
    for x, y, v in late:
        table.getCellByPosition(x, y).setString(v.replace("\r", "\n"))
    return table


# ---------------------------------------------------------------------------
# Word-processor object model over Writer.

WD_ALIGN = {0: 0, 1: 3, 2: 1, 3: 2}  # paragraph alignment -> ParaAdjust
WD_ALIGN_BACK = {0: 0, 3: 1, 1: 2, 2: 3}
# Word colour indexes -> RGB.
WD_COLORS = {1: 0x000000, 2: 0x0000FF, 3: 0x00FFFF, 4: 0x00FF00, 5: 0xFF00FF, 6: 0xFF0000,
             7: 0xFFFF00, 8: 0xFFFFFF, 9: 0x000080, 10: 0x008080, 11: 0x008000,
             12: 0x800080, 13: 0x800000, 14: 0x808000, 15: 0x808080, 16: 0xC0C0C0}


class WdApplication:
    def __init__(self, office):
        self.office = office
        self.Visible = False
        self.ScreenUpdating = True
        self.documents = []

    @property
    def Application(self):
        return self

    @property
    def Options(self):
        return WdOptions()

    @property
    def Documents(self):
        return WdDocuments(self)

    @property
    def ActiveDocument(self):
        return self.documents[-1]

    def Quit(self, SaveChanges=False):
        for d in list(self.documents):
            d.Close()
        self.office.terminate()


class WdOptions:
    CheckSpellingAsYouType = False
    CheckGrammarAsYouType = False


class WdDocuments:
    def __init__(self, app):
        self.app = app

    def _load(self, url, args):
        doc = self.app.office.desktop.loadComponentFromURL(url, "_blank", 0, args)
        if doc is None:
            raise RuntimeError("cannot open \"%s\"" % url)
        d = WdDocument(self.app, lock(doc))
        self.app.documents.append(d)
        return d

    def Add(self, Template=None):
        if Template:
            return self._load(file_url(Template), (prop("Hidden", True), prop("AsTemplate", True)))
        return self._load("private:factory/swriter", (prop("Hidden", True),))

    def Open(self, FileName):
        return self._load(file_url(FileName), (prop("Hidden", True),))


class WdDocument:
    def __init__(self, app, doc):
        self.app = app
        self.doc = doc
        self.password = None

    @property
    def PageSetup(self):
        styles = self.doc.StyleFamilies.getByName("PageStyles")
        return WdPageSetup(styles.getByName("Standard"))

    @property
    def Content(self):
        return WdRange(self, None)

    def Range(self, Start=None, End=None):
        return WdRange(self, None)

    @property
    def Tables(self):
        return WdTables(self)

    @property
    def InlineShapes(self):
        return WdInlineShapes(self)

    def Protect(self, Type=None, NoReset=None, Password=None):
        self.password = "" if Password is None else str(Password)

    def SaveAs(self, FileName, FileFormat=None):
        flt = filter_for(FileName, WRITER_FILTERS, WRITER_FORMATS,
                         None if FileFormat is None else int(FileFormat))
        if self.password is not None:
            WD_PENDING.flush()
            protect(self.doc, self.password)
            self.password = None
        store(self.doc, FileName, flt)

    def Close(self, SaveChanges=False):
        if self.doc is not None:
            try:
                self.doc.close(True)
            except Exception:
                self.doc.dispose()
            self.doc = None
        if self in self.app.documents:
            self.app.documents.remove(self)


def protect(doc, password):
    """The closest the word processor has to a document protected by a
    password: the whole text in one protected section whose key is the
    password's hash, and the document's form protection on (which a DOCX
    file keeps as its enforced document protection)."""
    settings = doc.createInstance("com.sun.star.text.DocumentSettings")
    settings.ProtectForm = True
    text = doc.getText()
    first = text.createEnumeration().nextElement()
    if first.supportsService("com.sun.star.text.TextTable"):
        # A section begins in a paragraph: an empty one before the table.
        text.insertTextContentBefore(doc.createInstance("com.sun.star.text.Paragraph"), first)
    cursor = text.createTextCursor()
    cursor.gotoStart(False)
    cursor.gotoEnd(True)
    section = doc.createInstance("com.sun.star.text.TextSection")
    text.insertTextContent(cursor, section, True)
    section.IsProtected = True
    if password:
        section.ProtectionKey = uno.ByteSequence(
            hashlib.sha1(password.encode("utf-8")).digest())


class WdPageSetup(XlPageSetup):
    @property
    def Orientation(self):
        return 1 if self.style.IsLandscape else 0

    @Orientation.setter
    def Orientation(self, value):
        XlPageSetup.Orientation.fset(self, 2 if int(value) == 1 else 1)


class WdParagraphFormat:
    def __init__(self, target):
        self.target = target
        self.owner = None

    @property
    def Alignment(self):
        adjust = self.target().ParaAdjust
        return WD_ALIGN_BACK.get(int(adjust.value if hasattr(adjust, "value") else adjust), 0)

    @Alignment.setter
    def Alignment(self, value):
        o = self.owner
        if o is not None and o.wdcell is not None and o.cell is None \
                and WD_PENDING.add_align(o.wdcell, WD_ALIGN.get(int(value), 0)):
            return
        self.target().ParaAdjust = WD_ALIGN.get(int(value), 0)


class WdRange:
    """The document's end (whole-range calls add paragraphs at the end)."""

    def __init__(self, doc, cell, wdcell=None):
        self.doc = doc
        self.cell = cell
        # The table cell this range is, resolved when the office is asked.
        self.wdcell = wdcell
        self.text = None
        self.cursor = None

    def _text(self):
        if self.text is None:
            if self.cell is None and self.wdcell is not None:
                self.cell = self.wdcell._cell()
            elif self.cell is None:
                # The document's end: after a table held back.
                WD_PENDING.flush()
            self.text = self.cell if self.cell is not None else self.doc.doc.getText()
        return self.text

    def _end(self):
        if self.cursor is None:
            self.cursor = self._text().createTextCursor()
        self.cursor.gotoEnd(False)
        return self.cursor

    def _whole(self):
        cursor = self._text().createTextCursor()
        cursor.gotoStart(False)
        cursor.gotoEnd(True)
        return cursor

    @property
    def End(self):
        return 1

    @property
    def Start(self):
        return 0

    @property
    def Tables(self):
        return WdTables(self.doc)

    @property
    def ParagraphFormat(self):
        f = WdParagraphFormat(self._end)
        f.owner = self
        return f

    def InsertAfter(self, Text):
        if self.wdcell is not None and self.cell is None and WD_PENDING.add_text(self.wdcell, Text):
            return
        cursor = self._end()
        text = str(Text).replace("\r\n", "\n").replace("\r", "\n")
        parts = text.split("\n")
        t = self._text()
        for i, part in enumerate(parts):
            if i:
                t.insertControlCharacter(cursor, 1, False)  # line break
            if part:
                t.insertString(cursor, part, False)

    def InsertParagraphAfter(self):
        self._text().insertControlCharacter(self._end(), 0, False)

    def _set(self, name, value):
        setattr(self._whole(), name, value)

    Bold = property(lambda s: s._whole().CharWeight > 100,
                    lambda s, v: s._set("CharWeight", 150.0 if v else 100.0))
    Italic = property(lambda s: s._whole().CharPosture.value == "ITALIC",
                      lambda s, v: s._set("CharPosture", uno.Enum(
                          "com.sun.star.awt.FontSlant", "ITALIC" if v else "NONE")))
    Underline = property(lambda s: s._whole().CharUnderline != 0,
                         lambda s, v: s._set("CharUnderline", 1 if v else 0))

    @property
    def HighlightColorIndex(self):
        return 0

    @HighlightColorIndex.setter
    def HighlightColorIndex(self, index):
        if int(index) in WD_COLORS:
            self._set("CharBackColor", WD_COLORS[int(index)])

    @property
    def Font(self):
        return WdFont(self)


class WdFont:
    def __init__(self, rng):
        self.rng = rng

    Name = property(lambda s: s.rng._end().CharFontName,
                    lambda s, v: s.rng._set("CharFontName", str(v)))
    Size = property(lambda s: s.rng._end().CharHeight,
                    lambda s, v: s.rng._set("CharHeight", float(v)))

    @property
    def ColorIndex(self):
        return 0

    @ColorIndex.setter
    def ColorIndex(self, index):
        if int(index) in WD_COLORS:
            self.rng._set("CharColor", WD_COLORS[int(index)])


def writer_cell_name(col, row):
    # Columns A..Z, a..z, then two letters, as Writer names its cells.
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    s = ""
    n = col + 1
    while n > 0:
        s = letters[(n - 1) % 52] + s
        n = (n - 1) // 52
    return "%s%d" % (s, row + 1)


class WdTables:
    def __init__(self, doc):
        self.doc = doc

    def Add(self, Range=None, NumRows=1, NumColumns=1, **_):
        # The table goes in at the end of the document when the office is
        # first asked about it, with the rows and texts held back until then.
        return WdTable(self.doc, max(int(NumRows), 1), max(int(NumColumns), 1))


TABLE_BORDERS = {-1: "TopLine", -2: "LeftLine", -3: "BottomLine", -4: "RightLine",
                 -5: "HorizontalLine", -6: "VerticalLine"}


class WdTable:
    def __init__(self, doc, rows, columns):
        self.doc = doc
        self._table = None
        self.nrows = rows  # rows asked for when it was added
        self.ncols = columns
        self.widths = {}
        # Borders and width put before the table is in the document.
        self.borders = {}
        self.width = None

    @property
    def table(self):
        if self._table is None:
            WD_PENDING.flush()
        if self._table is None:
            self.build([])
        return self._table

    def build(self, data):
        """Puts the table in at the end of the document: the rows it was
        added with, then data's rows, texts of ncols cells each."""
        data = list(data) + [("",) * self.ncols] * (self.nrows - len(data))
        d = self.doc.doc
        text = d.getText()
        cursor = text.createTextCursor()
        cursor.gotoEnd(False)
        # Each change of a cell's format (its lines, its width) costs the
        # office time in proportion to the cells that share the format, so
        # formats are set while the table has one row; rows added later share
        # them. Its texts are put in by blocks of rows then. A table without
        # any line is made from its rows' text in one step instead.
        bare = len(self.borders) == len(TABLE_BORDERS) and all(
            l.OuterLineWidth == 0 and l.InnerLineWidth == 0 for l in self.borders.values())
        if bare:
            self._table = table = text_table(self.doc.app.office, d, text, cursor, tuple(data),
                                             self.ncols, False)
        else:
            self._table = table = d.createInstance("com.sun.star.text.TextTable")
            table.initialize(1, self.ncols)
            text.insertTextContent(cursor, table, False)
        if self.borders and not bare:
            border = table.TableBorder2
            for name, line in self.borders.items():
                setattr(border, name, line)
                setattr(border, "Is" + name + "Valid", True)
            table.TableBorder2 = border
        if self.width is not None:
            table.HoriOrient = 0  # NONE: the width holds
            table.Width = self.width
        if self.widths:
            self.separators()
        if not bare and data:
            rows = table.getRows()
            table.getCellRangeByPosition(0, 0, self.ncols - 1, 0).setDataArray(tuple(data[:1]))
            for y in range(1, len(data), BLOCK_ROWS):
                block = tuple(data[y:y + BLOCK_ROWS])
                rows.insertByIndex(rows.getCount(), len(block))
                table.getCellRangeByPosition(0, y, self.ncols - 1,
                                             y + len(block) - 1).setDataArray(block)

    def separators(self):
        widths = [self.widths.get(i + 1, 0.0) for i in range(self.ncols)]
        known = [w for w in widths if w > 0]
        if not known or self.ncols < 2:
            return
        rest = sum(known) / len(known)
        widths = [w if w > 0 else rest for w in widths]
        if max(widths) - min(widths) < 1e-9:
            return  # columns of one width, as the table has them
        total = sum(widths)
        table = self._table
        relsum = table.TableColumnRelativeSum
        separators = table.TableColumnSeparators
        pos = 0.0
        for i, sep in enumerate(separators):
            pos += widths[i]
            sep.Position = int(round(pos / total * relsum))
        table.TableColumnSeparators = separators

    @property
    def Borders(self):
        return Borders(self, WdTableBorder)

    @property
    def Columns(self):
        return WdTableColumns(self)

    @property
    def Rows(self):
        return WdTableRows(self)

    def Cell(self, Row, Column):
        return WdCell(self, int(Row), int(Column))


class WdTableBorder(Border):
    def put(self, style):
        t = self.owner
        line = uno.createUnoStruct("com.sun.star.table.BorderLine2")
        if int(style):
            line.OuterLineWidth = 18
            line.LineWidth = 18
        name = TABLE_BORDERS.get(self.kind)
        if name is None:
            return
        if t._table is None:
            t.borders[name] = line
            return
        border = t.table.TableBorder2
        setattr(border, name, line)
        setattr(border, "Is" + name + "Valid", True)
        t.table.TableBorder2 = border


class WdTableColumns:
    def __init__(self, t):
        self.t = t

    @property
    def Width(self):
        return self.t.table.Width / XlPageSetup.MM100_PER_POINT

    @Width.setter
    def Width(self, points):
        width = int(round(float(points) * XlPageSetup.MM100_PER_POINT))
        if self.t._table is None:
            self.t.width = width
            return
        self.t.table.HoriOrient = 0  # NONE: the width holds
        self.t.table.Width = width

    def Item(self, index):
        return WdTableColumn(self.t, int(index))

    def AutoFit(self):
        pass


class WdTableColumn:
    def __init__(self, t, index):
        self.t = t
        self.index = index

    def SetWidth(self, ColumnWidth, RulerStyle=0):
        t = self.t
        t.widths[self.index] = float(ColumnWidth)
        if t._table is not None:
            t.separators()


class WdTableRows:
    def __init__(self, t):
        self.t = t

    def Add(self, BeforeRow=None):
        if WD_PENDING.add_row(self.t):
            return
        rows = self.t.table.getRows()
        rows.insertByIndex(rows.getCount(), 1)

    @property
    def Count(self):
        return self.t.table.getRows().getCount()


class WdCell:
    def __init__(self, t, row, col):
        self.t = t
        self.row = row
        self.col = col

    def _cell(self):
        WD_PENDING.flush()
        cell = self.t.table.getCellByName(writer_cell_name(self.col - 1, self.row - 1))
        if cell is None:
            raise RuntimeError("no table cell (%d, %d)" % (self.row, self.col))
        return cell

    @property
    def Range(self):
        return WdRange(self.t.doc, None, self)

    def Merge(self, MergeTo):
        if WD_PENDING.add_merge(self, MergeTo):
            return
        cursor = self.t.table.createCursorByCellName(
            writer_cell_name(self.col - 1, self.row - 1))
        cursor.gotoCellByName(writer_cell_name(MergeTo.col - 1, MergeTo.row - 1), True)
        cursor.mergeRange()


class WdBlock:
    """Rows added to the table being built and the texts and alignments of
    its cells, held back and written in a few calls (one for the rows, one
    for the texts, one per run of equal alignments in a column) when
    anything else is asked of the office. The cells of rows this table got
    start empty, so texts put into them in one call read the same as texts
    inserted one by one."""

    def __init__(self):
        self.clear()

    def clear(self):
        self.table = None
        self.base = 0  # rows the table had before the pending ones
        self.added = 0
        self.cells = {}  # (row, column of the grid), 1-based -> [text, alignment]
        # Cells merged in a row (row, first and last column of the grid), and
        # per row with merges the grid column of each cell as numbered now.
        self.merges = []
        self.maps = {}

    def _take(self, t):
        if self.table is not t:
            self.flush()
            self.table = t
            # A table not in the document yet has empty rows only.
            self.base = 0 if t._table is None else t.table.getRows().getCount()
        return True

    def add_row(self, t):
        # A table in the document grows by blocks of a bounded size: the
        # office's cost of a call grows with the size of the range more than
        # in proportion. One that is not in yet is built in one piece.
        if self.table is t and t._table is not None and self.added >= BLOCK_ROWS:
            self.flush()
        self._take(t)
        self.added += 1
        return True

    def _grid(self, row, col):
        m = self.maps.get(row)
        return m[col - 1] if m is not None and 0 < col <= len(m) else col

    def _slot(self, c):
        if self.table is not c.t and c.t._table is None:
            self._take(c.t)
        col = self._grid(c.row, c.col)
        if self.table is not c.t or c.row <= self.base or col > c.t.ncols:
            return None
        return self.cells.setdefault((c.row, col), ["", None])

    def add_merge(self, c, to):
        """A merge of cells of one row of a table not in the document yet:
        made once its texts are in. Cells after it in the row are numbered
        as if it were made (as the caller numbers them)."""
        if c.t._table is not None or to.t is not c.t or to.row != c.row:
            return False
        self._take(c.t)
        m = self.maps.setdefault(c.row, list(range(1, c.t.ncols + 1)))
        first, last = c.col, to.col
        if not 0 < first < last <= len(m):
            return False
        self.merges.append((c.row, m[first - 1], m[last - 1]))
        del m[first:last]
        return True

    def add_text(self, c, text):
        slot = self._slot(c)
        if slot is None:
            return False
        slot[0] += str(text).replace("\r\n", "\n").replace("\r", "\n")
        return True

    def add_align(self, c, adjust):
        slot = self._slot(c)
        if slot is None:
            return False
        slot[1] = adjust
        return True

    def flush(self):
        t = self.table
        if t is None:
            return
        base, added, cells, merges = self.base, self.added, self.cells, self.merges
        self.clear()
        if t._table is None:
            n = t.ncols
            t.nrows += added
            last = max([t.nrows] + [r for r, _ in cells])
            t.nrows = last
            t.build([tuple(cells.get((r, c), [""])[0] for c in range(1, n + 1))
                     for r in range(1, last + 1)])
            self.align(t, cells, 1, last)
            # From the right, so that the names of the cells left of a merge
            # stay as they are.
            for row, first, end in sorted(merges, key=lambda m: (m[0], -m[1])):
                cursor = t.table.createCursorByCellName(writer_cell_name(first - 1, row - 1))
                cursor.gotoCellByName(writer_cell_name(end - 1, row - 1), True)
                cursor.mergeRange()
            return
        if added:
            rows = t.table.getRows()
            rows.insertByIndex(rows.getCount(), added)
        if not cells:
            return
        first = base + 1
        last = max(r for r, _ in cells)
        n = t.ncols
        data = tuple(tuple(cells.get((r, c), [""])[0] for c in range(1, n + 1))
                     for r in range(first, last + 1))
        rng = t.table.getCellRangeByPosition(0, first - 1, n - 1, last - 1)
        if rng is not None:
            rng.setDataArray(data)
        else:
            # A table with merged cells has no ranges: cell by cell.
            for (r, c), (text, _) in cells.items():
                cell = t.table.getCellByName(writer_cell_name(c - 1, r - 1))
                if cell is not None and text:
                    cell.setString(text)
        self.align(t, cells, first, last)

    @staticmethod
    def align(t, cells, first, last):
        """One paragraph alignment for each run of equal ones in a column."""
        for c in range(1, t.ncols + 1):
            for r, end, a in runs(first, last, lambda r: cells.get((r, c), [None, None])[1]):
                # Cells of new rows are left-aligned already.
                if a is None or a == 0:
                    continue
                rng = t.table.getCellRangeByPosition(c - 1, r - 1, c - 1, end - 1)
                if rng is not None:
                    rng.ParaAdjust = a
                    continue
                for y in range(r, end + 1):
                    cell = t.table.getCellByName(writer_cell_name(c - 1, y - 1))
                    if cell is not None:
                        cell.ParaAdjust = a


BLOCK_ROWS = 200
WD_PENDING = WdBlock()


class WdInlineShapes:
    def __init__(self, doc):
        self.doc = doc

    def AddPicture(self, FileName, LinkToFile=False, SaveWithDocument=True, Range=None):
        d = self.doc
        graphic = load_graphic(d.app.office, FileName)
        obj = d.doc.createInstance("com.sun.star.text.TextGraphicObject")
        obj.Graphic = graphic
        obj.AnchorType = uno.Enum("com.sun.star.text.TextContentAnchorType", "AS_CHARACTER")
        size = uno.createUnoStruct("com.sun.star.awt.Size")
        size.Width, size.Height = 2000, 2000
        size = graphic_size(graphic, size)
        obj.Width, obj.Height = size.Width, size.Height
        target = Range if isinstance(Range, WdRange) else WdRange(d, None)
        cursor = target._end()
        target._text().insertTextContent(cursor, obj, False)


# ---------------------------------------------------------------------------
# The UNO objects themselves, reached by name in any case.

class UnoServiceManager:
    def __init__(self, office):
        self.office = office

    def CreateInstance(self, name):
        if name == "com.sun.star.frame.Desktop":
            return UnoDesktop(self.office)
        return self.office.smgr.createInstanceWithContext(name, self.office.ctx)

    def Bridge_GetStruct(self, name):
        return uno.createUnoStruct(name)


class UnoDesktop:
    """The desktop; terminating it ends only an office this bridge started."""

    def __init__(self, office):
        self.office = office

    def Terminate(self):
        self.office.terminate()
        return True

    def LoadComponentFromURL(self, url, frame, flags, args):
        doc = self.office.desktop.loadComponentFromURL(url, frame, flags, args)
        if doc is None:
            raise RuntimeError("cannot load \"%s\"" % url)
        return lock(doc)


class LazyTextCell:
    """A cell of a text table reached through the office's own API, made
    only when the office is asked about it: texts inserted into a cell that
    is still empty are held back and put into the table in one call."""

    def __init__(self, table, col, row):
        self.table = table
        self.col = col
        self.row = row
        self.cell = None

    def resolve(self):
        if self.cell is None:
            TEXT_PENDING.flush()
            TEXT_PENDING.resolved(self.table, self.col, self.row)
            self.cell = self.table.getCellByPosition(self.col, self.row)
        return self.cell


class LazyTextCursor:
    def __init__(self, cell):
        self.owner = cell
        self.cursor = None

    def resolve(self):
        if self.cursor is None:
            self.cursor = self.owner.resolve().createTextCursor()
        return self.cursor


class TextBlock:
    """Texts of empty cells of one text table, put in one call per run of
    rows without cells written otherwise."""

    def __init__(self):
        self.table = None
        self.cells = {}
        self.touched = {}  # table id -> cells written otherwise

    def add(self, cell, text):
        key = (cell.col, cell.row)
        if cell.cell is not None or key in self.touched.get(id(cell.table), ()):
            return False
        if self.table is not cell.table or (key not in self.cells
                                            and len(self.cells) >= BLOCK_ROWS * 10):
            self.flush()
            self.table = cell.table
        self.cells[key] = self.cells.get(key, "") + text
        return True

    def resolved(self, table, col, row):
        self.touched.setdefault(id(table), set()).add((col, row))

    def flush(self):
        if not self.cells:
            return
        table, cells = self.table, self.cells
        self.table, self.cells = None, {}
        touched = self.touched.get(id(table), set())
        rows = sorted({r for _, r in cells})
        ncols = max(c for c, _ in cells) + 1
        # Runs of consecutive rows that hold no cell written otherwise.
        runs, run = [], []
        for r in rows:
            clean = not any((c, r) in touched for c in range(ncols))
            if run and clean and r == run[-1] + 1:
                run.append(r)
            else:
                if run:
                    runs.append(run)
                run = [r] if clean else []
                if not clean:
                    for c in range(ncols):
                        if (c, r) in cells:
                            table.getCellByPosition(c, r).setString(cells[(c, r)])
        if run:
            runs.append(run)
        for run in runs:
            data = tuple(tuple(cells.get((c, r), "") for c in range(ncols)) for r in run)
            table.getCellRangeByPosition(0, run[0], ncols - 1, run[-1]).setDataArray(data)


TEXT_PENDING = TextBlock()
TEXT_TABLES = {}  # id of a UNO object -> whether it is a text table


def is_text_table(obj):
    key = id(obj)
    if key not in TEXT_TABLES:
        try:
            answer = bool(obj.supportsService("com.sun.star.text.TextTable"))
        except Exception:
            answer = False
        # The object is kept, so that its id is not another's later.
        TEXT_TABLES[key] = (obj, answer)
    return TEXT_TABLES[key][1]


def flush_all():
    PENDING.flush()
    WD_PENDING.flush()
    TEXT_PENDING.flush()


def real(v):
    if isinstance(v, (LazyTextCell, LazyTextCursor)):
        return v.resolve()
    if isinstance(v, tuple):
        return tuple(real(x) for x in v)
    return v


# Members found to be methods, by the name asked for: later calls skip the
# lookup (each costs calls into the office).
METHODS = {}


def find_member(obj, name):
    low = name.lower()
    try:
        for m in dir(obj):
            if m.lower() == low:
                return m
    except Exception:
        pass
    return name[:1].lower() + name[1:]


def graphic_object_url(office, obj, url):
    path = uno.fileUrlToSystemPath(url)
    obj.Graphic = load_graphic(office, path)


class Bridge:
    def __init__(self, profile):
        self.office = Office(profile)
        self.objs = {}
        self.error = None

    def value_in(self, v):
        if isinstance(v, dict):
            kind = v.get("$")
            if kind == "obj":
                return self.objs[v["h"]]
            if kind == "missing":
                return None
            if kind == "float":
                return float(v["v"])
            if kind == "date":
                return DateValue(v["v"], v.get("k", "d"))
        if isinstance(v, list):
            return tuple(self.value_in(x) for x in v)
        return v

    def value_out(self, v):
        if v is None or isinstance(v, (bool, int, float, str)):
            return v
        if isinstance(v, (list, tuple)):
            return [self.value_out(x) for x in v]
        if hasattr(v, "value") and hasattr(v, "typeName"):
            return v.value
        return None

    def invoke(self, obj, name, args, named):
        low = name.lower()
        if isinstance(obj, LazyTextCell):
            if low == "createtextcursor" and obj.cell is None:
                return LazyTextCursor(obj)
            if (low == "insertstring" and len(args) >= 2 and isinstance(args[0], LazyTextCursor)
                    and args[0].owner is obj and args[0].cursor is None
                    and TEXT_PENDING.add(obj, str(args[1]))):
                return None
        if isinstance(obj, (LazyTextCell, LazyTextCursor)):
            obj = obj.resolve()
        args = [real(a) for a in args]
        if low == "getcellbyposition" and len(args) == 2 and not isinstance(obj, XlSheet) \
                and type(obj).__module__ != __name__ and is_text_table(obj):
            return LazyTextCell(obj, int(args[0]), int(args[1]))
        if isinstance(obj, (UnoServiceManager, UnoDesktop)) or type(obj).__module__ == __name__:
            member = getattr(type(obj), name, None)
            if member is None:
                member = getattr(obj, name)
            else:
                member = getattr(obj, name)
            if callable(member):
                return member(*args, **named)
            if args:
                return member(*args) if callable(member) else member
            return member
        # A UNO object: a method by name in any case, else a property.
        if name.lower() in ("storetourl", "storeasurl", "store"):
            unlock(obj)
        known = METHODS.get(name)
        if known is not None:
            return getattr(obj, known)(*args)
        if hasattr(obj, "getPropertyValue") and not args:
            try:
                info = obj.getPropertySetInfo()
                if info is not None and info.hasPropertyByName(name):
                    return obj.getPropertyValue(name)
            except Exception:
                pass
        m = find_member(obj, name)
        member = getattr(obj, m)
        if callable(member):
            METHODS[name] = m
            return member(*args)
        return member

    def put(self, obj, name, args, value):
        obj = real(obj)
        value = real(value)
        if type(obj).__module__ == __name__:
            if args:
                target = getattr(obj, name)(*args)
                raise RuntimeError("no indexed property %s" % name)
            setattr(obj, name, value)
            return
        if name == "GraphicURL" and isinstance(value, str):
            graphic_object_url(self.office, obj, value)
            return
        try:
            setattr(obj, name, value)
        except Exception:
            if isinstance(value, bool):
                setattr(obj, name, int(value))
            elif isinstance(value, int):
                setattr(obj, name, float(value))
            else:
                raise

    # Requests that reach no document (or hold their work back in PENDING).
    DEFERRING = {("XlApplication", "ActiveSheet"), ("XlSheet", "Range"),
                 ("XlRange", "Borders"), ("Borders", "Item"), ("XlRange", "Value"),
                 ("XlBorder", "LineStyle"),
                 ("WdTable", "Rows"), ("WdTableRows", "Add"), ("WdTable", "Cell"),
                 ("WdCell", "Range"), ("WdCell", "Merge"), ("WdRange", "ParagraphFormat"),
                 ("WdParagraphFormat", "Alignment"), ("WdRange", "InsertAfter"),
                 ("pyuno", "GetCellByPosition"), ("LazyTextCell", "CreateTextCursor"),
                 ("LazyTextCell", "InsertString")}

    def defers(self, op, req):
        if op not in ("inv", "put", "putd"):
            return False
        obj = self.objs.get(req["h"])
        return (type(obj).__name__, req["n"]) in self.DEFERRING

    def root(self, cls, attach):
        attached = self.office.ensure(attach)
        if cls == "Excel.Application":
            return XlApplication(self.office), attached
        if cls == "Word.Application":
            return WdApplication(self.office), attached
        if cls == "com.sun.star.ServiceManager":
            return UnoServiceManager(self.office), attached
        raise RuntimeError("unknown automation class \"%s\"" % cls)

    def answer(self, ok, value=None, attached=None):
        if not ok:
            out = {"ok": False, "e": value}
        else:
            out = {"ok": True, "v": self.value_out(value)}
            if attached is not None:
                out["attached"] = attached
        sys.stdout.write(json.dumps(out) + "\n")
        sys.stdout.flush()

    def run(self):
        for line in sys.stdin:
            if not line.strip():
                continue
            req = json.loads(line)
            op = req["op"]
            wants = op in ("new", "sync") or req.get("s")
            if op == "quit":
                break
            if op == "rel":
                for h in req["h"]:
                    self.objs.pop(h, None)
                continue
            if self.error is not None:
                if wants:
                    self.answer(False, self.error)
                    self.error = None
                continue
            try:
                result = None
                attached = None
                if not self.defers(op, req):
                    flush_all()
                if op == "new":
                    result, attached = self.root(req["cls"], req.get("attach") or "")
                    self.objs[req["h"]] = result
                elif op == "inv":
                    obj = self.objs[req["h"]]
                    args = [self.value_in(a) for a in req.get("a", [])]
                    named = {k: self.value_in(v) for k, v in req.get("k", {}).items()}
                    result = self.invoke(obj, req["n"], args, named)
                    if req.get("r"):
                        self.objs[req["r"]] = result
                        result = None
                elif op == "putd":
                    obj = self.objs[req["h"]]
                    value = self.value_in(req["v"])
                    if isinstance(obj, WdParagraphFormat) and obj.owner is not None \
                            and obj.owner.cell is None and obj.owner.wdcell is not None:
                        # A cell of rows held back: the put is held back too
                        # (the text's alignment ends up the same).
                        self.put(obj, req["n"], [], value)
                    elif self.value_out(self.invoke(obj, req["n"], [], {})) != value:
                        self.put(obj, req["n"], [], value)
                elif op == "put":
                    obj = self.objs[req["h"]]
                    self.put(obj, req["n"], [self.value_in(a) for a in req.get("a", [])],
                             self.value_in(req["v"]))
                if wants:
                    self.answer(True, result, attached)
            except Exception as e:  # reported to the caller, which raises it
                msg = "%s: %s" % (req.get("n", op), getattr(e, "Message", "") or str(e) or type(e).__name__)
                if wants:
                    self.answer(False, msg)
                else:
                    self.error = msg

    def close(self):
        self.objs.clear()
        self.office.terminate()


def main():
    bridge = Bridge(sys.argv[1])
    try:
        if os.environ.get("QVX_BRIDGE_PROFILE"):
            import cProfile
            cProfile.runctx("bridge.run()", globals(), locals(), os.environ["QVX_BRIDGE_PROFILE"])
        else:
            bridge.run()
    except Exception:
        traceback.print_exc()
    finally:
        bridge.close()


if __name__ == "__main__":
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, lambda *_: sys.exit(1))
    main()

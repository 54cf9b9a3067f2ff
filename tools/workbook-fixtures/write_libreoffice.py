"""The LibreOffice writer, driven through its own scripting interface (python3-uno): the workbook is
built cell by cell and stored as .xlsx, .ods and .xls, the .ods and .xls also with a password.

    python3 write_libreoffice.py OUTDIR
"""
import datetime
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.lang import Locale

import cases


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(profile):
    pipe = "klusvel_fixtures_%d" % os.getpid()
    proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                             "-env:UserInstallation=file://" + profile,
                             "--accept=pipe,name=%s;urp;" % pipe])
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(300):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return proc, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except Exception:
            time.sleep(0.1)
    raise SystemExit("LibreOffice did not answer")


def serial(value):
    base = datetime.datetime(1899, 12, 30)
    if isinstance(value, datetime.datetime):
        return (value - base).total_seconds() / 86400
    if isinstance(value, datetime.date):
        return float((value - base.date()).days)
    return (value.hour * 3600 + value.minute * 60 + value.second) / 86400


def build(desktop):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = cases.SHEET1
    sheets.insertNewByName(cases.SHEET2, 1)
    ws = sheets.getByIndex(0)
    formats = doc.NumberFormats
    locale = Locale("en", "US", "")

    def fmt_key(code):
        key = formats.queryKey(code, locale, False)
        return key if key >= 0 else formats.addNew(code, locale)

    ws.getCellByPosition(0, 0).String = "Geval"
    ws.getCellByPosition(1, 0).String = "Waarde"
    for row, name, kind, value, fmt in cases.CASES:
        ws.getCellByPosition(0, row - 1).String = name
        c = ws.getCellByPosition(1, row - 1)
        if fmt:
            c.NumberFormat = fmt_key(fmt)
        if kind == "text":
            c.String = value
        elif kind == "number":
            c.Value = value
        elif kind == "bool":
            c.Value = 1 if value else 0
            c.NumberFormat = fmt_key("BOOLEAN")
        elif kind in ("date", "time", "datetime"):
            c.Value = serial(value)
        elif kind == "formula":
            c.Formula = value
    merged = ws.getCellRangeByPosition(0, cases.MERGE_ROW - 1, 1, cases.MERGE_ROW - 1)
    ws.getCellByPosition(0, cases.MERGE_ROW - 1).String = cases.MERGED_TEXT
    merged.merge(True)
    ws.getCellByPosition(2, cases.MERGE_ROW - 1).String = cases.AFTER_MERGE
    ws.getCellByPosition(0, cases.LAST_ROW - 1).String = cases.LAST[0]
    ws.getCellByPosition(1, cases.LAST_ROW - 1).String = cases.LAST[1]
    sheets.getByIndex(1).getCellByPosition(0, 0).String = cases.SHEET2_CELL
    doc.calculateAll()
    return doc


FILTERS = {"xlsx": "Calc MS Excel 2007 XML", "ods": "calc8", "xls": "MS Excel 97"}


def store(doc, path, password=None):
    args = [prop("FilterName", FILTERS[path.rsplit(".", 1)[1]]), prop("Overwrite", True)]
    if password:
        args.append(prop("Password", password))
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), tuple(args))


def main(outdir):
    with tempfile.TemporaryDirectory() as profile:
        proc, desktop = connect(profile)
        try:
            doc = build(desktop)
            for ext in ("xlsx", "ods", "xls"):
                store(doc, os.path.join(outdir, "libreoffice." + ext))
            for ext in ("ods", "xls"):
                store(doc, os.path.join(outdir, "libreoffice-wachtwoord." + ext), "geheim")
            doc.close(True)
            long_doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
            long_doc.Sheets.getByIndex(0).getCellByPosition(0, 0).String = cases.LONG_TEXT
            long_doc.Sheets.getByIndex(0).getCellByPosition(1, 0).String = "na de lange cel"
            store(long_doc, os.path.join(outdir, "libreoffice-lange-cel.xls"))
            long_doc.close(True)
        finally:
            try:
                desktop.terminate()
            except Exception:
                pass
            proc.wait(timeout=30)


if __name__ == "__main__":
    main(sys.argv[1])

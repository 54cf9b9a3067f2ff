"""Workbooks for the cells where writers part ways, each written by several independent writers:

- randgevallen: texts with a space at both ends, booleans, the error results of formulas and a
  very small number (EDGE_CASES), by openpyxl (.xlsx, formulas without a result), LibreOffice
  (.xlsx, .ods, .xls, converted from openpyxl's with every formula calculated), odfpy (.ods, its
  own booleans and spaces) and Gnumeric (.ods, .xlsx from LibreOffice's .ods);
- 1904: a date, a time of day and a date with a time in the 1904 date system, by openpyxl and by
  LibreOffice (.xlsx, .xls);
- grafiekblad: a chart sheet as the first tab before the worksheet with the data, by openpyxl
  (.xlsx) and Gnumeric (.xls from openpyxl's).

    python3 write_edge_cases.py OUTDIR
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.chart import BarChart, Reference

# (row, value as written, kind); formulas in en-US notation.
EDGE_CASES = [
    (1, " 42 ", "text"),
    (2, " 1234 AB ", "text"),
    (3, True, "bool"),
    (4, False, "bool"),
    (5, "=1/0", "formula"),
    (6, "=NA()", "formula"),
    (7, 1.5e-07, "number"),
    (8, 0.00001, "number"),
    (9, "=A3", "formula"),
]
DATES_1904 = [
    (1, datetime.date(2021, 3, 5), "dd-mm-yyyy"),
    (2, datetime.time(14, 30), "hh:mm"),
    (3, datetime.datetime(2021, 3, 5, 8, 15), "dd-mm-yyyy hh:mm"),
]


def soffice(source, target_type, outdir):
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                        "--convert-to", target_type, "--outdir", outdir, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ssconvert(source, target):
    subprocess.run(["ssconvert", source, target], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def edge_cases_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Gegevens"
    for row, value, _ in EDGE_CASES:
        ws.cell(row, 1, value)
    wb.save(path)


def edge_cases_odfpy(path):
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    from odf import teletype

    doc = OpenDocumentSpreadsheet()
    table = Table(name="Gegevens")
    for _, value, kind in EDGE_CASES:
        row = TableRow()
        if kind == "text":
            cell = TableCell(valuetype="string")
            p = P()
            teletype.addTextToElement(p, value)  # spaces as <text:s/>, as the format asks
            cell.addElement(p)
        elif kind == "bool":
            cell = TableCell(valuetype="boolean", booleanvalue="true" if value else "false")
            cell.addElement(P(text="WAAR" if value else "ONWAAR"))
        elif kind == "number":
            cell = TableCell(valuetype="float", value=repr(value))
            cell.addElement(P(text=repr(value)))
        else:
            cell = TableCell()  # odfpy calculates nothing: no formula
        row.addElement(cell)
        table.addElement(row)
    doc.spreadsheet.addElement(table)
    doc.save(path)


def dates_1904_openpyxl(path):
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Datums"
    for row, value, fmt in DATES_1904:
        ws.cell(row, 1, value).number_format = fmt
    wb.save(path)


def chart_sheet_first_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Gegevens"
    for row, (name, amount) in enumerate([("Naam", "Aantal"), ("Moer", 12), ("Bout", 7)], start=1):
        ws.cell(row, 1, name)
        ws.cell(row, 2, amount)
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    sheet = wb.create_chartsheet("Grafiek", 0)
    sheet.add_chart(chart)
    wb.save(path)


def main(out):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "libreoffice-randgevallen.xlsx")
        edge_cases_openpyxl(os.path.join(out, "openpyxl-randgevallen.xlsx"))
        shutil.copy(os.path.join(out, "openpyxl-randgevallen.xlsx"), source)
        for kind in ("ods", "xls"):
            soffice(source, kind, out)
        soffice(source, "xlsx:Calc MS Excel 2007 XML", os.path.join(work, "lo"))
        shutil.copy(os.path.join(work, "lo", "libreoffice-randgevallen.xlsx"), out)
        edge_cases_odfpy(os.path.join(out, "odfpy-randgevallen.ods"))
        for kind in ("ods", "xlsx"):
            ssconvert(os.path.join(out, "libreoffice-randgevallen.ods"), os.path.join(out, "gnumeric-randgevallen." + kind))

        dates_1904_openpyxl(os.path.join(out, "openpyxl-1904.xlsx"))
        source = os.path.join(work, "libreoffice-1904.xlsx")
        shutil.copy(os.path.join(out, "openpyxl-1904.xlsx"), source)
        soffice(source, "xls", out)
        soffice(source, "xlsx:Calc MS Excel 2007 XML", os.path.join(work, "lo"))
        shutil.copy(os.path.join(work, "lo", "libreoffice-1904.xlsx"), out)

        chart_sheet_first_openpyxl(os.path.join(out, "openpyxl-grafiekblad.xlsx"))
        ssconvert(os.path.join(out, "openpyxl-grafiekblad.xlsx"), os.path.join(out, "gnumeric-grafiekblad.xls"))


if __name__ == "__main__":
    main(sys.argv[1])

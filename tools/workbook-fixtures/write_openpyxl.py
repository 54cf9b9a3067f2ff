"""The openpyxl writer: formulas without a cached result, sheet paths absolute in the relations."""
import sys

import openpyxl
from openpyxl.styles import Alignment

import cases


def main(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = cases.SHEET1
    ws.cell(1, 1, "Geval")
    ws.cell(1, 2, "Waarde")
    for row, name, kind, value, fmt in cases.CASES:
        ws.cell(row, 1, name)
        c = ws.cell(row, 2, value)
        if fmt:
            c.number_format = fmt
        if kind == "text" and "\n" in value:
            c.alignment = Alignment(wrap_text=True)
    ws.cell(cases.MERGE_ROW, 1, cases.MERGED_TEXT)
    ws.merge_cells(start_row=cases.MERGE_ROW, start_column=1, end_row=cases.MERGE_ROW, end_column=2)
    ws.cell(cases.MERGE_ROW, 3, cases.AFTER_MERGE)
    ws.cell(cases.LAST_ROW, 1, cases.LAST[0])
    ws.cell(cases.LAST_ROW, 2, cases.LAST[1])
    wb.create_sheet(cases.SHEET2).cell(1, 1, cases.SHEET2_CELL)
    wb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])

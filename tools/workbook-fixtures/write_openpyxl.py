"""The openpyxl writer: formulas without a cached result, sheet paths absolute in the relations."""
import sys

import openpyxl
from openpyxl.styles import Alignment

import spec


def main(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = spec.SHEET1
    ws.cell(1, 1, "Geval")
    ws.cell(1, 2, "Waarde")
    for row, name, kind, value, fmt in spec.CASES:
        ws.cell(row, 1, name)
        c = ws.cell(row, 2, value)
        if fmt:
            c.number_format = fmt
        if kind == "text" and "\n" in value:
            c.alignment = Alignment(wrap_text=True)
    ws.cell(spec.MERGE_ROW, 1, spec.MERGED_TEXT)
    ws.merge_cells(start_row=spec.MERGE_ROW, start_column=1, end_row=spec.MERGE_ROW, end_column=2)
    ws.cell(spec.MERGE_ROW, 3, spec.AFTER_MERGE)
    ws.cell(spec.LAST_ROW, 1, spec.LAST[0])
    ws.cell(spec.LAST_ROW, 2, spec.LAST[1])
    wb.create_sheet(spec.SHEET2).cell(1, 1, spec.SHEET2_CELL)
    wb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])

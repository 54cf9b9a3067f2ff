"""Prints sheet 1 of an .xlsx workbook as openpyxl reads it, as JSON: every non-empty cell with its
value (dates as ISO text, durations in days), openpyxl's data type and number format, the widths of the columns that
have one and the heights of the rows that have one."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        if isinstance(value, (datetime.date, datetime.datetime, datetime.time)):
            value = value.isoformat()
        elif isinstance(value, datetime.timedelta):
            value = value.total_seconds() / 86400
        cells[cell.coordinate] = {"value": value, "type": cell.data_type, "format": cell.number_format,
                                  "date": cell.is_date}
widths = {letter: dim.width for letter, dim in sheet.column_dimensions.items() if dim.customWidth}
heights = {str(n): dim.height for n, dim in sheet.row_dimensions.items() if dim.height is not None}
print(json.dumps({"cells": cells, "widths": widths, "heights": heights}))

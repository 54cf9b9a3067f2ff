"""Makes a workbook whose first sheet in tab order is not the first in the archive: as a
spreadsheet program leaves it after a sheet was moved to the front. The sheets' parts and their
relation ids trade places; the workbook's list keeps "Gegevens" first.

    python3 reorder_sheets.py IN.xlsx OUT.xlsx
"""
import re
import sys
import zipfile


def main(src, dst):
    with zipfile.ZipFile(src) as zin:
        parts = {name: zin.read(name) for name in zin.namelist()}
        order = zin.namelist()
    one, two = parts["xl/worksheets/sheet1.xml"], parts["xl/worksheets/sheet2.xml"]
    parts["xl/worksheets/sheet1.xml"], parts["xl/worksheets/sheet2.xml"] = two, one
    workbook = parts["xl/workbook.xml"].decode("utf-8")
    workbook = re.sub(r'r:id="rId1"', 'r:id="TMP"', workbook)
    workbook = re.sub(r'r:id="rId2"', 'r:id="rId1"', workbook)
    workbook = workbook.replace('r:id="TMP"', 'r:id="rId2"')
    parts["xl/workbook.xml"] = workbook.encode("utf-8")
    # The archive lists the part of sheet 2 ("Tweede") first.
    order.remove("xl/worksheets/sheet1.xml")
    order.insert(order.index("xl/worksheets/sheet2.xml"), "xl/worksheets/sheet1.xml")
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for name in order:
            zout.writestr(name, parts[name])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

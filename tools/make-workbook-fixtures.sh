#!/usr/bin/env bash
# Remakes the workbooks that the import tests read (tests/spreadsheets/data/workbooks/): the same cells
# (tools/workbook-fixtures/cases.py) written by four independent writers, each in the formats it
# writes, and the edge cases of tools/workbook-fixtures/write_edge_cases.py. Needs LibreOffice with its Python bridge (python3-uno), python3-openpyxl, Gnumeric
# (ssconvert) and libxlsxwriter-dev; none of them is needed to run the tests.
#
#   bash tools/make-workbook-fixtures.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/spreadsheets/data/workbooks"
here="$root/tools/workbook-fixtures"
py=/usr/bin/python3 # Debian's, with its python3-uno and python3-openpyxl
mkdir -p "$out"
rm -f "$out"/*.xlsx "$out"/*.ods "$out"/*.xls

cd "$here"
"$py" write_openpyxl.py "$out/openpyxl.xlsx"
"$py" write_libreoffice.py "$out"
"$py" write_xlsxwriter.py "$out"
"$py" reorder_sheets.py "$out/libxlsxwriter.xlsx" "$out/libxlsxwriter-bladvolgorde.xlsx"
# Gnumeric writes its own files from what it read of LibreOffice's.
for type in xlsx ods xls; do
    ssconvert "$out/libreoffice.ods" "$out/gnumeric.$type" 2>/dev/null
done
ssconvert -T Gnumeric_Excel:excel_biff8 "$out/libreoffice-lange-cel.xls" "$out/gnumeric-lange-cel.xls" 2>/dev/null
# Where writers part ways: spaces at both ends, booleans, error results, small numbers, the 1904
# date system, a chart sheet first (needs python3-odf besides the above).
"$py" write_edge_cases.py "$out"
ls -l "$out"

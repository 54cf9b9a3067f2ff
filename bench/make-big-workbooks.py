#!/usr/bin/env python3
"""Writes the big workbooks that bench_workbookreader reads: a supplier's parts catalogue of
1,000,000 rows and 11 columns, as .xlsx (about 50 MB, texts in the shared-string table in the
order the cells first use them, as Excel and LibreOffice store them) and as .ods (as LibreOffice
writes it). Only the standard library: the XML is written row by row into the zip archive.

    python3 bench/make-big-workbooks.py DIR [ROWS]
"""
import os
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

MERKEN = ["Grundfos", "Wilo", "Remeha", "Nefit", "Vaillant", "Itho", "Daikin", "Bosch"]
GROEPEN = ["Pompen", "Ketels", "Ventilatie", "Koeling", "Afsluiters", "Leidingwerk"]
EENHEDEN = ["stuk", "meter", "doos", "set"]
HEADINGS = ["Bestelnr", "Omschrijving", "Prijs", "Merk", "Groep", "Eenheid", "Voorraad", "EAN",
            "Gewicht", "Sinds", "Opmerking"]


def row_values(i):
    """The 11 cells of data row i: (kind, value); kinds text, number, date (a serial day)."""
    return [
        ("text", "OD-%07d" % i),
        ("text", "Onderdeel %d, %s voor %s" % (i, EENHEDEN[i % 4], GROEPEN[i % 6].lower())),
        ("number", round(1.25 + (i * 37 % 100000) / 100.0, 2)),
        ("text", MERKEN[i % 8]),
        ("text", GROEPEN[i % 6]),
        ("text", EENHEDEN[i % 4]),
        ("number", i * 7 % 500),
        ("number", 8712345000000 + i),
        ("number", round((i % 997) / 10.0, 1)),
        ("date", 40000 + i % 5000),
        ("text", "Let op: vervangt OD-%07d" % (i - 1) if i % 10 == 0 else ""),
    ]


def column(c):
    return chr(ord("A") + c)


def write_xlsx(path, rows):
    strings = {}
    count = 0
    with tempfile.TemporaryFile("w+", encoding="utf-8") as sst, \
            zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:

        def index(text):
            nonlocal count
            if text in strings:
                return strings[text]
            sst.write("<si><t>%s</t></si>" % escape(text))
            if not text.startswith(("OD-", "Onderdeel ", "Let op")):
                strings[text] = count  # only the repeated ones are looked up again
            count += 1
            return count - 1

        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as raw:
            out = open_text(raw)
            out.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                      '<dimension ref="A1:K%d"/><sheetData>' % (rows + 1))
            out.write('<row r="1" spans="1:11">' + "".join(
                '<c r="%s1" t="s"><v>%d</v></c>' % (column(c), index(h)) for c, h in enumerate(HEADINGS))
                + "</row>")
            for i in range(1, rows + 1):
                r = i + 1
                cells = []
                for c, (kind, value) in enumerate(row_values(i)):
                    if kind == "text":
                        if value:
                            cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (column(c), r, index(value)))
                    elif kind == "date":
                        cells.append('<c r="%s%d" s="1"><v>%d</v></c>' % (column(c), r, value))
                    else:
                        cells.append('<c r="%s%d"><v>%s</v></c>' % (column(c), r, repr(value)))
                out.write('<row r="%d" spans="1:11">%s</row>' % (r, "".join(cells)))
            out.write("</sheetData></worksheet>")
            out.flush()
        sst.seek(0)
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as raw:
            out = open_text(raw)
            out.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                      'uniqueCount="%d">' % (count, count))
            while True:
                block = sst.read(1 << 20)
                if not block:
                    break
                out.write(block)
            out.write("</sst>")
            out.flush()
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/styles.xml", STYLES)


def open_text(raw):
    import io
    return io.TextIOWrapper(raw, encoding="utf-8", write_through=False, newline="")


def write_ods(path, rows):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", MANIFEST)
        with z.open("content.xml", "w", force_zip64=True) as raw:
            out = open_text(raw)
            out.write(ODS_HEAD)
            out.write("<table:table-row>" + "".join(
                '<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>%s</text:p>'
                "</table:table-cell>" % h for h in HEADINGS) + "</table:table-row>")
            for i in range(1, rows + 1):
                cells = []
                for kind, value in row_values(i):
                    if kind == "text":
                        cells.append('<table:table-cell office:value-type="string" calcext:value-type="string">'
                                     "<text:p>%s</text:p></table:table-cell>" % escape(value) if value
                                     else "<table:table-cell/>")
                    elif kind == "date":
                        y, m, d = civil(value)
                        cells.append('<table:table-cell table:style-name="ce1" office:value-type="date" '
                                     'office:date-value="%04d-%02d-%02d" calcext:value-type="date"><text:p>'
                                     "%d-%d-%d</text:p></table:table-cell>" % (y, m, d, d, m, y))
                    else:
                        cells.append('<table:table-cell office:value-type="float" office:value="%s" '
                                     'calcext:value-type="float"><text:p>%s</text:p></table:table-cell>'
                                     % (repr(value), repr(value).replace(".", ",")))
                out.write("<table:table-row>%s</table:table-row>" % "".join(cells))
            out.write(ODS_TAIL)
            out.flush()


def civil(serial):
    import datetime
    d = datetime.date(1899, 12, 30) + datetime.timedelta(days=serial)
    return d.year, d.month, d.day


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\
<Default Extension="xml" ContentType="application/xml"/>\
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>\
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>\
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>\
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>\
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" \
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\
<sheets><sheet name="Onderdelen" sheetId="1" r:id="rId1"/></sheets></workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>\
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>\
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>\
</Relationships>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>\
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>\
<borders count="1"><border/></borders>\
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>\
<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>\
<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>\
</styleSheet>"""
MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">\
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>\
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>\
</manifest:manifest>"""
ODS_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" \
xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" \
xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" \
xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.3">\
<office:automatic-styles><number:date-style style:name="N37"><number:day/><number:text>-</number:text><number:month/>\
<number:text>-</number:text><number:year/></number:date-style>\
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N37"/></office:automatic-styles>\
<office:body><office:spreadsheet><table:table table:name="Onderdelen"><table:table-column table:number-columns-repeated="11"/>"""
ODS_TAIL = "</table:table></office:spreadsheet></office:body></office:document-content>"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    os.makedirs(folder, exist_ok=True)
    for name, writer in (("onderdelen-groot.xlsx", write_xlsx), ("onderdelen-groot.ods", write_ods)):
        path = os.path.join(folder, name)
        writer(path, rows)
        print("%s: %.1f MB" % (path, os.path.getsize(path) / 1e6))


if __name__ == "__main__":
    main()

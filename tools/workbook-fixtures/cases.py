"""What every fixture workbook holds: one list of cells that each writer puts in its own way.

Sheet 1 ("Gegevens") has a case name in column A and its value in column B; row 20 is a merged
range A20:B20 followed by a cell in column C. Sheet 2 ("Tweede") comes after it in tab order.
"""
import datetime

SHEET1 = "Gegevens"
SHEET2 = "Tweede"

# (row, case name, kind, value, number format)
# kind: text, number, bool, date, time, datetime, formula (value = formula text in en-US notation)
CASES = [
    (2, "tekst", "text", "Van 't Hek é €", None),
    (3, "spaties voor", "text", "  twee spaties voor", None),
    (4, "alleen spaties", "text", "   ", None),
    (5, "regels", "text", "regel1\nregel2", None),
    (6, "tab", "text", "a\tb", None),
    (7, "email", "text", "a.jansen@voorbeeld.nl", None),
    (8, "getal", "number", 12.5, "0.00"),
    (9, "geheel", "number", 1234567, None),
    (10, "valuta", "number", 12.5, '"€" #,##0.00'),
    (11, "procent", "number", 0.25, "0%"),
    (12, "datum", "date", datetime.date(2021, 3, 5), "dd-mm-yyyy"),
    (13, "tijd", "time", datetime.time(14, 30), "hh:mm"),
    (14, "datumtijd", "datetime", datetime.datetime(2021, 3, 5, 8, 15), "dd-mm-yyyy hh:mm"),
    (15, "waar", "bool", True, None),
    (16, "formule getal", "formula", "=B8*2", None),
    (17, "formule tekst", "formula", '="ab"&"cd"', None),
    (18, "formule waar", "formula", "=B9>1", None),
    (19, "tekst met datumformaat", "text", "3-155", "dd-mm-yyyy"),
]
MERGE_ROW = 20
MERGED_TEXT = "samengevoegd"
AFTER_MERGE = "na samenvoegen"
LAST_ROW = 22  # row 21 stays empty
LAST = ("Laatste", "X")
SHEET2_CELL = "blad 2"

# A cell longer than the old .xls reader could take.
LONG_TEXT = "".join(chr(ord("a") + i % 26) for i in range(20000))

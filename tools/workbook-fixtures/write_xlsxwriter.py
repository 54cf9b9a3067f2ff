"""The libxlsxwriter writer: a small C program made from the cases, compiled and run. Writes
libxlsxwriter.xlsx (shared strings) and libxlsxwriter-stroom.xlsx (constant-memory mode: inline
strings, rows streamed). libxlsxwriter gives a formula's cached result as a number or a text only,
so the boolean formula carries the number 1.

    python3 write_xlsxwriter.py OUTDIR
"""
import json
import os
import subprocess
import sys
import tempfile

import cases


def c_str(s):
    return json.dumps(s, ensure_ascii=False)  # a JSON string is a valid C string literal here


def program():
    lines = []
    w = lines.append
    w("#include <xlsxwriter.h>")
    w("static void fill(lxw_workbook *wb) {")
    w("  lxw_worksheet *ws = workbook_add_worksheet(wb, %s);" % c_str(cases.SHEET1))
    w("  lxw_worksheet *ws2 = workbook_add_worksheet(wb, %s);" % c_str(cases.SHEET2))
    w("  lxw_format *f;")
    w("  worksheet_write_string(ws, 0, 0, \"Geval\", NULL);")
    w("  worksheet_write_string(ws, 0, 1, \"Waarde\", NULL);")
    cached = {"=B8*2": ("num", "25"), '="ab"&"cd"': ("str", c_str("abcd")), "=B9>1": ("num", "1")}
    for row, name, kind, value, fmt in cases.CASES:
        r = row - 1
        w("  worksheet_write_string(ws, %d, 0, %s, NULL);" % (r, c_str(name)))
        if fmt:
            w("  f = workbook_add_format(wb); format_set_num_format(f, %s);" % c_str(fmt))
        else:
            w("  f = NULL;")
        if kind == "text":
            w("  worksheet_write_string(ws, %d, 1, %s, f);" % (r, c_str(value)))
        elif kind == "number":
            w("  worksheet_write_number(ws, %d, 1, %r, f);" % (r, float(value)))
        elif kind == "bool":
            w("  worksheet_write_boolean(ws, %d, 1, %d, f);" % (r, 1 if value else 0))
        elif kind in ("date", "time", "datetime"):
            y, mo, d = (value.year, value.month, value.day) if kind != "time" else (0, 0, 0)
            h, mi = (value.hour, value.minute) if kind != "date" else (0, 0)
            w("  { lxw_datetime dt = {%d, %d, %d, %d, %d, 0}; worksheet_write_datetime(ws, %d, 1, &dt, f); }"
              % (y, mo, d, h, mi, r))
        elif kind == "formula":
            how, result = cached[value]
            w("  worksheet_write_formula_%s(ws, %d, 1, %s, f, %s);" % (how, r, c_str(value), result))
    m = cases.MERGE_ROW - 1
    w("  worksheet_merge_range(ws, %d, 0, %d, 1, %s, NULL);" % (m, m, c_str(cases.MERGED_TEXT)))
    w("  worksheet_write_string(ws, %d, 2, %s, NULL);" % (m, c_str(cases.AFTER_MERGE)))
    w("  worksheet_write_string(ws, %d, 0, %s, NULL);" % (cases.LAST_ROW - 1, c_str(cases.LAST[0])))
    w("  worksheet_write_string(ws, %d, 1, %s, NULL);" % (cases.LAST_ROW - 1, c_str(cases.LAST[1])))
    w("  worksheet_write_string(ws2, 0, 0, %s, NULL);" % c_str(cases.SHEET2_CELL))
    w("}")
    w("int main(int argc, char **argv) {")
    w("  (void)argc;")
    w("  lxw_workbook *wb = workbook_new(argv[1]);")
    w("  fill(wb);")
    w("  if (workbook_close(wb) != LXW_NO_ERROR) return 1;")
    w("  lxw_workbook_options o = {0}; o.constant_memory = LXW_TRUE;")
    w("  wb = workbook_new_opt(argv[2], &o);")
    w("  fill(wb);")
    w("  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;")
    w("}")
    return "\n".join(lines) + "\n"


def main(outdir):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "fixture.c")
        exe = os.path.join(tmp, "fixture")
        with open(src, "w", encoding="utf-8") as f:
            f.write(program())
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "xlsxwriter"], text=True).split()
        subprocess.check_call(["cc", "-o", exe, src] + flags)
        subprocess.check_call([exe, os.path.join(outdir, "libxlsxwriter.xlsx"),
                               os.path.join(outdir, "libxlsxwriter-stroom.xlsx")])


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/python3
# Writes a one-sheet .xls workbook with Debian's python3-xlwt from a JSON list of
# rows (each a list of cells: null, text or number):
#   make_import_xls.py ROWS.json OUTPUT.xls
import json
import sys

import xlwt


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        rows = json.load(f)
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Planilha1")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is not None:
                ws.write(r, c, value)
    wb.save(sys.argv[2])


if __name__ == "__main__":
    main()

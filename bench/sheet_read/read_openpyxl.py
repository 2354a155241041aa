#!/usr/bin/python3
# The other side of bench_sheet_read: the same sheet through openpyxl in read-only
# mode, every value of every row. Prints the milliseconds of the reading and the
# number of rows read:  read_openpyxl.py FILE
import sys
import time

import openpyxl

start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb.worksheets[0]
rows = 0
for values in ws.iter_rows(values_only=True):
    rows += 1
wb.close()
print("%.1f %d" % ((time.perf_counter() - start) * 1000.0, rows))

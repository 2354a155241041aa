#!/usr/bin/python3
# Writes the small .xls workbooks the reader's tests open, with Debian's
# python3-xlwt:  make_xls.py FIXTURE OUTPUT
import datetime
import struct
import sys

import xlwt


def cells_fixture(wb):
    """Every kind of cell, a gap row and a gap column; a second sheet that must
    not be read."""
    ws = wb.add_sheet("Produtos")
    date = xlwt.easyxf(num_format_str="dd/mm/yyyy")
    stamp = xlwt.easyxf(num_format_str="dd/mm/yyyy hh:mm:ss")
    clock = xlwt.easyxf(num_format_str="hh:mm:ss")
    zeros = xlwt.easyxf(num_format_str="00000000")
    for col, title in enumerate(["COD.FISCAL", "DESCRICAO", "NCM", "EAN", "VLR VENDA"]):
        ws.write(0, col, title)
    ws.write(1, 0, 17)
    ws.write(1, 1, "  Café Pilão 500g  ")
    ws.write(1, 2, 1012100, zeros)
    ws.write(1, 3, 7894900011517)
    ws.write(1, 4, 12.5)
    ws.write(2, 0, "A-17")
    ws.write(2, 1, datetime.date(2024, 3, 15), date)
    ws.write(2, 2, datetime.datetime(2024, 3, 15, 14, 30, 5), stamp)
    ws.write(2, 3, datetime.time(8, 15, 0), clock)
    ws.write(2, 4, True)
    # Row 4 (index 3) stays empty; row 5 skips column B.
    ws.write(4, 0, -0.25)
    ws.write(4, 2, "texto")
    ws.write(4, 6, "longe")
    other = wb.add_sheet("Outra")
    other.write(0, 0, "não é esta")


def date1904_fixture(wb):
    wb.dates_1904 = True
    ws = wb.add_sheet("Datas")
    ws.write(0, 0, "DATA")
    ws.write(1, 0, datetime.date(2024, 3, 15), xlwt.easyxf(num_format_str="dd/mm/yyyy"))


def header_fixture(wb):
    ws = wb.add_sheet("Clientes")
    for col, title in enumerate(["CODIGO", "NOME", "TIPO"]):
        ws.write(0, col, title)


def empty_fixture(wb):
    wb.add_sheet("Vazia")


def ncm_fixture(wb):
    """The NCM layout's first columns over 300 rows: codes and descriptions as
    shared strings, whole and fractional rates (RK, MULRK and NUMBER records)."""
    ws = wb.add_sheet("NCM")
    for col, title in enumerate(["NCM", "DESCRICAO", "CST ENTRADA", "PIS ENTRADA", "COFINS ENTRADA"]):
        ws.write(0, col, title)
    for r in range(1, 301):
        ws.write(r, 0, "%08d" % (1012100 + r))
        ws.write(r, 1, "PRODUTO NÚMERO %d" % r)
        ws.write(r, 2, 50)
        ws.write(r, 3, 1.65 + r / 1000.0)
        if r % 3:
            ws.write(r, 4, 7.6)


def encrypted_fixture(wb):
    """A workbook marked as saved with a password: a FILEPASS record (XOR
    obfuscation) right after the workbook's BOF."""
    cells_fixture(wb)
    bof = wb._Workbook__bof_rec
    filepass = struct.pack("<HHHHH", 0x002F, 6, 0, 0x1234, 0x5678)
    wb._Workbook__bof_rec = lambda: bof() + filepass


FIXTURES = {
    "cells": cells_fixture,
    "date1904": date1904_fixture,
    "header": header_fixture,
    "empty": empty_fixture,
    "encrypted": encrypted_fixture,
    "ncm": ncm_fixture,
}

if __name__ == "__main__":
    name, out = sys.argv[1], sys.argv[2]
    wb = xlwt.Workbook(encoding="utf-8")
    FIXTURES[name](wb)
    wb.save(out)

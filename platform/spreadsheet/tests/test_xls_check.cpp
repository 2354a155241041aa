// The check of an .xls workbook stream on streams made record by record: the
// layouts other writers produce pass (cells without row records and in any order,
// rows whose extent is left at zero, row blocks closed by DBCELL, formulas with
// their companions, continued shared strings, padding), and each fault that would
// make a reader skip cells or rows is refused with what and where.
#include "platform/spreadsheet/XlsWorkbookCheck.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Low byte first, as the .xls format stores its numbers: 0x0809 becomes 09 08.
QByteArray u16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// The low half goes first, so 0x000F0100 becomes 00 01 0F 00.
QByteArray u32(quint32 v)
{
    return u16(int(v & 0xFFFF)) + u16(int(v >> 16));
}

// A record is its type, the length of its data and the data. The length leaves out the 4 bytes of
// the header, so a record takes up 4 bytes more than it declares; the cases below that cut or
// patch streams count on this.
QByteArray record(int type, const QByteArray& data)
{
    return u16(type) + u16(int(data.size())) + data;
}

// Opens a part of the stream, with kind 0x0005 for the workbook globals and 0x0010 for a
// worksheet. With its header it takes 20 bytes, the position the password case uses.
QByteArray bof(int kind)
{
    return record(0x0809, u16(0x0600) + u16(kind) + u16(0x0DBB) + u16(1996) + u32(0) + u32(6));
}

QByteArray eof()
{
    return record(0x000A, {});
}

// The area starts at A1, and both arguments are one past the last: 3 rows and 2 columns cover A1
// to B3.
QByteArray dimensions(int rows, int columns)
{
    return record(0x0200, u32(0) + u32(quint32(rows)) + u16(0) + u16(columns) + u16(0));
}

// The end is one past the last column, so row(0, 0, 2) declares cells in A and B. An end of 0
// declares no extent.
QByteArray row(int number, int first, int end)
{
    return record(0x0208, u16(number) + u16(first) + u16(end) + u16(0xFF) + u16(0) + u16(0) + u32(0x000F0100));
}

// A numeric cell whose eight zero bytes are the double 0. The default format 15 is the last of the
// 16 that stream() writes.
QByteArray number(int r, int c, int xf = 15)
{
    return record(0x0203, u16(r) + u16(c) + u16(xf) + QByteArray(8, '\0'));
}

// The cell holds only a position in the shared-string table, counted from 0.
QByteArray text(int r, int c, quint32 index)
{
    return record(0x00FD, u16(r) + u16(c) + u16(15) + u32(index));
}

// The text itself is not in this record; it follows in the one formulaText makes, so the two
// belong side by side.
QByteArray formula(int r, int c)
{
    // A cached string result (0xFFFF in the top bytes) and a formula of one token.
    return record(0x0006, u16(r) + u16(c) + u16(15) + QByteArray(6, '\0') + u16(0xFFFF) + u16(0) + u32(0) + u16(1)
                              + QByteArray(1, '\x17'));
}

// The character count comes first, then a zero byte that means one byte per character, then the
// characters.
QByteArray formulaText(const QByteArray& latin1)
{
    return record(0x0207, u16(int(latin1.size())) + QByteArray(1, '\0') + latin1);
}

// A shared-string table of plain Latin-1 strings, in one record.
QByteArray sst(const QList<QByteArray>& strings)
{
    // The table starts with two counts, the uses and the distinct strings, here both the length of
    // the list. The second lies at byte 8 of the record, after the 4 of the header and the 4 of
    // the first count. One case overwrites it there with 2, so that a third string is left over.
    QByteArray data = u32(quint32(strings.size())) + u32(quint32(strings.size()));
    for (const QByteArray& s : strings)
        data += u16(int(s.size())) + QByteArray(1, '\0') + s;
    return record(0x00FC, data);
}

// The parts of a workbook, with defaults that are sound, so that a case names only what it
// changes. The designated initializers in the cases must follow the order of these members.
struct Book
{
    // Three strings, at positions 0 to 2, so a cell that asks for 3 is the first to point past the
    // table.
    QByteArray sharedStrings = sst({"NCM", "DESCRICAO", "AGUA"});
    QList<QByteArray> sheet;       // the records between the worksheet's DIMENSIONS and its EOF
    QByteArray dims = dimensions(3, 2);
    QByteArray afterSheet;         // bytes after the worksheet's EOF
    int sheetOffsetShift = 0;      // moves the sheet's recorded offset
};

// Globals (BOF, 16 formats, the strings, one sheet entry, EOF), then the worksheet.
QByteArray stream(const Book& b)
{
    QByteArray globals = bof(0x0005);
    // Format numbers run from 0 to 15, which makes 16 the first that does not exist.
    for (int i = 0; i < 16; ++i)
        globals += record(0x00E0, QByteArray(20, '\0'));
    globals += b.sharedStrings;
    const QByteArray name = "Planilha1";
    // The sheet entry has to hold the worksheet's offset, which is known only once the globals are
    // complete. So its place is remembered, a zero is written, and the offset is filled in
    // afterwards.
    const int sheetEntry = int(globals.size());
    globals += record(0x0085, u32(0) + QByteArray(2, '\0') + char(name.size()) + '\0' + name);
    globals += eof();
    // The worksheet follows the globals directly, so their size is its offset. A shift of 4 makes
    // the entry point past the header of the sheet's BOF, where no sheet begins.
    const quint32 offset = quint32(globals.size() + b.sheetOffsetShift);
    // The 4 bytes skipped are the record's header; the offset is the first field of its data.
    globals.replace(sheetEntry + 4, 4, u32(offset));
    QByteArray sheet = bof(0x0010) + b.dims;
    for (const QByteArray& r : b.sheet)
        sheet += r;
    return globals + sheet + eof() + b.afterSheet;
}

// Two rows of two cells in one row block.
QList<QByteArray> twoRows()
{
    // Row records come first, then the cells by row and by column. Cases insert at a fixed
    // position in this list or add to its end, so a change of order here affects them too.
    return {row(0, 0, 2), row(1, 0, 2), text(0, 0, 0), text(0, 1, 1), number(1, 0), text(1, 1, 2)};
}

// Streams are built by a function when their case runs. An empty fault text is found in any
// string, so for the sound and encrypted cases only the verdict tells.
struct Case
{
    const char* name;
    std::function<QByteArray()> make;
    XlsWorkbookCheck::Verdict verdict;
    const char* fault;   // part of the fault's text
};

using Verdict = XlsWorkbookCheck::Verdict;

// The order of cells counts only where row records are present: without them B1 may come after A2,
// while with them a cell that goes back to an earlier row is refused. A repeated cell is refused
// even without row records.
TEST(XlsWorkbookCheck, WhatOtherWritersWritePassesAndEachFaultIsNamed)
{
    const Case cases[] = {
        {"row blocks", [] { return stream({.sheet = twoRows()}); }, Verdict::Sound, ""},
        {"row block closed by a DBCELL pointing at its first row",
         [] {
             // A DBCELL states how far back its row block begins, counted from its own start. That
             // is the size of all the records before it: two rows of 20 bytes, three texts of 14
             // and a number of 18, together 100.
             QList<QByteArray> records = twoRows();
             int size = 0;
             for (const QByteArray& r : records)
                 size += int(r.size());
             records << record(0x00D7, u32(quint32(size)) + u16(0) + u16(0));
             return stream({.sheet = records});
         },
         Verdict::Sound, ""},
        {"cells without row records, in any order",
         [] { return stream({.sheet = {number(1, 0), text(0, 1, 1), text(0, 0, 0), text(2, 1, 2)}}); }, Verdict::Sound, ""},
        {"row extents left at zero",
         [] { return stream({.sheet = {row(0, 0, 0), row(1, 0, 0), text(0, 0, 0), text(0, 1, 1), number(1, 1)}}); },
         Verdict::Sound, ""},
        {"formula with its text result", [] { return stream({.sheet = {row(0, 0, 1), formula(0, 0), formulaText("AGUA")}}); },
         Verdict::Sound, ""},
        {"shared string continued in a record of its own width",
         [] {
             // "DESCRICAO" breaks after "DESC"; the rest comes in a CONTINUE that
             // begins with its width byte.
             QByteArray data = u32(2) + u32(2) + u16(3) + QByteArray(1, '\0') + "NCM" + u16(9) + QByteArray(1, '\0') + "DESC";
             // The string declares nine characters: four stand in the first record and five after
             // the CONTINUE's width byte. That byte is not one of the nine, and counting it would
             // push the text off by one.
             return stream({.sharedStrings = record(0x00FC, data) + record(0x003C, QByteArray(1, '\0') + "RICAO"),
                            .sheet = {text(0, 0, 0), text(0, 1, 1)}});
         },
         Verdict::Sound, ""},
        {"zeros after the last sheet", [] { return stream({.sheet = twoRows(), .afterSheet = QByteArray(300, '\0')}); },
         Verdict::Sound, ""},
        {"saved with a password",
         [] {
             QByteArray s = stream({.sheet = twoRows()});
             // The globals' BOF is 20 bytes long, so the password record lands right behind it.
             // The insertion moves the worksheet by 10 bytes without correcting its recorded
             // offset, yet the verdict must be Encrypted and not Corrupt.
             return s.insert(20, record(0x002F, u16(0) + u16(0x1234) + u16(0x5678)));
         },
         Verdict::Encrypted, ""},

        {"cell outside the dimensions", [] { return stream({.sheet = {number(3, 0)}}); }, Verdict::Corrupt,
         "célula A4: fora da área"},
        {"shared string that does not exist", [] { return stream({.sheet = {text(0, 0, 3)}}); }, Verdict::Corrupt,
         "texto compartilhado 3 inexistente"},
        {"format that does not exist", [] { return stream({.sheet = {number(0, 0, 16)}}); }, Verdict::Corrupt,
         "formato 16 inexistente"},
        {"a cell past a record that ended the cell table",
         [] {
             QList<QByteArray> records = twoRows();
             // Position 4 lies between the cells of the first row and those of the second, so the
             // cell of A2 comes after a record that does not belong in the table.
             records.insert(4, record(0x0333, u16(1) + u16(0) + u16(15) + u32(2)));
             return stream({.sheet = records});
         },
         Verdict::Corrupt, "fora da tabela de células"},
        {"cells out of the row blocks' order",
         [] { return stream({.sheet = {row(0, 0, 2), row(1, 0, 2), text(0, 0, 0), text(1, 1, 1), text(0, 1, 2), number(1, 0)}}); },
         Verdict::Corrupt, "célula B1: fora da ordem"},
        {"the same cell twice", [] { return stream({.sheet = {number(1, 0), text(0, 1, 1), number(1, 0)}}); },
         Verdict::Corrupt, "célula A2: célula repetida"},
        {"a row shorter than it declares",
         [] { return stream({.sheet = {row(0, 0, 2), row(1, 0, 2), text(0, 0, 0), text(0, 1, 1), number(1, 0)}}); },
         Verdict::Corrupt, "a linha 2 declara células até a coluna B, mas termina na coluna A"},
        {"a DBCELL pointing elsewhere",
         [] {
             QList<QByteArray> records = twoRows();
             // The block begins 100 bytes back, as in the sound case, so a distance of 7 lands
             // inside the last cell record.
             records << record(0x00D7, u32(7) + u16(0) + u16(0));
             return stream({.sheet = records});
         },
         Verdict::Corrupt, "não aponta para o seu início"},
        {"a formula result without its formula", [] { return stream({.sheet = {row(0, 0, 1), number(0, 0), formulaText("X")}}); },
         Verdict::Corrupt, "resultado de fórmula fora do lugar"},
        {"shared strings with bytes past the last string",
         [] { return stream({.sharedStrings = sst({"NCM", "DESCRICAO", "AGUA"}).replace(8, 4, u32(2)), .sheet = twoRows()}); },
         Verdict::Corrupt, "mais dados que seus 2 textos"},
        {"shared string with a NUL", [] { return stream({.sharedStrings = sst({"NCM", QByteArray("A\0UA", 4)}), .sheet = {}}); },
         Verdict::Corrupt, "caractere nulo"},
        {"sheet entry pointing into the sheet", [] { return stream({.sheet = twoRows(), .sheetOffsetShift = 4}); },
         Verdict::Corrupt, "onde nenhuma planilha começa"},
        {"a second sheet the workbook does not list",
         [] { return stream({.sheet = twoRows(), .afterSheet = bof(0x0010) + dimensions(0, 0) + eof()}); },
         Verdict::Corrupt, "não consta da pasta de trabalho"},
        {"a length past the end of the stream",
         [] {
             QByteArray s = stream({.sheet = twoRows()});
             // Takes off the 4 bytes of the EOF and 6 of the last cell, whose header still
             // declares 10 bytes of data with only 4 left.
             return s.left(s.size() - 10);
         },
         Verdict::Corrupt, "passa do fim do fluxo"},
        {"a fixed-length record of another length",
         [] { return stream({.sheet = QList<QByteArray>{record(0x00A1, QByteArray(40, '\0'))} + twoRows()}); },
         Verdict::Corrupt, "registro 0x00A1"},
        {"bytes after the last sheet", [] { return stream({.sheet = twoRows(), .afterSheet = number(0, 0)}); },
         Verdict::Corrupt, "fora de qualquer planilha"},
        {"a sheet without its EOF",
         [] {
             QByteArray s = stream({.sheet = twoRows()});
             // Takes off exactly the EOF record. The records that remain are all whole, so the
             // fault is the missing end and not a length.
             return s.left(s.size() - 4);
         },
         Verdict::Corrupt, "termina antes do seu fim"},
    };
    for (const Case& c : cases) {
        const XlsWorkbookCheck check = CheckXlsWorkbook(c.make());
        EXPECT_EQ(check.verdict, c.verdict) << c.name << ": " << check.fault.toStdString();
        // Looks for part of the message only, so the wording around it may change as long as the
        // place and the cause stay.
        EXPECT_TRUE(check.fault.contains(QString::fromUtf8(c.fault))) << c.name << ": " << check.fault.toStdString();
        // The sheet count is checked for sound streams alone; stream() writes one worksheet.
        if (c.verdict == Verdict::Sound) {
            EXPECT_EQ(check.sheets, 1) << c.name;
        }
    }
}

} // namespace

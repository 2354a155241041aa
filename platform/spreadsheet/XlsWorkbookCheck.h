#pragma once
// Checks that the Workbook stream of an .xls adds up before anything reads a cell
// of it. FreeXL passes over what it does not understand, so a damaged record reads
// as a missing cell or a missing row, and some damage crashes it; this walk refuses
// such a stream instead. It follows the record chain from the first BOF to the last
// EOF (every record inside the stream and of a length its type allows, substreams
// opened and closed, each sheet's recorded offset on one of them, nothing but
// padding after the last), reads the shared-string table to its exact end, and
// checks each worksheet's cells: inside the declared dimensions and row extents,
// shared strings and formats that exist, no cell twice, and cells kept together
// in the order the row blocks give them. What it cannot see is a changed value in
// a well-formed record. Pure function; never throws.

#include <QByteArrayView>
#include <QString>

struct XlsWorkbookCheck
{
    enum class Verdict {
        Sound,
        Encrypted,   // saved with a password (FILEPASS)
        Corrupt,     // `fault` says where and what
    };
    Verdict verdict = Verdict::Sound;
    QString fault;
    int sheets = 0;    // the sheets the workbook lists
};

XlsWorkbookCheck CheckXlsWorkbook(QByteArrayView stream);

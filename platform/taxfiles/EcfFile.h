#pragma once
// The fiscal printer's electronic text file (fixed positions, one record per line,
// the record type in positions 1-3): the fields of its E02, E12, E14 and E15 records
// as the viewer shows them. Other record types are skipped; a line that ends inside a
// field gives that field what is there, and fields past its end stay empty. The file
// is read as Latin-1, one character per position.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ecf {

struct ViewField {
    const char* name;
    int position;   // 1-based
    int characters; // taken from the line
    int width;      // of the column that shows it
    bool trimmed = false;
};

// The record types shown, in the order of their grids.
const QStringList& ViewedTypes();
// The columns of a shown type, in their grid order; empty for other types.
const QList<ViewField>& ViewFields(const QString& type);

// The values of one line for its type's columns.
QStringList CutLine(const QString& line, const QList<ViewField>& fields);

struct EcfContent {
    std::optional<QStringList> e02; // the last E02 of the file
    QList<QStringList> e12;
    QList<QStringList> e14;
    QList<QStringList> e15;
};

// Reads the whole file; throws TaxFileError naming the file when it cannot be read.
EcfContent ReadEcfFile(const QString& path);

} // namespace ecf

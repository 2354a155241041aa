#pragma once
// A line-by-line reader of remittance files, written from the banks' published
// layouts (CnabLayouts.h), not from the writer: record length and line ends, the
// record and segment codes, the order of the records, the sequence numbers, the
// counts and sums of the trailers, and every field cut out by its table. What does
// not hold is one text of `problems`.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

struct CnabRecord {
    QString kind; // "header", "detail", "trailer", "file header", "batch header", "P", "Q", "batch trailer", "file trailer"
    QHash<QString, QString> fields;
    QString operator[](const char* name) const { return fields.value(QString::fromLatin1(name)); }
};

struct CnabFile {
    QStringList problems;
    std::vector<CnabRecord> records;
    std::vector<const CnabRecord*> ofKind(const QString& kind) const;
};

// Bank 001, CNAB 400 with details of type 7.
CnabFile ReadBbCnab400(const QByteArray& bytes);
// Banks 104 (SIGCB) and 756, CNAB 240 with segments P and Q.
CnabFile ReadCnab240(const QByteArray& bytes, int bank);

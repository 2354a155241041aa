#pragma once
// The remittance file that registers a run's boletos at the bank: CNAB 400 for bank
// 001 (header, one detail of type 7 per title, trailer) and CNAB 240 for banks 104
// and 756 (file header, one batch with segments P and Q per title, batch and file
// trailers with their counts and sums). Records end with CR LF, texts in upper-case
// ASCII. The file is written whole or not at all, and never over an existing file.
// QtCore; no throws.

#include "core/bank/Boleto.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

struct RemittanceRun {
    BoletoBank bank;
    int sequence = 0;      // the bank account's remittance number
    QDateTime generated;
    std::vector<Boleto> boletos;
};

// The file's bytes; a refusal for a run without boletos or without its number.
OutcomeWith<QByteArray> BuildRemittance(const RemittanceRun& run);

// "cb_" + "ddmmyy" + "_" + bank + "_" + number + ".rem": one name per remittance.
QString RemittanceFileName(const QDate& day, int bankNumber, int sequence);

// Writes the file through a temporary one put in place when complete; refused when
// the file exists (nothing is written), failed when it cannot be written.
Outcome WriteRemittanceFile(const QString& path, const QByteArray& bytes);

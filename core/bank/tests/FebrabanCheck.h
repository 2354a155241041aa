#pragma once
// An independent reading of a boleto's bar code and digitable line, written from the
// FEBRABAN rules of the compensation slip (not from the builder): the 44 positions,
// the general check digit, the due-date factor, the value in cents, the three field
// digits of the line and the bar code rebuilt from the line. Every problem found is
// one text of `problems`.

#include <QDate>
#include <QString>
#include <QStringList>

struct FebrabanReading {
    QStringList problems;
    int bank = 0;
    int factor = 0;
    long long cents = 0;
    QString freeField;
};

// The factor of a due date from the table: 07/10/1997 plus the factor in days for
// 1000..9999 up to 21/02/2025, and from 22/02/2025 on 1000 again.
int FebrabanFactor(const QDate& due);

// Reads a bar code and its digitable line (dots and blanks allowed) together.
FebrabanReading ReadBoleto(const QString& barCode, const QString& digitableLine);

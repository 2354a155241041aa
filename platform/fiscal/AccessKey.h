#pragma once
// The 44-digit access key of an NF-e, NFC-e (and of the other documents that share
// its form): state, year and month, issuer's CNPJ (or CPF), model, series, number,
// emission type, the 8-digit code cNF and the modulo-11 check digit. Built from its
// parts or parsed from text, always checked. Value type; throws FiscalError
// (AccessKeyInvalid) with a Portuguese message.

#include <QDate>
#include <QString>

class AccessKey final
{
public:
    struct Parts {
        int cUF = 0;            // IBGE state code
        QDate issued;           // only year and month enter the key
        QString issuerDocument; // CNPJ, or CPF (then written with three leading zeros)
        int model = 55;
        int series = 0;         // 0..999
        qint64 number = 0;      // 1..999999999
        int emissionType = 1;   // tpEmis
        QString code;           // cNF, 8 digits
    };

    AccessKey() = default;
    static AccessKey build(const Parts& parts);
    // 44 digits, optionally preceded by the "NFe" of a document Id; blanks are
    // ignored.
    static AccessKey parse(const QString& text);
    static bool isValid(const QString& text);

    // Modulo 11 with weights 2 to 9 from the right; remainders 0 and 1 give 0.
    static int checkDigit(const QString& first43Digits);
    // A random cNF for a number: 8 digits, never the number itself.
    static QString randomCode(qint64 number);

    bool isNull() const { return m_digits.isEmpty(); }
    const QString& digits() const { return m_digits; }
    // "NFe" + the digits, the infNFe Id.
    QString documentId() const { return QStringLiteral("NFe") + m_digits; }

    int cUF() const;
    int year() const;   // four digits
    int month() const;
    QString issuerDocument() const; // 14 digits as in the key
    int model() const;
    int series() const;
    qint64 number() const;
    int emissionType() const;
    QString code() const;
    int digit() const;

    bool operator==(const AccessKey& o) const { return m_digits == o.m_digits; }

private:
    explicit AccessKey(const QString& digits) : m_digits(digits) {}
    QString m_digits;
};

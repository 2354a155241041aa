#pragma once
// Test support: a small NF-e or NFC-e 4.00 that passes the official schema (one
// item under Simples Nacional, paid in cash), with its access key and check digit
// made from the fields, ready to be signed over infNFe. For tests of the web
// services that need a document without building one from the shop's rows.
// Value type; never throws.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct SampleNfe {
    QString cnpj = QStringLiteral("11222333000181");
    int cUF = 35;
    int model = 55;
    int series = 1;
    int number = 1;
    int code = 12345678;       // cNF
    int tpEmis = 1;
    int tpAmb = 2;             // homologation
    QDateTime issued = QDateTime::currentDateTime();
    QString recipientDoc = QStringLiteral("52998224725"); // CPF or CNPJ; empty: none
    QString authorisedReaderDoc; // autXML, when given
    QString product = QStringLiteral("PRODUTO TESTE");

    // The 44-digit key.
    QString key() const;
    // The unsigned document (NFe element, its namespace declared, no declaration).
    QByteArray xml() const;
};

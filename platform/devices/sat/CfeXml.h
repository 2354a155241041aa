#pragma once
// Writing the SAT's sale and cancellation data (only the application's tags, UTF-8,
// no whitespace) and reading back the documents the unit emitted: the CF-e and the
// cancellation CF-e, with the key, numbers, dates, totals and the QR signature.
// Layouts 0.07 and 0.08. Free functions; writing never throws, reading throws
// SatError for a document that is no CF-e.

#include "platform/devices/sat/CfeSale.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The layout versions a sale can be sent in.
bool IsCfeLayoutVersion(const QString& version);

QByteArray WriteCfeSaleXml(const CfeSale& sale);
QByteArray WriteCfeCancellationXml(const CfeCancellation& cancellation);

struct EmittedCfeItem {
    int number = 0;
    QString code;
    QString description;
    Money quantity;
    Money unitPrice;
    Money productValue; // vProd
    Money itemValue;    // vItem
};

struct EmittedCfe {
    bool cancellation = false;
    QString key;          // "CFe" + 44 digits (Id)
    QString cancelledKey; // chCanc of a cancellation
    QString version;
    QString layoutVersion; // versaoDadosEnt
    int stateCode = 0;     // cUF
    QString randomCode;    // cNF
    QString serial;        // nserieSAT
    int number = 0;        // nCFe
    QDateTime emitted;     // dEmi + hEmi
    int checkDigit = -1;   // cDV
    int environment = 0;   // tpAmb
    QString softwareHouseCnpj;
    int cashNumber = 0;    // numeroCaixa
    QString qrSignature;   // assinaturaQRCODE
    QString emitterCnpj;
    QString emitterName;
    QString buyerDocument;
    QString buyerName;
    QList<EmittedCfeItem> items;
    Money total;  // vCFe
    Money change; // vTroco
    QList<CfePayment> payments;
    bool signedDocument = false; // carries a Signature
};

EmittedCfe ReadEmittedCfe(const QByteArray& xml);

// The extract's QR code text: key digits | emission AAAAMMDDHHMMSS | total |
// buyer's document | QR signature.
QString CfeQrCodeText(const EmittedCfe& cfe);

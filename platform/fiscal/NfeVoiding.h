#pragma once
// A request to void a range of NF-e numbers (inutNFe, layout 4.00): written as the
// element to sign (over infInut) and read back from an inutNFe, a retInutNFe or a
// ProcInutNFe with the authority's answer. Value type; throws FiscalError
// (DocumentInvalid, XmlMalformed).

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct NfeVoiding {
    QString tpAmb = QStringLiteral("2");
    int cUF = 0;
    int ano = 0;               // two digits of the year
    QString CNPJ;
    int mod = 55;
    int serie = 0;
    qint64 nNFIni = 0;
    qint64 nNFFin = 0;
    QString xJust;             // 15 to 255 characters

    struct Result {
        QString tpAmb, verAplic, cStat, xMotivo, cUF, nProt;
        QDateTime dhRecbto;
        bool isEmpty() const { return cStat.isEmpty(); }
    };
    Result result;

    // "ID" + cUF + year + CNPJ + model + series + first and last number.
    QString id() const;
    QByteArray toXml() const;
    static NfeVoiding fromXml(const QByteArray& xml);
};

#pragma once
// An event on an MDF-e (layout 3.00): cancellation 110111, closing 110112 and the
// inclusion of a driver 110114. Written as the eventoMDFe element to sign (over
// infEvento) and sent as it is, one event per message; read back from an
// eventoMDFe, a retEventoMDFe or a procEventoMDFe with the authority's answer.
// Value type; throws FiscalError (DocumentInvalid, XmlMalformed).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

struct MdfeEvent {
    static constexpr const char* Cancellation = "110111";
    static constexpr const char* Closing = "110112";
    static constexpr const char* DriverInclusion = "110114";

    QString cOrgao;               // the key's state
    QString tpAmb = QStringLiteral("2");
    QString CNPJ, CPF;            // the issuer
    QString chMDFe;
    QDateTime dhEvento;
    QString tpEvento;
    int nSeqEvento = 1;
    QString nProt;                // 110111, 110112: the authorisation protocol
    QString xJust;                // 110111, 15 to 255 characters
    QDate dtEnc;                  // 110112
    QString cUF, cMun;            // 110112: where the trip ended
    QString driverName, driverCpf; // 110114

    // The authority's answer (retEventoMDFe/infEvento), read back.
    struct Result {
        QString tpAmb, verAplic, cOrgao, cStat, xMotivo, chMDFe, tpEvento, xEvento, nProt;
        int nSeqEvento = 0;
        QDateTime dhRegEvento;
        bool isEmpty() const { return cStat.isEmpty(); }
    };
    Result result;

    // "ID" + type + key + the sequence in three digits.
    QString id() const;
    static QString description(const QString& tpEvento);

    QByteArray toXml() const;
    static MdfeEvent fromXml(const QByteArray& xml);
};

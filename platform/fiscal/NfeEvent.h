#pragma once
// An event on an NF-e (layout 1.00): correction letter 110110, cancellation 110111
// and the recipient's manifestation 210200, 210210, 210220, 210240. Written as the
// evento element to sign (over infEvento), wrapped in envEvento for sending, and
// read back from an evento, a retEnvEvento or a procEventoNFe with the authority's
// answer. Value type; throws FiscalError (DocumentInvalid, XmlMalformed,
// AccessKeyInvalid).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct NfeEvent {
    static constexpr const char* CorrectionLetter = "110110";
    static constexpr const char* Cancellation = "110111";
    static constexpr const char* Confirmation = "210200";
    static constexpr const char* Awareness = "210210";
    static constexpr const char* Unknown = "210220";
    static constexpr const char* NotPerformed = "210240";

    QString cOrgao;             // the state's IBGE code, 91 for the national environment
    QString tpAmb = QStringLiteral("2");
    QString CNPJ, CPF;          // the author
    QString chNFe;
    QDateTime dhEvento;
    QString tpEvento;
    int nSeqEvento = 1;
    QString verEvento = QStringLiteral("1.00");
    // detEvento; descEvento and the correction letter's conditions of use follow the type.
    QString xCorrecao;          // 110110
    QString nProt;              // 110111: the authorisation protocol
    QString xJust;              // 110111 and 210240

    // The authority's answer (retEvento/infEvento), read back.
    struct Result {
        QString tpAmb, verAplic, cOrgao, cStat, xMotivo, chNFe, tpEvento, xEvento, nProt;
        int nSeqEvento = 0;
        QDateTime dhRegEvento;
        bool isEmpty() const { return cStat.isEmpty(); }
    };
    Result result;

    // "ID" + type + key + sequence in two digits.
    QString id() const;
    // The layout's descEvento of a type ("Carta de Correcao", "Cancelamento", ...).
    static QString description(const QString& tpEvento);
    // The correction letter's conditions of use, word for word as every letter carries them.
    static QString correctionConditions();

    QByteArray toXml() const;
    // envEvento around events already signed, kept byte for byte.
    static QByteArray envelope(qint64 idLote, const QList<QByteArray>& signedEvents);
    // The first event of an evento, envEvento, retEnvEvento or procEventoNFe.
    static NfeEvent fromXml(const QByteArray& xml);
};

#pragma once
// What a simulated authority holds: the documents it decided on, the events it
// registered, the ranges it voided, the batches waiting for their receipt query
// and the documents it distributes. A snapshot of it is what the tests read.
// Plain value types.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct SimDocument {
    QString key;
    QString issuerCnpj;
    QString recipientDoc;
    QStringList authorisedReaders; // autXML
    int model = 0;
    int series = 0;
    int number = 0;
    int cStat = 0;        // 100 authorised, 110/301/302/303 denied
    bool cancelled = false;
    QString nProt;
    QString digVal;
    QString receipt;      // nRec of its batch
    QDateTime received;
    QByteArray nfe;       // as it came
    QByteArray protNFe;   // as answered
};

// An MDF-e the authority decided on.
struct SimManifest {
    QString key;
    QString issuerCnpj;
    int series = 0;
    int number = 0;
    int cStat = 0;        // 100 authorised, 301/302/303 denied
    bool cancelled = false;
    bool closed = false;
    QStringList drivers;  // CPFs, those of the document and those included later
    QMap<int, int> lastSequence; // by event type: the highest nSeqEvento received
    QString nProt;
    QString digVal;
    QDateTime received;
    QByteArray mdfe;      // as it came
    QByteArray protMDFe;  // as answered
};

struct SimEvent {
    QString key;
    int type = 0;
    int sequence = 0;
    int cStat = 0;        // 135, 136, 155
    QString nProt;
    QString authorDoc;
    QDateTime registered;
    QByteArray evento;    // as it came
    QByteArray retEvento; // as answered
};

struct SimVoidedRange {
    QString cnpj;
    int year = 0;
    int model = 0;
    int series = 0;
    int first = 0;
    int last = 0;
    QString nProt;
};

struct SimBatch {
    QString receipt;
    int roundsLeft = 0;
    QList<QByteArray> protocols; // protNFe as they will be answered
    int cUF = 0;
};

// A document the national distribution hands to the parties named in it.
struct SimDistributionEntry {
    qint64 nsu = 0;
    QString schema;          // "procNFe_v4.00.xsd", "procEventoNFe_v1.00.xsd"
    QString key;
    QByteArray xml;
    QStringList interested;  // CNPJ or CPF of the recipient and the authorised readers
};

struct SimAuthorityState {
    QMap<QString, SimDocument> documents; // by key
    QList<SimEvent> events;
    QList<SimVoidedRange> voided;
    QMap<QString, SimBatch> batches;      // by receipt (also the MDF-e's)
    QMap<QString, SimManifest> manifests; // MDF-e, by key; their events are in `events`
    QList<SimDistributionEntry> distribution; // in NSU order
    QMap<QString, int> requestsByService; // requests taken, by service name

    // Documents with that issuer, model, series and number (one, unless a
    // second number was ever given: the tests check it never is).
    QList<SimDocument> documentsNumbered(const QString& cnpj, int model, int series, int number) const;
    const SimDocument* document(const QString& key) const;
};

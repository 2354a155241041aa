#pragma once
// What the caller gives the event, number-voiding and distribution services: the
// facts of one request, from which the layer writes (and signs) the message.
// Plain value types.

#include <QDateTime>
#include <QString>

// One event about an NF-e: cancellation (110111), correction letter (110110) or a
// recipient's manifestation (210200 confirmation, 210210 awareness, 210220
// unknown operation, 210240 operation not carried out).
struct EventRequest {
    enum Type {
        CorrectionLetter = 110110,
        Cancellation = 110111,
        Confirmation = 210200,
        Awareness = 210210,
        UnknownOperation = 210220,
        NotCarriedOut = 210240,
    };

    Type type = Cancellation;
    QString chNFe;       // the 44-digit access key
    QString authorDoc;   // CNPJ (14 digits) or CPF (11) of the event's author
    QDateTime when;      // dhEvento, written with its UTC offset
    int sequence = 1;    // nSeqEvento, 1 to 20
    QString protocol;    // nProt of the authorisation (cancellation)
    QString reason;      // xJust (cancellation, operation not carried out)
    QString correction;  // xCorrecao (correction letter)

    // Manifestation events go to the national environment (cOrgao 91); the others
    // to the authority of the state in the key.
    bool isManifestation() const { return type >= Confirmation; }
    // The Id of infEvento: "ID" + type + key + two-digit sequence.
    QString id() const;
    // descEvento of the layout ("Cancelamento", "Carta de Correcao", ...).
    QString description() const;
};

// A range of unused numbers to void (inutilização).
struct VoidingRequest {
    QString cnpj;
    int year = 0;       // two digits ("ano")
    int model = 55;
    int series = 0;
    int first = 0;
    int last = 0;
    QString reason;     // xJust, 15 to 255 characters

    // The Id of infInut for the state's code.
    QString id(int cUF) const;
};

// The national distribution: documents of interest to a CNPJ or CPF, after a
// sequence number (NSU), at one NSU, or one document by its key.
struct DistributionRequest {
    enum class Mode { AfterNsu, AtNsu, ByKey };
    Mode mode = Mode::AfterNsu;
    int authorUf = 0;    // cUFAutor, the IBGE code of the interested party's state
    QString interestedDoc; // CNPJ or CPF
    QString value;       // the NSU (up to 15 digits) or the key
};

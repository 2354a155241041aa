#pragma once
// The electronic transport manifest (MDF-e, model 58, layout 3.00) of the road
// modal: ide, emit, the rodo modal (infANTT, veicTracao with its owner and drivers),
// infDoc with the carried NF-e by unloading city (transport unit and seal), prodPred
// with infLotacao, tot, infAdic, infRespTec and the QR code of infMDFeSupl. Written
// as the MDFe element to sign over infMDFe (UTF-8, no whitespace) and read back from
// an MDFe or an mdfeProc. What the layout demands and the records lack is refused
// before anything is written, naming the field. Amounts are `Money`. Value type;
// throws FiscalError (DocumentInvalid, XmlMalformed, AccessKeyInvalid).

#include "platform/base/Money.h"
#include "platform/fiscal/AccessKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class SigningCertificate;

struct MdfeDocument {
    struct Ide {
        int cUF = 0;
        int tpAmb = 2;
        int tpEmit = 1;        // 1 transport company, 2 own cargo
        int tpTransp = 0;      // 0: not written; 1 ETC, 2 TAC, 3 CTC
        int series = 1;
        qint64 number = 0;     // nMDF
        QString code;          // cMDF, 8 digits, never the number
        int modal = 1;         // 1 road (the only modal this model writes)
        QDateTime dhEmi;
        int tpEmis = 1;        // 1 normal, 2 contingency, 3 special regime (NFF)
        QString verProc;
        QString UFIni, UFFim;
        struct LoadingCity {
            QString cMun, xMun;
        };
        QList<LoadingCity> loading; // infMunCarrega
        QStringList route;          // infPercurso/UFPer
    };

    struct Issuer {
        QString CNPJ, CPF, IE, xNome, xFant;
        QString xLgr, nro, xCpl, xBairro, cMun, xMun, CEP, UF, fone, email;
    };

    struct Owner { // prop of the vehicle
        QString CNPJ, CPF, RNTRC, xNome, IE, UF;
        int tpProp = 0; // 0 TAC aggregated, 1 TAC independent, 2 other
    };

    struct Driver {
        QString xNome, CPF;
    };

    struct Road {
        QString RNTRC;
        QString CIOT;             // with the responsible's CNPJ/CPF in infCIOT
        QString ciotResponsible;  // CNPJ (14) or CPF (11)
        QStringList contractors;  // infContratante CNPJs
        QString cInt, placa, RENAVAM;
        qint64 tara = 0, capKG = 0, capM3 = 0;
        bool hasOwner = false;
        Owner owner;
        QList<Driver> drivers;    // condutor, 1 to 10
        QString tpRod = QStringLiteral("01");
        QString tpCar = QStringLiteral("00");
        QString UF;
    };

    struct CarriedNfe {
        QString chNFe;
        // infUnidTransp: type 1 road tractor and its id (the plate); one seal.
        QString tpUnidTransp = QStringLiteral("1");
        QString idUnidTransp;
        QString seal;
    };

    struct UnloadingCity {
        QString cMunDescarga, xMunDescarga;
        QList<CarriedNfe> nfes;
    };

    struct Product {
        QString tpCarga = QStringLiteral("05");
        QString xProd, cEAN, NCM;
        QString loadingCep, unloadingCep; // infLotacao; empty: left out
    };

    struct Totals {
        int qNFe = 0;
        Money vCarga;
        QString cUnid = QStringLiteral("01"); // 01 kg, 02 t
        Money qCarga;                         // four places
    };

    struct TechnicalContact { // infRespTec; empty CNPJ: left out
        QString CNPJ, xContato, email, fone;
    };

    // The authority's decision read back from an mdfeProc.
    struct Protocol {
        QString cStat, xMotivo, nProt, chMDFe, digVal, dhRecbto;
    };

    Ide ide;
    Issuer emitente; // emit (a Qt keyword)
    Road road;
    QList<UnloadingCity> unloading;
    bool hasProduct = false;
    Product product;
    Totals tot;
    QString infAdFisco, infCpl;
    TechnicalContact respTec;
    // Base address of the QR code (from the address table); the key and the
    // environment are added.
    QString qrCodeBase;
    // Contingency (tpEmis 2): the key signed by the issuer's certificate, which
    // the QR code carries (qrSignatureOf).
    QString qrSignature;
    QString qrCode;     // read back
    Protocol protocol;  // read back

    // Adds the NF-e to its city's group, making the group when it is the first.
    void carry(const QString& cMun, const QString& xMun, const CarriedNfe& nfe);

    AccessKey key() const;
    // "MDFe" + the key, the infMDFe Id.
    QString id() const { return QStringLiteral("MDFe") + key().digits(); }
    // The QR code's text for this key and environment.
    QString qrCodeText() const;

    QByteArray toXml() const;
    static MdfeDocument fromXml(const QByteArray& xml);

    // tpEmis of the company's MDF-e emission setting ("NORMAL", "CONTINGÊNCIA");
    // the NF-e's contingencies (SVC, DPEC, FSDA) do not exist for the MDF-e and are
    // refused naming the setting.
    static int emissionTypeFromSetting(const QString& setting);
    // RSA-SHA1 of the key's digits by the certificate's key, in base64.
    static QString qrSignatureOf(const QString& key, const SigningCertificate& certificate);
};

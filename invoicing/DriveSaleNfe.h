#pragma once
// The NF-e of a sales invoice as the fiscal layer's model, built from plain values
// read from the invoice tree (header, company, customer, carrier, instalments,
// items) by a pure function: the identification, recipient and payment mappings,
// the item groups with their freight, insurance and other-expense shares, the
// totals (built so that the published total rules hold) and the additional
// information texts. The elements the shop never chooses are fixed in
// `DriveSaleNfeDefaults`. Throws nothing itself; the writer later refuses what the
// layout does not take, naming the field.

#include "platform/base/Money.h"
#include "platform/fiscal/NfeCodes.h"
#include "platform/fiscal/NfeDocument.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What this system always puts in the elements the shop does not choose, for the
// schemas of platform/fiscal/schemas (layout 4.00):
// - indPres 9 (operation not at the counter: invoices are keyed in the office)
//   with indIntermed 0 (no intermediary), tpImp 1 (portrait DANFE);
// - tpEmis 1 for the normal mode, 6 for the national contingency ("SVCAN");
// - the IPI group's cEnq 999 (no framing), the ISSQN's indISS 1 and
//   indIncentivo 2 (no incentive), dCompet the issue date;
// - the card group of tPag 03/04/17 with tpIntegra 2 (not integrated);
// - the FCP totals 0 (the shop computes no FCP but the interstate share's).
namespace DriveSaleNfeDefaults {
inline const QString kPresence = QStringLiteral("9");
inline const QString kIntermediary = QStringLiteral("0");
inline const QString kPrintFormat = QStringLiteral("1");
inline const QString kEmissionNormal = QStringLiteral("1");
inline const QString kEmissionSvcan = QStringLiteral("6");
inline const QString kIpiFraming = QStringLiteral("999");
inline const QString kCardIntegration = QStringLiteral("2");
// Brasília time, for a company whose state has no offset of its own set.
constexpr int kUtcOffsetSeconds = -3 * 3600;
} // namespace DriveSaleNfeDefaults

struct DriveSaleNfeCompany {
    QString doc, ie, name, fantasy, im, cnae, phone, cep;
    QString address, number, completion, neighbor;
    QString cityIbge, cityName, uf;
    QString countryCode = QStringLiteral("1058");
    QString countryName = QStringLiteral("BRASIL");
    QString regime;            // COP_REGEST: "SI" Simples, "LR" Simples over the revenue limit
    Money creditRate;          // COP_PERCICMSCRED
    QString environment;       // COP_WEBENVIRON: "P" production
    QString emissionMode;      // COP_MODEEMISSION: "SVCAN" contingency
    QString accountantDoc;     // the accountant's CNPJ/CPF for autXML
    int utcOffsetSeconds = DriveSaleNfeDefaults::kUtcOffsetSeconds;
};

struct DriveSaleNfeCustomer {
    QString doc, name;
    int type = 0;              // PEO_TYPE: 1 company
    QString ie, ruralIe, consCont;
    QString cep, address, number, completion, neighbor;
    QString cityIbge, cityName, uf;
    QString countryCode, countryName;
    QString phone, mobile;
};

struct DriveSaleNfeCarrier {
    QString name, doc, ie, address, cityName, uf;
    QString plate, plateUf;
};

struct DriveSaleNfeInstalment {
    int parcel = 0;
    QDate due;
    Money value;
};

struct DriveSaleNfeItem {
    QString cfop, code, description, ncm, cest, barcode, unit;
    Money quantity, unitValue, discount, itemTotal; // itemTotal: VALUETOTITEM
    QString discountType;      // PRD_TYPEDISCOUNT: "P" percentage
    bool service = false;
    QString cst;               // IDS_CST: origin digit and two-digit CST ("000", "110")
    int csosn = 0;
    Money icmsBase, icmsRate, icms;
    Money stBase, stRate, st, stDebit, mva;
    Money ipiRate, ipi, valueTot;   // valueTot: IDS_VALUETOT
    Money pisRate, pis, cofinsRate, cofins;
    int cstPis = 0, cstCofins = 0;
    QString pisIncidence;      // PRP_INCIDE: "N" not due on services
    Money issBase, issRate, iss;
    Money approxTax;
    Money ipiReturnRate, ipiReturn;
    QString anpCode, anpDescription, anpUf;
    Money ufDestBase, fcpRate, ufDestRate, interRate, shareRate, fcp, icmsUfDest, icmsUfRemet;
};

struct DriveSaleNfeInput {
    qint64 number = 0;
    QString code;              // cNF, 8 digits
    int series = 1;
    int model = 55;
    QString operation;         // natOp
    int finality = 0;          // TPT_FINALITY: 3 and 18 are returns
    QDateTime issued;          // dhEmi, as local time of the company
    QDateTime exit;            // dhSaiEnt
    QString programVersion;
    bool prepaid = false;      // freight by the recipient
    QString contingencyReason; // xJust, in the contingency mode only
    QDateTime contingencySince;
    Money freight, insurance, otherExpenses;
    Money discount;            // DVS_VALUEDISCOUNT
    Money stBase, st;          // header's substitution totals
    Money issBase, iss;        // DVS_TOTALBCISS, DVS_TOTALISS
    QString notes;             // DVS_OBS
    QString deliveryText;      // the delivery address part of infCpl, empty without one
    QString paymentDescription;
    QList<DriveSaleNfeInstalment> instalments;
    QStringList returnKeys;    // referenced keys of a return
    QStringList counterKeys;   // keys of the linked counter sales
    QString volumes, species, mark;
    Money netWeight, grossWeight;
    bool validateBarcodes = false;
    DriveSaleNfeCompany company;
    DriveSaleNfeCustomer customer;
    std::optional<DriveSaleNfeCarrier> carrier;
    QList<DriveSaleNfeItem> items;
};

// What the build adds up besides the document: the texts the send appends to the
// invoice's notes.
struct DriveSaleNfeBuild {
    NfeDocument document;
    Money approxTax;
    QString noteText;          // FCP, DIFAL, Simples credit and returned-IPI parts
};

// "1.234,50": thousands point, two places, decimal comma.
QString BrazilianAmount(Money value);

DriveSaleNfeBuild BuildDriveSaleNfe(const DriveSaleNfeInput& input);

#pragma once
// The entry NF-e (model 55, tpNF 0) of a purchase invoice whose document the shop
// issues itself, as the fiscal layer's model, built by a pure function from plain
// values read from the invoice tree: the identification with its referenced
// documents (a fiscal-printer coupon as refECF, any other as refNFe), the company
// as issuer, the supplier as recipient, the items with their shares of freight,
// insurance and other expenses, the tax groups, the totals, billing and payment and
// the additional information.
//
// The rules the whole document keeps, as the sales invoice's:
// - CRT from the company's regime (`CrtOfRegime`): CSOSN groups only under CRT 1;
// - item discounts are the items' vDesc and the total's, and vNF is built from the
//   items, so that the published total rules hold; the billing's vOrig is vNF plus
//   those discounts, vDesc the discounts and vLiq vNF;
// - header amounts are shared to the cent, the last item taking the remainder;
// - an entry document's own situations: IPI 00 (taxed entry) with its base, rate and
//   value when the item carries IPI, else 03 (untaxed entry); PIS and COFINS 50
//   (acquisition with credit), 70 (without credit) for a product not liable, 99 for
//   one under other rules.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/fiscal/NfeDocument.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// What this system puts in the elements the shop does not choose.
namespace EntryNfeDefaults {
inline const QString kPresence = QStringLiteral("9");
inline const QString kIntermediary = QStringLiteral("0");
inline const QString kEmissionNormal = QStringLiteral("1");
inline const QString kEmissionSvcan = QStringLiteral("6");
inline const QString kIpiFraming = QStringLiteral("999");
inline const QString kCardIntegration = QStringLiteral("2");
constexpr int kUtcOffsetSeconds = -3 * 3600;
} // namespace EntryNfeDefaults

struct EntryNfeCompany {
    QString doc, ie, name, fantasy, im, cnae, phone, cep;
    QString address, number, completion, neighbor;
    QString cityIbge, cityName, uf;
    QString regime;            // COP_REGEST
    QString environment;       // COP_WEBENVIRON: "P" production
    QString emissionMode;      // "SVCAN" contingency
    int utcOffsetSeconds = EntryNfeDefaults::kUtcOffsetSeconds;
};

struct EntryNfeSupplier {
    int id = 0;                // SUP_ID, the exporter's and maker's code of an import
    QString doc, name;
    int type = 0;              // SUP_TYPE: 1 legal entity
    QString ie, ruralIe;
    QString cep, address, number, neighbor;
    QString cityIbge, cityName, uf;
    QString countryCode, countryName;
    QString phone;
};

// A referenced document of a return: `model` 0 is a fiscal-printer coupon (`ecf` the
// printer's number, `key` the coupon's COO), any other an NF-e (`key` its access key).
struct EntryNfeReference {
    int model = 55;
    QString ecf, key;
};

// The import declaration of a supplier abroad.
struct EntryNfeImport {
    QString number;            // DVB_PROTDI
    QString place, placeUf;    // DVB_DIDESEMB, DVB_DIDESEMBUF
    int intermediation = 0;    // DVB_DITPTRANSP: list position
    int transportWay = 0;      // DVB_DIVIATRANSP: list position
};

struct EntryNfeItem {
    QString cfop, code, description, ncm, cest, barcode, unit;
    Money quantity, unitValue, discount;
    QString cst;               // IDB_CST: "000" ... "090"
    int csosn = 0;
    Money icmsBase, icmsRate, icms;
    Money mva, stRate, stBase, st;
    Money ipiRate, ipi;
    Money pisRate, pis, cofinsRate, cofins;
    QString incidence;         // PRP_INCIDE
    Money ufDestBase, fcp, icmsUfDest, icmsUfRemet;
    Money fcpRate, ufDestRate, interRate;
    Money approxTax;           // IDB_VALTRI
};

struct EntryNfeInput {
    qint64 number = 0;
    QString code;              // cNF, 8 digits
    int series = 1;
    int model = 55;
    QString operation;         // natOp
    int finality = 0;          // TPT_FINALITY
    QDateTime issued, entered; // dhEmi, dhSaiEnt (local time of the company)
    QString programVersion;
    QString contingencyReason;
    Money freight, insurance, otherExpenses;
    QDate firstDue;            // DVB_ONEVENCTO
    QString paymentDescription;
    QString notes;             // DVB_OBS
    QString deliveryText;      // "Dados de Entrega: ...", empty without one
    bool validateBarcodes = false;
    QList<EntryNfeReference> references;
    EntryNfeImport import;
    EntryNfeCompany company;
    EntryNfeSupplier supplier;
    QList<EntryNfeItem> items;
};

struct EntryNfeBuild {
    NfeDocument document;
    Money approxTax;           // the items' approximate taxes, stored, not sent
    QString noteText;          // what the invoice's notes receive (a return's documents)
};

EntryNfeBuild BuildEntryNfe(const EntryNfeInput& input);

// What must hold before the document is built, as the user's message naming the
// field: the items' bar codes when they are validated, the supplier's CNPJ/CPF, IBGE
// city code and name, a return's referenced documents, a supplier abroad's import
// declaration and the justification of the contingency mode.
Outcome CheckEntryNfeInput(const EntryNfeInput& input);

#pragma once
// The sale data a SAT unit is sent, layouts 0.07 and 0.08: only the application's
// tags (what the point of sale fills; the unit adds numbers, dates, its computed
// values and the signature). Amounts are Money, quantities four decimals. Value
// types; CfeSaleXml writes them.

#include "platform/base/Money.h"

#include <QList>
#include <QString>

struct CfeIde {
    QString softwareHouseCnpj; // CNPJ
    QString signature;         // signAC
    int cashNumber = 0;        // numeroCaixa
};

struct CfeEmit {
    QString cnpj;
    QString stateRegistration;     // IE
    QString municipalRegistration; // IM, optional
    QString issqnRegime;           // cRegTribISSQN code, optional ("1" .. "6")
    QString issqnApportionment = QStringLiteral("N"); // indRatISSQN: S or N
};

struct CfeDest {
    QString document; // CPF (11 digits) or CNPJ (14); empty: no buyer
    QString name;     // xNome, optional
};

struct CfeEntrega {
    QString street, number, complement, district, city, state;
    bool isEmpty() const { return street.isEmpty() && city.isEmpty(); }
};

// The ICMS group by its code: CST 00/20/90 ICMS00 (with a rate), 40/41/50/60
// ICMS40, CSOSN 102/300/400/500 ICMSSN102, 900 ICMSSN900 (with a rate).
struct CfeIcms {
    int origin = 0;
    QString cst;   // when the regime is normal
    QString csosn; // when it is the Simples Nacional
    Money rate;    // pICMS
};

// PIS and COFINS: CST 01/02/05 with base and rate (Aliq), 04/06/07/08/09 none (NT),
// 49 Simples Nacional (SN), 99 with base and rate (Outr).
struct CfePisCofins {
    QString cst;
    Money base;
    Money rate; // a fraction: 0.0165 for 1.65 %
};

struct CfeItem {
    QString code;        // cProd
    QString ean;         // cEAN, optional
    QString description; // xProd
    QString ncm;
    QString cfop;
    QString unit;        // uCom
    Money quantity;      // qCom
    Money unitPrice;     // vUnCom
    QString rounding = QStringLiteral("A"); // indRegra: A rounds, T truncates
    Money discount;      // vDesc, optional
    Money other;         // vOutro, optional
    Money approximateTax; // vItem12741, optional (negative: left out)
    bool hasApproximateTax = false;
    CfeIcms icms;
    CfePisCofins pis;
    CfePisCofins cofins;
};

struct CfePayment {
    QString means; // cMP: 01 cash, 02 cheque, 03 credit, 04 debit, ..., 99 other
    Money value;
    QString cardAdministrator; // cAdmC, layout 0.08 only
};

struct CfeSale {
    QString layoutVersion = QStringLiteral("0.07");
    CfeIde ide;
    CfeEmit emitente; // the emit group (emit is a Qt keyword)
    CfeDest dest;
    CfeEntrega entrega;
    QList<CfeItem> items;
    Money subtotalDiscount;  // DescAcrEntr vDescSubtot
    Money subtotalSurcharge; // DescAcrEntr vAcresSubtot
    Money approximateTaxTotal; // vCFeLei12741
    bool hasApproximateTaxTotal = false;
    QList<CfePayment> payments;
    QString additionalInfo; // infAdic infCpl
};

// The cancellation of the last sale: the key of the CF-e cancelled and the
// application's tags of the cancellation.
struct CfeCancellation {
    QString layoutVersion = QStringLiteral("0.07");
    QString cancelledKey; // "CFe" + 44 digits
    CfeIde ide;
    QString buyerDocument;
};

#pragma once
// What a purchase takes from a supplier's NF-e (model 55, layouts 4.00, 3.10 and
// the older ones with dEmi): the document, its issuer and recipient, the totals,
// the first volume and the first duplicate, the additional information and, per
// item, the supplier's code, the bar code, the fiscal codes and the values the
// purchase invoice starts from. NfeXmlReader::readSupplier fills it from the infNFe
// the signature covers; the bytes read stay with it, to be stored as they came.
// Amounts and quantities are Money (unit values rounded half to even to four
// places). Value type.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

struct SupplierNfe {
    // The layout allows at most this many items, and a supplier's file is refused
    // above this many bytes (990 full items with their taxes take about 3 MB).
    static constexpr int MaxItems = 990;
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;
    // Deeper than the layout's deepest element (nfeProc/NFe/infNFe/det/prod/DI/adi/...).
    static constexpr int MaxDepth = 12;

    struct Party {
        QString document; // CNPJ or CPF, digits as in the XML
        QString name, fantasy, stateRegistration, municipalRegistration, cnae;
        QString street, number, district, cityCode, city, state, postalCode, telephone;
    };

    struct Item {
        QString reference;    // prod/cProd without any blank
        QString ean;          // prod/cEAN as it is ("SEM GTIN" included)
        QString cfop, ncm;
        QString description;  // prod/xProd in upper case
        // "090" when the ICMS group carries a CSOSN; "0" + the CST for the CSTs
        // 00 to 90; empty for any other.
        QString cst;
        Money quantity;       // prod/qCom
        Money unitValue;      // prod/vUnCom
        Money discount;       // prod/vDesc, the item's whole discount
        // prod/vProd; when that is zero, quantity x (unit value - discount).
        Money total;
        Money ipi;            // imposto/IPI/IPITrib/vIPI (0 when not taxed)
        Money st;             // imposto/ICMS/.../vICMSST
        Money icmsBase;       // imposto/ICMS/.../vBC
        Money stBase;         // imposto/ICMS/.../vBCST
        Money otherExpenses;  // prod/vOutro
        QString taxUnit;      // prod/uTrib
        Money taxQuantity;    // prod/qTrib
    };

    struct Totals {
        Money vBC, vICMS, vBCST, vST, vFCPST, vProd, vFrete, vSeg, vOutro, vIPI, vII, vPIS, vCOFINS, vDesc, vNF;
    };

    struct Volume {
        QString species;
        std::optional<Money> netWeight, grossWeight;
    };

    struct Duplicate {
        QString number;
        QDate due;
        Money value;
    };

    QByteArray xml;          // the bytes as read
    QString accessKey;       // the infNFe Id without its "NFe"
    int model = 0;
    int series = 0;
    qint64 number = 0;
    QDate issued;            // ide/dhEmi, or ide/dEmi
    QString protocol;        // protNFe/infProt/nProt (empty for a bare NFe)
    QString protocolReason;  // protNFe/infProt/xMotivo
    Party issuer;
    Party recipient;
    Totals totals;
    QString freightMode;     // transp/modFrete
    std::optional<Volume> volume;       // the first transp/vol
    std::optional<Money> netBilled;     // cobr/fat/vLiq
    std::optional<Duplicate> duplicate; // the first cobr/dup
    QString additionalInfo;  // infAdic/infCpl
    QList<Item> items;
};

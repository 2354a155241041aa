#pragma once
// The NF-e / NFC-e of layout 4.00 (models 55 and 65) as plain data, group by group
// with the layout's names: ide, emit, dest, autXML, det (prod with the fuel group,
// and the item's tax groups), total, transp, cobr, pag, infAdic, exporta,
// infRespTec; read back also infNFeSupl and the authority's protocol of an nfeProc.
// Codes are the layout's texts, amounts exact Money, unit values ExactDecimal.
// Empty texts and unset optionals are left out of the XML. Value type.

#include "platform/base/Money.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/ExactDecimal.h"
#include "platform/fiscal/NfeTaxGroup.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct NfeDocument {
    struct Address {
        QString xLgr, nro, xCpl, xBairro, cMun, xMun, UF, CEP, cPais, xPais, fone;
    };

    // A fiscal-printer coupon a document refers to (refECF).
    struct CouponReference {
        QString mod = QStringLiteral("2D");
        QString nECF, nCOO;
    };

    struct Reference {
        QString refNFe;  // access key of a referenced NF-e
        QString refCTe;
        std::optional<CouponReference> refECF;
    };

    struct Ide {
        int cUF = 0;
        QString cNF;            // 8 digits
        QString natOp;
        int mod = 55;
        int serie = 1;
        qint64 nNF = 0;
        QDateTime dhEmi;        // written with its offset from UTC
        QDateTime dhSaiEnt;
        QString tpNF = QStringLiteral("1");
        QString idDest = QStringLiteral("1");
        QString cMunFG;
        QString tpImp = QStringLiteral("1");
        QString tpEmis = QStringLiteral("1");
        int cDV = 0;            // set from the access key when written
        QString tpAmb = QStringLiteral("2");
        QString finNFe = QStringLiteral("1");
        QString indFinal = QStringLiteral("0");
        QString indPres = QStringLiteral("0");
        QString indIntermed;
        QString procEmi = QStringLiteral("0");
        QString verProc;
        QDateTime dhCont;
        QString xJust;
        QList<Reference> NFref;
    };

    struct Emit {
        QString CNPJ, CPF, xNome, xFant;
        Address enderEmit;
        QString IE, IEST, IM, CNAE;
        QString CRT = QStringLiteral("3");
    };

    struct Dest {
        QString CNPJ, CPF, idEstrangeiro, xNome;
        std::optional<Address> enderDest;
        QString indIEDest = QStringLiteral("9");
        QString IE, ISUF, IM, email;
    };

    struct Fuel {
        QString cProdANP, descANP;
        std::optional<Money> pGLP, pGNn, pGNi, vPart;
        QString CODIF;
        std::optional<Money> qTemp;
        QString UFCons;
    };

    // One addition of an import declaration (adi).
    struct ImportAddition {
        QString nAdicao, nSeqAdic, cFabricante;
        std::optional<Money> vDescDI;
        QString nDraw;
    };

    // The import declaration of an imported item (DI).
    struct ImportDeclaration {
        QString nDI;
        QDate dDI;
        QString xLocDesemb, UFDesemb;
        QDate dDesemb;
        QString tpViaTransp;
        std::optional<Money> vAFRMM;
        QString tpIntermedio, CNPJ, UFTerceiro, cExportador;
        QList<ImportAddition> adi;
    };

    struct Product {
        QString cProd;
        QString cEAN = QStringLiteral("SEM GTIN");
        QString xProd, NCM, CEST, indEscala, CNPJFab, cBenef, EXTIPI, CFOP, uCom;
        Money qCom;             // up to four places
        ExactDecimal vUnCom;    // up to ten places
        Money vProd;
        QString cEANTrib = QStringLiteral("SEM GTIN");
        QString uTrib;
        Money qTrib;
        ExactDecimal vUnTrib;
        std::optional<Money> vFrete, vSeg, vDesc, vOutro;
        QString indTot = QStringLiteral("1");
        QList<ImportDeclaration> DI;
        QString xPed, nItemPed;
        std::optional<Fuel> comb;
    };

    struct Taxes {
        std::optional<Money> vTotTrib;
        NfeTaxGroup ICMS;       // ICMS00 ... ICMSSN900
        NfeTaxGroup IPI;        // IPITrib or IPINT, with the IPI group's own fields (cEnq, ...)
        NfeTaxGroup II;
        NfeTaxGroup ISSQN;      // service items, instead of ICMS
        NfeTaxGroup PIS, PISST, COFINS, COFINSST;
        NfeTaxGroup ICMSUFDest;
    };

    struct Item {
        int nItem = 0;          // 0: its position in det, from 1
        Product prod;
        Taxes imposto;
        std::optional<Money> pDevol, vIPIDevol; // impostoDevol
        QString infAdProd;
    };

    struct IcmsTotals {
        Money vBC, vICMS, vICMSDeson;
        std::optional<Money> vFCPUFDest, vICMSUFDest, vICMSUFRemet;
        Money vFCP, vBCST, vST, vFCPST, vFCPSTRet, vProd, vFrete, vSeg, vDesc, vII, vIPI, vIPIDevol, vPIS, vCOFINS,
            vOutro, vNF;
        std::optional<Money> vTotTrib;
    };

    struct IssqnTotals {
        std::optional<Money> vServ, vBC, vISS, vPIS, vCOFINS;
        QDate dCompet;
        std::optional<Money> vDeducao, vOutro, vDescIncond, vDescCond, vISSRet;
        QString cRegTrib;
    };

    struct Totals {
        IcmsTotals ICMSTot;
        std::optional<IssqnTotals> ISSQNtot;
    };

    struct Carrier {
        QString CNPJ, CPF, xNome, IE, xEnder, xMun, UF;
    };

    struct Vehicle {
        QString placa, UF, RNTC;
    };

    struct Volume {
        QString qVol, esp, marca, nVol;
        std::optional<Money> pesoL, pesoB; // three places
    };

    struct Transport {
        QString modFrete = QStringLiteral("9");
        std::optional<Carrier> transporta;
        std::optional<Vehicle> veicTransp;
        QList<Volume> vol;
    };

    struct Invoice {
        QString nFat;
        std::optional<Money> vOrig, vDesc, vLiq;
    };

    struct Instalment {
        QString nDup;
        QDate dVenc;
        Money vDup;
    };

    struct Billing {
        std::optional<Invoice> fat;
        QList<Instalment> dup;
    };

    struct Card {
        QString tpIntegra = QStringLiteral("2");
        QString CNPJ, tBand, cAut;
    };

    struct PaymentDetail {
        QString indPag, tPag, xPag;
        Money vPag;
        std::optional<Card> card;
    };

    struct Payment {
        QList<PaymentDetail> detPag;
        std::optional<Money> vTroco;
    };

    struct AdditionalInfo {
        QString infAdFisco, infCpl;
    };

    struct Export {
        QString UFSaidaPais, xLocExporta, xLocDespacho;
    };

    struct TechResponsible {
        QString CNPJ, xContato, email, fone;
    };

    struct Supplement {
        QString qrCode, urlChave;
    };

    // The authority's answer kept with an authorised document (protNFe/infProt).
    struct Protocol {
        QString tpAmb, verAplic, chNFe;
        QDateTime dhRecbto;
        QString nProt, digVal, cStat, xMotivo;
        bool isEmpty() const { return cStat.isEmpty() && nProt.isEmpty(); }
    };

    Ide ide;
    Emit emitente;              // the emit group ("emit" is a keyword of Qt)
    std::optional<Dest> dest;
    QStringList autXML;         // CNPJ (14 digits) or CPF (11)
    QList<Item> det;
    Totals total;
    Transport transp;
    Billing cobr;
    Payment pag;
    AdditionalInfo infAdic;
    std::optional<Export> exporta;
    std::optional<TechResponsible> infRespTec;

    // Read back only.
    QString id;                 // infNFe Id as found
    Supplement infNFeSupl;
    Protocol protocol;

    // The access key of ide and emit; throws FiscalError (AccessKeyInvalid).
    AccessKey accessKey() const;
};

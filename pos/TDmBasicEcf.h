#pragma once
// The point-of-sale data module: the terminal's settings row, the operator, the
// sale being keyed with its items, payments, buyer document, card transactions and
// fiscal XML as nested details (one apply writes the whole sale in one
// transaction), the lists the counter screens read (payment methods, cancellable
// items, rates, takings, cash-day rows, orders to import, readings, voided numbers,
// certificates, the in-memory term payments) and the fiscal-device components. The
// counter makes one at start-up and keeps it to the end; the back office holds its
// own (Variant::BackOffice) for its counter-sale browser and retransmission, whose
// queries differ as noted below. No window code: what the user must see comes back
// to the caller.
//
//     TDmBasicEcf ecf(SqlConection());
//     if (!ecf.LoadTerminal(GetVolumeSerial()).ok()) ...   // "Terminal não Cadastrado !"
//     ecf.OpenSale(posId, ecf.TerminalId(), ecf.CompanyId());
//
// The terminal row's secrets (SAT activation code, consumer security code, the
// certificate's and the proxy's passwords) stay protected in cdsSettings; the
// loader opens them once into Secrets(), which only the device and document
// layers read. QtCore only; UI thread only; dataset calls throw DataSetError,
// statements DbError.

#include "pos/FiscalDevices.h"

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

// The terminal's secrets in the clear, for the layers that send them.
struct TerminalSecrets {
    QString satActivationCode;   // PST_SATATIVATION
    QString consumerSecurityCode; // PST_KEYCERTIFY (CSC)
    QString certificatePassword; // CET_PASSWORD
    QString proxyPassword;       // PST_REDPPASSOWRD
    bool allOpened = true;       // false: a protected value did not open (another key)
};

class TDmBasicEcf final : public QObject
{
    Q_OBJECT

public:
    enum class Variant { Counter, BackOffice };

    explicit TDmBasicEcf(DbConnection& connection, Variant variant = Variant::Counter, QObject* parent = nullptr);
    ~TDmBasicEcf() override;

    DbConnection& Connection() const { return m_connection; }
    Variant variant() const { return m_variant; }

    // The terminal and the operator.
    SqlQuery* sqqSettings;
    SqlProvider* dspSettings;
    ClientDataSet* cdsSettings;
    SqlQuery* sqqUserxPointSale;
    SqlProvider* dspUserxPointSale;
    ClientDataSet* cdsUserxPointSale;
    SqlQuery* sqqRecordEcf;
    SqlProvider* dspRecordEcf;
    ClientDataSet* cdsRecordEcf;

    // The sale and its nested rows.
    SqlQuery* sqqPointSale;
    SqlProvider* dspPointSale;
    ClientDataSet* cdsPointSale;
    ClientDataSet* cdsItemPosSale;
    ClientDataSet* cdsValueTotal;
    ClientDataSet* cdsPaymentxPointSale;
    ClientDataSet* cdsPointSaleDoc;
    ClientDataSet* cdsItemValueTot;
    ClientDataSet* cdsPointCard;
    ClientDataSet* cdsPointSaleXml;

    // Lists.
    SqlQuery* sqqPayment;
    SqlProvider* dspPayment;
    ClientDataSet* cdsPayment;
    SqlQuery* sqqPaymentxEcf;
    SqlProvider* dspPaymentxEcf;
    ClientDataSet* cdsPaymentxEcf;
    SqlQuery* sqqItemSaleCancel;
    SqlProvider* dspItemSaleCancel;
    ClientDataSet* cdsItemSaleCancel;
    SqlQuery* sqqAliquota;
    SqlProvider* dspAliquota;
    ClientDataSet* cdsAliquota;
    SqlQuery* sqqClosingCash;
    SqlProvider* dspClosingCash;
    ClientDataSet* cdsClosingCash;
    SqlQuery* sqqSangriaReforco;
    SqlProvider* dspSangriaReforco;
    ClientDataSet* cdsSangriaReforco;
    SqlQuery* sqqImportSale;
    SqlProvider* dspImportSale;
    ClientDataSet* cdsImportSale;
    ClientDataSet* cdsImpSalexPayOrd;
    ClientDataSet* cdsImpSalePayAcc;
    SqlQuery* sqqConsultImport;
    SqlProvider* dspConsultImport;
    ClientDataSet* cdsConsultImport;
    ClientDataSet* cdsConsultPayment;
    SqlQuery* sqqImportOrder;
    SqlProvider* dspImportOrder;
    ClientDataSet* cdsImportOrder;
    ClientDataSet* cdsImportItemOrder;
    SqlQuery* sqqPaymentOrder;
    SqlProvider* dspPaymentOrder;
    ClientDataSet* cdsPaymentOrder;
    SqlQuery* sqqImportPeople;
    SqlProvider* dspImportPeople;
    ClientDataSet* cdsImportPeople;
    SqlQuery* sqqPeople;
    SqlProvider* dspPeople;
    ClientDataSet* cdsPeople;
    SqlQuery* sqqReadZ;
    SqlProvider* dspReadZ;
    ClientDataSet* cdsReadZ;
    ClientDataSet* cdsReadZAlqta;
    SqlQuery* sqqPointSaleXmlEmail;
    SqlProvider* dspPointSaleXmlEmail;
    ClientDataSet* cdsPointSaleXmlEmail;
    SqlQuery* sqqCertifyEletronic;
    SqlProvider* dspCertifyEletronic;
    ClientDataSet* cdsCertifyEletronic;
    // The price query's statement is the search's own (ProductSearch.h).
    SqlQuery* sqqSearchProduct;
    SqlProvider* dspSearchProduct;
    ClientDataSet* cdsSearchProduct;
    SqlQuery* sqqPointInutilized;
    SqlProvider* dspPointInutilized;
    ClientDataSet* cdsPointInutilized;
    // In memory: the sale's term payments (PrepareTermPayments makes it once).
    ClientDataSet* cdsPaymentPrazo;
    // The sales list's statement (its dataset lives in the list window).
    SqlQuery* sqqSaleEcf;
    // The back office's copy only: one LANCEBOX row by LCB_ID; null in the counter's.
    SqlQuery* sqqLanceBox = nullptr;
    SqlProvider* dspLanceBox = nullptr;
    ClientDataSet* cdsLanceBox = nullptr;

    // The fiscal-device components (SAT unit, fiscal printer, receipt printer).
    FiscalDevices Devices;

    // Opens cdsSettings for the machine key and the secrets of its row. NotFound,
    // "Terminal não Cadastrado !", when no row matches (or its company, city or
    // active default customer is missing).
    Outcome LoadTerminal(const QString& keyHardDisk);
    bool HasTerminal() const;
    // The current settings row as name -> value (what the device builders read).
    QVariantMap TerminalRow() const;
    QString Setting(const char* column) const;
    int TerminalId() const;     // PST_ID
    int CompanyId() const;      // COP_ID
    int TerminalNumber() const; // PST_TERMINAL
    QChar TerminalKind() const; // PST_TYPEEQUIPAMENT: 'E', 'S', 'N'
    const TerminalSecrets& Secrets() const { return m_secrets; }

    // Opens cdsUserxPointSale on the active user of that id; false when there is none.
    bool OpenOperator(int userId);

    // The sale tree of (POS_ID, PST_ID, COP_ID); a placeholder key opens it empty.
    void OpenSale(int posId, int terminalId, int companyId);
    // Applies the sale and all its nested rows in one transaction (all or nothing).
    // The first refusal ends it: Failed with the database's reason.
    Outcome ApplySale();
    bool SaleHasItems() const;

    // Makes cdsPaymentPrazo the first time, empties it afterwards.
    void PrepareTermPayments();

private:
    ClientDataSet* chain(const char* name, const QString& sql, SqlQuery*& query, SqlProvider*& provider);
    ClientDataSet* nested(const char* name, const QString& sql, ClientDataSet* master, bool bySale = true);
    void declareSaleFields();
    void calcItem(ClientDataSet& items);

    DbConnection& m_connection;
    Variant m_variant;
    TerminalSecrets m_secrets;
    QString m_lastReconcile;
};

// The running program's module (the counter's); null before and after it.
extern TDmBasicEcf* DmBasicEcf;

// The settings query of the terminal row (cdsSettings' statement), for benchmarks
// and tests that measure or check it beside the module.
QString TerminalSettingsSql();

#pragma once
// The connection data module: the shop connection and the update server's (the
// process-wide ones of core/sql), the active companies with their accountant and
// point-of-sale terminals as nested details, the closing rows of a cash day, and the
// settings of the fiscal components (e-mail, NF-e, MDF-e, fiscal printer) that every
// fiscal call asks this module to set for one company first. Created first at
// start-up (DmConexao), alive until the program ends. QtCore only; UI thread only.
// Set-up failures are logged and answered false; secrets are unprotected into the
// settings in memory and never logged.

#include "core/base/Outcome.h"
#include "core/conexao/EcfSettings.h"
#include "core/conexao/MailSettings.h"
#include "core/conexao/MdfeSettings.h"
#include "core/conexao/NfeSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QObject>

class TDmConexao final : public QObject
{
    Q_OBJECT

public:
    explicit TDmConexao(QObject* parent = nullptr);
    ~TDmConexao() override;

    DbConnection& SqlConection;
    DbConnection& SqlVersion;

    SqlQuery* sqqCompany;
    SqlProvider* dspCompany;
    ClientDataSet* cdsCompany;
    ClientDataSet* cdsContador;
    ClientDataSet* cdsCompayPointSale;
    SqlQuery* sqqCasch;
    SqlProvider* dspCasch;
    ClientDataSet* cdsCash;

    MailSettings AcbrSend;
    NfeSettings AcbrNfe;
    MdfeSettings AcbrMdfe;
    EcfSettings AcbrEcf;

    // Reads the ini file into Config(); opens no connection.
    void DataModuleCreate();

    bool ConnectDataBase(const QString& database);
    bool ConnectVersionDataBase(const QString& database);

    // Reopens cdsCompany filtered to that company (the filter stays on) and sets
    // AcbrSend from its mail columns. True; throws DataSetError when the company
    // rows cannot be read.
    bool LoadCompanyMail(int companyId);
    // 1 no address, 2 no host, 3 no password, 4 no user, 0 complete (current row).
    int CheckMailSettings() const;
    // The cash day of `date` is closed: it has closing rows (types other than 'O',
    // 'C', 'D') and no title received on it is left unclosed (CashDayClosed.h).
    bool CashHasMovement(const QDate& date);
    // Sets `nfe` up for the company; an empty UF takes the company's.
    bool LoadNfeConfig(const QString& companyId, NfeSettings& nfe, const QString& uf);
    bool LoadMdfeConfig(const QString& companyId, const QString& uf);
    // For "MFe", every MF-e setting of the company row is present (else refused,
    // naming the first missing one, its column the field); Done for any other kind.
    Outcome CheckMfeSettings(const QString& kind) const;

private:
    QString text(const char* field) const;
};

// The one connection module of the running program; null before and after it.
extern TDmConexao* DmConexao;

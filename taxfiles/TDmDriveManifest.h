#pragma once
// The transport manifest data module: one DRIVEMANIFEST row with what its screen
// and its MDF-e read of the company, its document model, the customer, the vehicle
// and their cities, and as nested details of that row the carried sales invoices
// (with their keys and values and the unloading city), the drivers, the stored XML
// documents and the states crossed on the route, all written by one apply of
// cdsDriveManifest. The carried invoices keep five aggregates (total value, count,
// weight, quantity, products' value). The company's secrets (proxy user and
// password, certificate data) are never read here: the connection module holds them
// for the fiscal call. Deleted manifests ('I') never open.
//
// QtCore only; UI thread only; owned by the window or service that made it on its
// connection. Dataset calls throw DataSetError, statements DbError.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QObject>
#include <QString>

class TDmDriveManifest final : public QObject
{
    Q_OBJECT
public:
    // The module's statements run on `connection`, which must outlive it.
    explicit TDmDriveManifest(DbConnection& connection, QObject* parent = nullptr);
    ~TDmDriveManifest() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqDriveManifest;
    SqlProvider* dspDriveManifest;
    ClientDataSet* cdsDriveManifest;
    ClientDataSet* cdsItemDriveManifest;
    ClientDataSet* cdsItemConductor;
    ClientDataSet* cdsDriveManXml;
    ClientDataSet* cdsItemPerc;

    // Reopens the manifest (key, company); a deleted one, or one of another company,
    // opens empty.
    void OpenManifest(int manifestId, int companyId);
    // An empty tree, its fields from the statements, to append a new manifest to.
    void OpenNew();
    bool HasManifest() const;
    int ManifestId() const;
    int CompanyId() const;
    // The stored XML of a status ('P', 'N', 'C', 'E', or 'W' for a signed attempt
    // still waiting for the authority's word); empty when there is none.
    QByteArray StoredXml(char status) const;

    // Applies the tree; false with the database's words (LastApplyError).
    bool Apply();
    const QString& LastApplyError() const { return m_applyError; }

private:
    ClientDataSet* detail(const char* name, const QString& sql);

    DbConnection& m_connection;
    QString m_applyError;
};

// The display of a manifest's status letter.
QString DriveManifestStatusText(const QString& status);

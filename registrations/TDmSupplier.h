#pragma once
// The supplier data module: one SUPPLIER row with its bank accounts and contacts as
// nested details, the chain that the supplier registration edits and that the
// purchasing subsystem writes new suppliers through; never the stock-adjustment
// supplier 999999 nor an inactive supplier (key 0 opens it empty). Its provider sends
// nothing for a modified row whose written fields did not change. The supplier
// service (OpenSupplier, the document look-ups, AddSupplier) is what callers without
// a window use; every document travels as a bound value.
//
//     TDmSupplier& s = DmSupplier();
//     int id = s.FindActiveByDocument(cnpj);
//     if (id == 0) {
//         const SupplierInsert added = s.AddSupplier({{"SUP_NAME", name}, {"SUP_DOC", cnpj}, {"CIT_ID", city}});
//         if (!added.ok()) return Outcome::Failure(added.error);
//         id = added.id;
//     }
//
// Created on the session's shop connection at start-up (DmSupplier() makes it on
// first use otherwise) and kept until the program ends; the connection must outlive
// it. UI thread only. Opening and applying the chain throw DataSetError; the service
// calls answer instead.

#include <QObject>
#include <QString>
#include <QVariantMap>

class ClientDataSet;
class DbConnection;
class SqlProvider;
class SqlQuery;

// What AddSupplier answers: the new key, or 0 with the reason.
struct SupplierInsert {
    int id = 0;
    QString error;
    bool ok() const { return id != 0; }
};

class TDmSupplier final : public QObject
{
    Q_OBJECT

public:
    explicit TDmSupplier(DbConnection& connection, QObject* parent = nullptr);
    ~TDmSupplier() override;

    DbConnection& connection() const { return m_connection; }

    SqlQuery* sqqSupplier;
    SqlQuery* sqqAccountSupplier;
    SqlQuery* sqqContactSup;
    SqlProvider* dspSupplier;
    // The supplier (parameter SUP_ID) and its nested accounts and contacts.
    ClientDataSet* cdsSupplier;
    ClientDataSet* cdsAccount;
    ClientDataSet* cdsContactSup;

    // cdsSupplier reopened for that key; false when no such loadable supplier.
    bool OpenSupplier(int supplierId);
    // Active suppliers whose SUP_DOC is `document` as given; 0 for an empty text (or
    // when the look-up failed, which the day log tells).
    int CountActiveByDocument(const QString& document);
    // The key of an active supplier with that document; 0 when none.
    int FindActiveByDocument(const QString& document);
    // Writes a new supplier with `values` (column -> value) through the supplier
    // registration (its checks, the server date, a key from "SUP_ID"), with what
    // every supplier carries: SUP_OPTSIMPLES 'N' and SUP_TYPE (1 for a 14-digit
    // document, else 0) unless given; a state registration that does not fit the
    // state is kept. The new row stays loaded in cdsSupplier. An unknown column or a
    // refused row answers 0 with the reason; nothing is written then.
    SupplierInsert AddSupplier(const QVariantMap& values);

private:
    SqlQuery* query(const char* name, const QString& sql);
    ClientDataSet* detail(SqlQuery* source, const char* name);

    DbConnection& m_connection;
};

// The program's supplier data module on the session's shop connection.
TDmSupplier& DmSupplier();

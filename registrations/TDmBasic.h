#pragma once
// The registrations' shared data module: the catalogue of parameterised queries, one
// per simple registration, to which the registration forms (and their modules) bind
// a provider and a client dataset of their own; the customer chain with its nested
// details; the Z-reduction chain; the cash row of a customer credit; and the conduit
// query of the back office's counter-sale list. Every registration query selects one
// row by a parameter named after its key column; the key 0 yields an empty result.
//
// Created once on the session's shop connection at start-up (DmBasic() makes it on
// first use otherwise) and kept until the program ends; the connection must outlive it. UI
// thread only. Opening and applying the chains throw DataSetError.

#include <QHash>
#include <QObject>
#include <QStringList>

#include <initializer_list>
#include <memory>

class ClientDataSet;
class DbConnection;
class DbStatement;
class SqlProvider;
class SqlQuery;
struct RegistrationDeclaration;
struct RegistrationSearch;

class TDmBasic final : public QObject
{
    Q_OBJECT

public:
    explicit TDmBasic(DbConnection& connection, QObject* parent = nullptr);
    ~TDmBasic() override;

    DbConnection& connection() const { return m_connection; }

    // Registration queries (parameter: the key column).
    SqlQuery* sqqCity;
    SqlQuery* sqqBank;
    SqlQuery* sqqAgencyBank;
    SqlQuery* sqqSessionProduct;
    SqlQuery* sqqGroupProduct;
    SqlQuery* sqqSubGroup;
    SqlQuery* sqqGenero;
    SqlQuery* sqqTransport;
    SqlQuery* sqqVehicle;
    SqlQuery* sqqConductor;
    SqlQuery* sqqUsers;
    SqlQuery* sqqSalesMan;
    SqlQuery* sqqGroupCostCenter;
    SqlQuery* sqqSubGroupCostCenter;
    SqlQuery* sqqOperationCostCenter;
    SqlQuery* sqqAliquot;
    SqlQuery* sqqCFOP;
    SqlQuery* sqqModeloNF;
    SqlQuery* sqqCertifyEletronic;
    SqlQuery* sqqNCM;

    // The back office's counter-sale list: its form's provider replaces the text.
    SqlQuery* sqqSaleEcf;

    // Z reduction of one day and terminal (SYS_DATE, PST_ID) with its rates.
    SqlQuery* sqqReadAdZ;
    SqlQuery* sqqReadZAlqta;
    SqlProvider* dspReadAdZ;
    ClientDataSet* cdsReadAdZ;
    ClientDataSet* cdsReadAdZAlqta;

    // One active customer (PEO_ID) with its nested access list, commercial
    // references, delivery addresses, credit statement and credit rows; the details
    // read through the customer's provider with the text of their query.
    SqlQuery* sqqPeople;
    SqlProvider* dspPeople;
    ClientDataSet* cdsPeople;
    SqlQuery* sqqAcesso;
    ClientDataSet* cdsAcesso;
    SqlQuery* sqqPeopleReference;
    ClientDataSet* cdsPeopleReference;
    SqlQuery* sqqPeopleDelivery;
    ClientDataSet* cdsDeliveryPeople;
    SqlQuery* sqqPeopleCredit;
    ClientDataSet* cdsPeopleCredit;
    SqlQuery* sqqAddCreditPeople;
    ClientDataSet* cdsAddCreditPeople;

    // The cash row written with a manual customer credit (ODX_ID).
    SqlQuery* sqqClosingClash;
    SqlProvider* dspClosingClash;
    ClientDataSet* cdsClosingClash;

    // Fields besides the key that a query compares when it finds the row to update
    // or delete, so a row another user changed meanwhile is not overwritten.
    QStringList WhereFields(const SqlQuery* query) const;
    // Binds a form's provider and client dataset to a catalogue query, with the
    // query's comparison fields flagged on the dataset.
    void BindDataSet(SqlQuery* query, SqlProvider* provider, ClientDataSet* dataSet) const;

    // The one provider of a catalogue query that every registration on it shares, so
    // that the table's metadata is read and each statement prepared once per program
    // ("dsp" + the query's name without "sqq"). Owned by the module.
    SqlProvider* Provider(SqlQuery* query);
    // A statement of the registrations' own (look-ups) prepared once on the module's
    // connection, prepared again after a reconnection. Throws DbError.
    DbStatement& Prepared(const QString& sql);
    // A declaration's source: the catalogue query, its comparison fields and this
    // module's shared provider and statements.
    void Declare(RegistrationDeclaration& declaration, SqlQuery* query);
    // A new declaration of a registration on `query`, declared as above, with its
    // name, key, key sequence and search.
    RegistrationDeclaration Registration(SqlQuery* query, const QString& name, const QString& keyField,
                                         const QString& sequence, const RegistrationSearch& search);

private:
    SqlQuery* query(const char* name, const QString& sql);
    ClientDataSet* chain(SqlQuery* query, SqlProvider*& provider, const char* providerName, const char* name);
    ClientDataSet* detail(SqlQuery* query, const char* name, ClientDataSet* master, std::initializer_list<const char*> links);
    void buildPeople();
    void buildReadZ();

    DbConnection& m_connection;
    QHash<const SqlQuery*, QStringList> m_whereFields;
    QHash<const SqlQuery*, SqlProvider*> m_providers;
    QHash<QString, std::shared_ptr<DbStatement>> m_statements;
};

// The program's registration data module on the session's shop connection.
TDmBasic& DmBasic();

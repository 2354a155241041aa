/*
 * Seeds a small in-memory database before each test and offers shortcuts to open datasets on it.
 * SetUp fills `fake` with tables and registers the statement texts that read them; openProducts
 * and linkItems then point datasets at those texts, and column reads a field back for comparison.
 * GoogleTest builds a new fixture object per test, so writes made by one test don't reach the
 * next. Tests address rows by position and by literal key, so changing the seeded rows or their
 * order changes expected values elsewhere.
 */
#pragma once
// Shared fixture of the engine tests: a product table and an order with items, held
// by a FakeProvider, and client datasets over them.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/tests/FakeProvider.h"

#include <QDate>

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

// The parse result is dereferenced unchecked, so the text must be a valid amount such as "10.50".
inline QVariant M(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

inline QVariant D(int y, int m, int d)
{
    return QDate(y, m, d);
}

// These texts are lookup keys: the fake compares them whole and never parses the SQL. The WHERE
// clause takes effect only through the row filter registered beside the text in SetUp.
inline const QString kProducts = QStringLiteral("SELECT * FROM PRODUCT");
inline const QString kOrders = QStringLiteral("SELECT * FROM ORDERS WHERE ODS_ID = :ODS_ID");
inline const QString kAllOrders = QStringLiteral("SELECT * FROM ORDERS");
inline const QString kItems = QStringLiteral("SELECT * FROM ITEMS WHERE ODS_ID = :ODS_ID");

class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeProvider::Table products;
        // Rows are positional, so their values must follow this field order.
        products.fields = {KeyFd("PRD_ID"),
                           Fd("PRD_DESCRIPTION", FieldType::String, ProviderFlag::InUpdate, 50),
                           Fd("PRD_STATUS", FieldType::FixedChar, ProviderFlag::InUpdate, 1),
                           Fd("PRD_PRICE", FieldType::Money),
                           Fd("COP_ID", FieldType::Integer),
                           Fd("SYS_DATE", FieldType::Date),
                           Fd("PRD_QTY", FieldType::Float)};
        products.rows = {
            {1, QStringLiteral("Arroz"), QStringLiteral("A"), M("10.50"), 1, D(2024, 2, 1), 2.5},
            {2, QStringLiteral("açúcar"), QStringLiteral("A"), M("4.25"), 1, D(2024, 2, 15), QVariant()},
            {3, QStringLiteral("Feijão"), QStringLiteral("I"), QVariant(), 2, D(2024, 3, 1), 1.0},
            {4, QStringLiteral("Óleo"), QStringLiteral("A"), M("7.00"), 2, QVariant(), 3.0},
            {5, QStringLiteral("Batata"), QStringLiteral("A"), M("3.10"), 1, D(2024, 2, 28), 0.5},
        };
        fake.tables.insert(QStringLiteral("PRODUCT"), products);
        fake.addQuery(kProducts, QStringLiteral("PRODUCT"));

        FakeProvider::Table orders;
        orders.fields = {KeyFd("ODS_ID"), Fd("ODS_CUSTOMER", FieldType::String, ProviderFlag::InUpdate, 60),
                         Fd("ODS_TOTAL", FieldType::Money)};
        orders.rows = {{10, QStringLiteral("Ana"), M("30")}, {11, QStringLiteral("Bia"), M("5")}};
        fake.tables.insert(QStringLiteral("ORDERS"), orders);
        // The same table answers two texts, one narrowed to a single order and one returning all
        // of them.
        fake.addQuery(kOrders, QStringLiteral("ORDERS"), FakeProvider::byParam(QStringLiteral("ODS_ID")));
        fake.addQuery(kAllOrders, QStringLiteral("ORDERS"));

        FakeProvider::Table items;
        items.fields = {KeyFd("IOS_ID"), KeyFd("ODS_ID"), Fd("PRD_ID", FieldType::Integer),
                        Fd("IOS_QTY", FieldType::Float), Fd("IOS_PRICE", FieldType::Money)};
        // IOS_ID 1 occurs under orders 10 and 11; the key is the pair (IOS_ID, ODS_ID), so these
        // rows don't clash.
        items.rows = {{1, 10, 1, 2.0, M("10.50")}, {2, 10, 5, 3.0, M("3.10")}, {1, 11, 2, 1.0, M("4.25")}};
        fake.tables.insert(QStringLiteral("ITEMS"), items);
        fake.addQuery(kItems, QStringLiteral("ITEMS"), FakeProvider::byParam(QStringLiteral("ODS_ID")));
    }

    // Products opened through the fake provider.
    void openProducts(ClientDataSet& ds)
    {
        ds.SetProvider(&fake);
        ds.SetCommandText(kProducts);
        ds.Open();
    }

    // Orders (one or all) with their items nested.
    void linkItems(ClientDataSet& master, ClientDataSet& detail, const QString& masterSql)
    {
        master.SetProvider(&fake);
        master.SetCommandText(masterSql);
        detail.SetCommandText(kItems);
        // Only the master is given a provider here; the detail gets its rows through this link.
        detail.SetMasterLink(&master, {{QStringLiteral("ODS_ID"), QStringLiteral("ODS_ID")}});
    }

    // Walks the whole dataset and leaves the cursor at Eof, so a caller that needs a certain
    // record must position again afterwards.
    QStringList column(ClientDataSet& ds, const QString& field)
    {
        QStringList out;
        ds.First();
        while (!ds.Eof()) {
            out << ds.FieldByName(field)->asString();
            ds.Next();
        }
        return out;
    }

    FakeProvider fake;
};

#pragma once
// The Sintegra records of a period's invoices: the informant (10, 11) from the company
// row, the purchase and sales documents (50, 51, 53, 54 with their products 75), the
// transport documents (70) and the stock (74), added to a SintegraFile that lays them
// out. Every value reaches the statements as a bound parameter.
//
//   SintegraInvoiceRecords records(connection, file, run);
//   if (!records.LoadCompany()) ...;            // no company row: nothing to write
//   records.FillRecord10(); records.FillRecord11();
//   if (records.ProcessBuy(run.company, run.start, 0, run.end)) records.AddRecord50Buy(); ...
//
// A record that cannot be built goes to the day log with its document's number and is
// left out; the run goes on with the next row.
//
// Records 50, 51 and 53 carry a document's values once: the document's freight,
// insurance, expenses and FCP of substitution count on its first CFOP row only, 51 and
// 53 are one per document and CFOP summed from its items, and sales 51 are written for
// models 01 and 55 only, as purchases. Record 74 is the company's stock at the
// inventory's end date, dated that day.

#include "platform/db/DbResult.h"
#include "platform/taxfiles/SintegraLayout.h"

#include <QDate>
#include <QSet>
#include <QString>

class DbConnection;

struct SintegraRun {
    int company = 0;
    QDate start, end;
    int agreement = 3;           // 1, 2 or 3: the layout's structure code
    int nature = 3;              // 1, 2 or 3: the operations informed
    QString finality = QStringLiteral("1");
    QString responsible;
    QDate inventoryStart, inventoryEnd;
    int number = 0;              // above 0: that document number only (items and transport too)
    bool complement = false;     // record 11 carries the company's address complement
};

class SintegraInvoiceRecords
{
public:
    SintegraInvoiceRecords(DbConnection& connection, sintegra::SintegraFile& file, const SintegraRun& run);

    // The company row with its city; false when the company has none.
    bool LoadCompany();
    const DbResult& company() const { return m_company; }

    void FillRecord10();
    void FillRecord11();

    // The period's purchase / sales items, read once for 50 to 54 (summed per
    // document, CFOP and rate for 50, 51 and 53); a number above 0 keeps that
    // document only. False, logged, when the rows cannot be read.
    bool ProcessBuy(int company, const QDate& start, int number, const QDate& end);
    bool ProcessSale(int company, const QDate& start, int number, const QDate& end);

    // Each adds the records of the rows read by ProcessBuy / ProcessSale; false when
    // some record was left out (the day log names it).
    bool AddRecord50Buy();
    bool AddRecord50Sale();
    bool AddRecord51Buy();
    bool AddRecord51Sale();
    bool AddRecord53Buy();
    bool AddRecord53Sale();
    // Items with their products (75) and the documents' freight, expenses and
    // insurance as items 991, 999 and 992.
    bool AddRecord54Buy();
    bool AddRecord54Sale();
    bool AddRecord70();
    bool AddRecord74();

    // The fiscal printers' days. 60M: one per active Z reduction of the period, its
    // first COO following the terminal's previous reduction, with its 60A per rate and
    // for cancellations, discounts, substitution and exempt sales. Keeps the last Z
    // date, which bounds the day items below.
    bool AddRecord60M();
    const QDate& lastZDate() const { return m_lastZ; }
    // Gives the period's coupons without a serial the serial of their day's reduction;
    // false when that cannot be done (nothing is then to be written).
    bool UpdateCounterSerials();
    // 60D: one per day, serial, product and tax situation, with the product's 75.
    bool AddRecord60D();
    // 60I: one per coupon item.
    bool AddRecord60I();
    // 60R: the month's summary per product and tax situation of the coupon items.
    bool AddRecord60R();

private:
    struct Totals;
    // The items of one document, CFOP and rate (and, for sales, substitution rate) summed.
    struct RateGroup {
        int row = 0; // its first item row, for the document's own columns
        bool firstOfDocument = false;
        bool hasCfop = false; // the CFOP code, absent when the item has none
        QString cfop;
        Money rate, stDebit;
        Money total, icmsBase, icms, ipi, stRetained, stBase;
    };
    // The company, period and number the items were read for.
    struct Selection {
        int company = 0;
        QDate start, end;
        int number = 0;
    };
    DbResult readItems(bool purchase, const Selection& selection) const;
    static QList<RateGroup> rateGroups(const DbResult& items, bool purchase);
    QList<Totals> perDocumentAndCfop(const QList<RateGroup>& groups, const DbResult& rows, bool purchase) const;
    // The records 54 (and their 75) of the purchase or sales items.
    bool addItems(bool purchase);
    bool add(sintegra::SintegraRecord&& record, const QString& failure);
    // A record 75: the file keeps the first of each code, so later ones are not made.
    bool addProduct(sintegra::SintegraRecord&& record, const QString& code, const QString& failure);
    void extraItems(const DbResult& items, int row, bool purchase, const QString& cfop, bool& ok);
    // The coupon items of the period up to the last Z date (SP_RECORD60), read once
    // for 60D, 60I and 60R.
    const DbResult& dayItems();

    DbConnection& m_connection;
    sintegra::SintegraFile& m_file;
    SintegraRun m_run;
    DbResult m_company;
    DbResult m_buy;  // the items, a document's one after the other
    DbResult m_sale;
    QList<RateGroup> m_buyGroups, m_saleGroups;
    Selection m_buyRead, m_saleRead;
    QDate m_lastZ;
    QSet<QString> m_products; // the codes of the records 75 added
    DbResult m_dayItems;
    bool m_dayItemsRead = false;
};

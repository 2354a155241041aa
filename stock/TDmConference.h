#pragma once
// The stock count without a window. Opening a count writes a count batch
// (LOTCONFERENCE, 'A') with one CONFERENCEXSTOCK row per product that has stock and
// a count order of the reserved supplier 999999 (through TDmOrderBuy) for the count's
// company, in one transaction; clerks scan products and add counted quantities; the
// count is closed ('C'). From the counts of a period (the history) the inventory is
// updated: each product's earlier stock rows are voided and its counted quantity is
// written as a credit of the count order, all in one transaction. "Retirar
// Inventário" voids the stock rows of marked items of the open count.
//
//     TDmConference dm(db);
//     dm.OpenConference(QStringLiteral("1"), user);      // Refused while one is open
//     dm.Scan(QStringLiteral("7891000100103"), true);     // +1, or the product added
//     dm.CloseConference(true);
//
// Only one count is open in the database at a time: opening reserves LOTCONFERENCE
// for protected writing, so two workstations that open at once are served one after
// the other and the second finds the first's count open. Every typed value is
// checked and bound. QtCore; UI thread; the connection outlives the module.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DbConnection;
class TDmOrderBuy;

// A product a new count lists.
struct CountProduct {
    int productId = 0;
    Money stock;          // ESTOQUE: its active stock over every company, two decimals
    QString description;  // DESCRICAO, with " - " + its supplier reference when shown
    QString barcode;
    QDate lastMove;       // ULTIMAMOV
};

// A count batch.
struct CountBatch {
    int id = 0;
    int companyId = 0;
    int orderId = 0;
    QDate date;
    QString name;
    QString status;
};

// A product of a count.
struct CountItem {
    int id = 0;           // CFS_ID
    int productId = 0;
    QString description;
    QString barcode;
    Money counted;        // CFS_QTDE
    Money stock;          // CFS_ESTOCK
    QDate lastMove;       // SYS_DATE
    QString status;       // CFS_STATUS
};

// One history row: a product's counted quantity on one count date.
struct CountHistoryRow {
    Money quantity;       // QTDE
    QString description;
    QString barcode;
    int productId = 0;
    QDate date;           // the count's date
    int orderId = 0;      // the highest count order of that date
};

// What a scan found.
struct CountScan {
    int itemId = 0;
    QString description;
    bool added = false;   // the product was not in the count and was added
};

class TDmConference final : public QObject
{
    Q_OBJECT
public:
    // The largest counted quantity a row holds (DECIMAL(10,2)).
    static constexpr qint64 kMaxCountedUnits = 999999999999; // 99,999,999.99 in four decimals

    explicit TDmConference(DbConnection& connection, QObject* parent = nullptr);
    ~TDmConference() override;

    DbConnection& Connection() const { return m_db; }

    // The products a count of `companyId` lists: stock-controlled, not inactive, of an
    // active section, group and subgroup, with active stock above 0.
    QList<CountProduct> QueryStockProducts(int companyId);

    // The open count with the highest key, loaded; nothing when none is open.
    std::optional<CountBatch> LoadOpenConference();
    const std::optional<CountBatch>& Conference() const { return m_batch; }
    QList<CountItem> Items() const;

    // "Abrir Conferência": the company typed (an existing company), no other count
    // open, then the batch, its items and its count order in one transaction. Done
    // with "Conferência de Estoque aberta com Sucesso!" and the batch loaded.
    OutcomeWith<CountBatch> OpenConference(const QString& companyText, int userId, const QString& login);
    // "Fechar Conferência": asks first (`confirmed` false); Done "Conferência fechada
    // com sucesso!", nothing loaded afterwards.
    Outcome CloseConference(bool confirmed);

    // Enter in the product code while a count is open: the product by bar code or key,
    // an active one. A product already in the count is found (the caller adds 1 or
    // lets the user type the quantity); another is added with the quantity typed (1
    // when empty or 0) and no stock of its own.
    OutcomeWith<CountScan> Scan(const QString& typed, bool ean, const QString& quantityText = {});
    // Adds the quantity typed to an item of the open count.
    Outcome AddQuantity(int itemId, const QString& quantityText);

    // The counted products of the company's counts between the two dates (both
    // needed), optionally of one product key.
    OutcomeWith<QList<CountHistoryRow>> History(int companyId, const QDate& from, const QDate& to,
                                                const QString& productText = {});
    // Brings the counter sales' stock up to date before the history is read.
    Outcome CatchUpPointSaleStock();

    // "Atualizar Inventário" of the marked history rows of `companyId`'s counts: refused
    // while a count is open; per row the product's active stock rows dated up to
    // `endDate` are voided and a credit of its quantity is written with an item of the
    // row's count order, all in one transaction (a failure leaves every product as it
    // was). A row whose count order is not found is skipped, its rows untouched, and
    // named in the outcome's message. The supervisor's consent is the caller's.
    Outcome UpdateInventory(int companyId, const QList<CountHistoryRow>& marked, const QDate& endDate);
    // "Retirar Inventário": for the marked items of the open count, their products'
    // active stock rows dated up to the count's date are voided, in one transaction,
    // and the day log says which. The supervisor's consent is the caller's.
    Outcome RemoveFromInventory(const QList<int>& itemIds);

    // Makes the count order of a new count (the reserved rows 999999) inside the
    // caller's joined transaction; its key, 0 when the apply failed.
    int CreateConferenceOrder(int companyId, int userId, const QString& login, const QDate& date);

private:
    bool openExists();

    DbConnection& m_db;
    std::unique_ptr<TDmOrderBuy> m_order;
    std::optional<CountBatch> m_batch;
};

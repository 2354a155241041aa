#pragma once
// The pre-sale counter screen without its window: a new pre-sale with the shop's
// defaults (F3), the header's key fields, items keyed by bar code, internal code,
// scale label or serial scale, their posting with the stock check, the totals and
// the grid's rows, loading a saved pre-sale, deleting an item (F7) and dropping the
// pre-sale being keyed (F5). It works on the sales-order module's order tree; the
// form shows what it holds (captions, status texts, totals, rows) and sends the
// focus where an answer names. Refusals are warning boxes with the system's texts;
// dates and times come from the server. Owns the screen's scale; borrows both data
// modules, which must outlive it. QtCore only; UI thread only. Dataset and statement
// failures inside a step are caught and logged as each step says.

#include "platform/base/Money.h"
#include "platform/devices/scale/SerialScale.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class DataField;
class TDmOrderBuy;
class TDmOrderSale;
struct ScaleWeighResult;

// The logged-on user the new rows name.
struct PreSaleUser {
    int id = 0;
    QString login;
};

// One row of the item grid: "Item", "Código", "Descrição", "Qtde", "Vlr Unit.",
// "Vlr Total".
struct PreSaleGridRow {
    int item = 0;
    QString code;
    QString description;
    QString quantity;
    QString unitPrice;
    QString total;
};

// The four total boxes ("Descto", "Produto", "Qtde Total", "Total").
struct PreSaleTotals {
    Money discount;
    Money products;
    Money quantity;
    Money total;
};

// The outcome of a step: done, or where the focus goes after a refusal. `focus`
// names a control of the screen ("dbeIdSalesMan", "dbeCodigoProduto", ...).
struct PreSaleStep {
    bool ok = true;
    QString focus;
    static PreSaleStep refused(const QString& control = QString()) { return {false, control}; }
};

// What keying a code led to.
struct PreSaleItemStep {
    bool found = false;
    // A weighed product waits for the scale: run the reads on Scale() and hand the
    // result to WeighingDone().
    bool needsWeighing = false;
    bool posted = false;
    QString focus;
};

enum class PreSaleKey { Company, TypeOperation, Customer, Salesman, Voucher };

class PreSaleCounter final
{
public:
    PreSaleCounter(TDmOrderSale& sale, TDmOrderBuy& buy, const PreSaleUser& user);
    ~PreSaleCounter();
    PreSaleCounter(const PreSaleCounter&) = delete;
    PreSaleCounter& operator=(const PreSaleCounter&) = delete;

    TDmOrderSale& Sale() const { return m_sale; }
    TDmOrderBuy& Buy() const { return m_buy; }
    const PreSaleUser& User() const { return m_user; }

    // --- the screen's state ---
    bool Keying() const;          // a pre-sale is being keyed (header in insert or edit)
    bool ItemEntryEnabled = false;
    bool ItemPanelEnabled = false; // a placeholder item waits for a code
    bool QuantityEnabled = false;  // F4, or the parameter UPDATEPRICE
    bool PriceEditable = false;    // the unit price may be typed
    bool CodeByEan = true;         // rbEAN checked; false: rbCodigo
    bool IsWeighedItem = false;
    bool HasOfferItems = false;
    Money SaleDiscount;
    Money ScaleWeight;
    int PreSaleCompanyId = 0;      // company of the pre-sale picked in the search
    QString IsReprint;             // "S" suppresses the cash drawer
    // The voucher made with Ctrl+T while this pre-sale was keyed (0: none); only it
    // is voided when the keying is abandoned.
    int VoucherMadeHere = 0;
    QString Caption;
    QString Status[3];
    QString CommandText;           // pnComand: the loaded pre-sale's number, date and time
    bool PrintVisible = false;     // "Reimprimir" shown: a saved pre-sale is loaded

    // --- the pre-sale ---
    // F3: a new pre-sale with the default company, operation, customer and salesman,
    // or, while one is keyed, item entry opened again.
    PreSaleStep NewPreSale();
    // F4.
    void EnableQuantity();
    // Enter in a key field of the header, whose value the record already holds.
    PreSaleStep KeyEntered(PreSaleKey kind);
    // The lookups behind the key fields; true when found.
    bool LoadKeyField(PreSaleKey kind);
    // Enter in the pre-sale number: loads it for PreSaleCompanyId (or the parameter
    // COMPANY); false, focus on the number, when there is none.
    bool LoadPreSale(int number);
    // The pre-sale just saved, as LoadPreSale shows it: the module holds what was
    // stored (the save read back what the database gave), so nothing is read again.
    void ShowSavedPreSale();
    // F5: asks, voids a voucher made during this keying and drops everything.
    PreSaleStep CancelPreSale();
    // Called by the posting and the deletion once the pre-sale is stored or gone.
    void EndKeying();

    // --- items ---
    void InsertItem();
    // Leaving the code field with `text`.
    PreSaleItemStep EnterCode(const QString& text);
    // The scale reads came back (also F9 in the quantity): the weight becomes the
    // quantity; `continueEntry` goes on with the item as the code's entry does.
    PreSaleItemStep WeighingDone(const ScaleWeighResult& result, bool continueEntry = true);
    // Leaving the unit price with a product shown: posts the placeholder item.
    bool PriceLeft();
    // Posts the current item; `repost` is the command closing's pass (no new
    // placeholder afterwards).
    PreSaleStep PostItem(bool repost = false);
    // F7 on the grid row holding item `itemId`.
    PreSaleStep DeleteItem(int itemId);
    // The scale of the pre-sale's company's terminal row, activated; false when the
    // row names no scale or it cannot be opened (logged).
    bool ActivateScale(int companyId);
    SerialScale& Scale() { return m_scale; }

    // --- what the screen shows ---
    // The totals, computed again (also kept in Totals).
    PreSaleTotals Totalize();
    PreSaleTotals Totals;
    // The grid row of the item posted last (its place among the visible rows), so
    // a scan adds one row instead of rebuilding the grid; -1 when none.
    int PostedRow = -1;
    PreSaleGridRow GridRow(int row);
    // The grid's rows, the number panel and the status texts of a loaded pre-sale
    // (a leftover placeholder item is removed first).
    QList<PreSaleGridRow> GridRows();
    // Empties what the screen shows of a pre-sale (number panel, status texts).
    void ClearScreen();
    // The label layout of the pre-sale's company (CBL_PREFIXBAL).
    QString LabelLayout();
    // The system parameter for the pre-sale's company, read once per opening of the
    // screen.
    QString Parameter(const QString& code);

private:
    struct Defaults;
    PreSaleStep startPreSale();
    bool fillFromCache(PreSaleKey kind);
    void remember(PreSaleKey kind);
    void forget(PreSaleKey kind);
    bool findProduct(const QString& text, std::optional<Money>& labelTotal);
    PreSaleItemStep continueEntry();
    int nextItemKey();
    // Draws the next block of item keys when none is left (quietly: a failure is met
    // again, and reported, when an item needs its key).
    void reserveItemKeys();
    void setLoadedStatus();
    void clearItemEntry();
    // An item field named by a string literal, looked up once: fields live as long as
    // their dataset, and a scan would otherwise spend much of its time finding them.
    DataField* itemField(const char* literal);

    TDmOrderSale& m_sale;
    TDmOrderBuy& m_buy;
    PreSaleUser m_user;
    std::unique_ptr<Defaults> m_defaults;
    SerialScale m_scale;
    // Item keys are drawn in blocks, the first when the pre-sale starts: a scan must
    // not wait on a key draw.
    int m_nextItemKey = 0;
    int m_lastItemKey = -1;
    // The stock of the product found last, read with it.
    int m_stockProduct = 0;
    Money m_stock;
    std::vector<int> m_gridFields; // field indexes of the grid's columns
    QHash<const char*, DataField*> m_itemFields;
};

// The placeholder keys of a header and an item not yet stored.
inline constexpr int kPreSalePlaceholder = 99999;

#pragma once
// The pre-sale counter screen without its window: a new pre-sale with the shop's
// defaults (F3), the header's key fields, items keyed by bar code, internal code,
// scale label or serial scale, their posting with the stock check, the totals and
// the grid's rows, loading a saved pre-sale, deleting an item (F7) and dropping the
// pre-sale being keyed (F5). It works on the sales-order module's order tree; the
// form shows what Screen() holds (caption, status texts, enabled parts), the totals
// and rows, and each step's Outcome: a refusal or a question with the field it
// concerns, a Done naming the field keying goes on with (a column of the header or
// the item, or one of the kPreSale...Field names). Dates and times come from the
// server. Owns the screen's scale; borrows both data modules, which must outlive it.
// QtCore only; UI thread only. Dataset and statement failures inside a step are
// caught and logged as each step says.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/devices/scale/SerialScale.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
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
// "Vlr Total". "Item" shows the row's place in the pre-sale; the key finds it.
struct PreSaleGridRow {
    int item = 0;   // IOS_ID of the item
    int number = 0; // "Item": 1 for the first item of the pre-sale, 2 for the next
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

// The fields an outcome names besides the columns of the header (COP_ID, PEO_ID,
// SLM_ID, ODB_ID) and of the item (IOS_QUANTIDY, IOS_VALUEUNIT): the product code
// being keyed, the item list and the number of the pre-sale to load.
inline const QString kPreSaleCodeField = QStringLiteral("code");
inline const QString kPreSaleItemsField = QStringLiteral("items");
inline const QString kPreSaleNumberField = QStringLiteral("number");

// What the screen shows and enables, as the last step left it.
struct PreSaleScreen {
    QString caption = QStringLiteral("Pre - Venda");
    std::array<QString, 3> status; // the status bar's panels
    QString commandText;           // pnComand: the loaded pre-sale's number, date and time
    bool printVisible = false;     // "Reimprimir" shown: a saved pre-sale is loaded
    bool itemPanelEnabled = false; // a placeholder item waits for a code
    bool quantityEnabled = false;  // F4, or the parameter UPDATEPRICE
    bool priceEditable = false;    // the unit price may be typed
    bool codeByEan = true;         // rbEAN checked; false: rbCodigo
    bool weighedItem = false;      // F9 in the quantity reads the scale
};

// What keying a code led to.
struct PreSaleEntry {
    bool found = false;
    // A weighed product waits for the scale: run the reads on Scale() and hand the
    // result to WeighingDone().
    bool needsWeighing = false;
    bool posted = false;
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
    const PreSaleScreen& Screen() const { return m_screen; }
    bool Keying() const;          // a pre-sale is being keyed (header in insert or edit)
    bool ItemEntryEnabled() const { return m_itemEntryEnabled; }
    bool HasOfferItems() const { return m_hasOfferItems; }
    // The sale's discount as the totals show it.
    Money SaleDiscount() const { return m_saleDiscount; }
    void SetSaleDiscount(Money discount) { m_saleDiscount = discount; }
    void SetOfferItems(bool any) { m_hasOfferItems = any; }
    Money ScaleWeight() const { return m_scaleWeight; }
    // Company of the pre-sale picked in the search, or of the one saved last.
    int PreSaleCompanyId() const { return m_preSaleCompanyId; }
    // "S" suppresses the cash drawer.
    QString IsReprint() const { return m_isReprint; }
    // A print is a reprint (drawer shut) or the first print after the save.
    void SetReprint(bool reprint) { m_isReprint = reprint ? QStringLiteral("S") : QStringLiteral("N"); }
    // The voucher made with Ctrl+T while this pre-sale was keyed (0: none); only it
    // is voided when the keying is abandoned.
    int VoucherMadeHere() const { return m_voucherMadeHere; }

    // --- what the clerk chose on the screen ---
    // rbEAN (true) or rbCodigo.
    void SetCodeByEan(bool byEan) { m_screen.codeByEan = byEan; }
    // The search picked a saved pre-sale of `companyId`: it loads for that company
    // and prints again without the drawer.
    void PickPreSale(int companyId);
    // Ctrl+T made voucher `exchangeId` worth `value` for the pre-sale being keyed.
    void VoucherMade(int exchangeId, Money value);
    // The save stored the pre-sale of `companyId`: later loads and prints are of it.
    void SavedFor(int companyId) { m_preSaleCompanyId = companyId; }
    // The item panel closes (the save and the payment take over).
    void CloseItemPanel() { m_screen.itemPanelEnabled = false; }
    // The first status panel; the printing's messages on the second.
    void SetStatus(int panel, const QString& text) { m_screen.status[size_t(panel)] = text; }
    // A stored pre-sale was deleted: nothing is loaded any more.
    void PreSaleGone();

    // --- the pre-sale ---
    // F3: a new pre-sale with the default company, operation, customer and salesman,
    // or, while one is keyed, item entry opened again. A default that cannot be
    // found does not stop the keying: the Done outcome then warns of it (its field
    // the first such key). The default customer's overdue titles ask
    // OverdueTitlesQuestion(); a no leaves no pre-sale open.
    Outcome NewPreSale(const Confirmations& answers = {});
    // F4.
    void EnableQuantity();
    // Enter in a key field of the header, whose value the record already holds. A
    // customer with overdue titles asks; a no answers Nothing on PEO_ID, and the
    // screen offers to drop the pre-sale (CancelPreSale).
    Outcome KeyEntered(PreSaleKey kind, const Confirmations& answers = {});
    // The lookups behind the key fields: Done when found, NotFound, or the customer's
    // question.
    Outcome LoadKeyField(PreSaleKey kind, const Confirmations& answers = {});
    // Enter in the pre-sale number: loads it for PreSaleCompanyId (or the parameter
    // COMPANY); false, focus on the number, when there is none.
    bool LoadPreSale(int number);
    // The pre-sale just saved, as LoadPreSale shows it: the module holds what was
    // stored (the save read back what the database gave), so nothing is read again.
    void ShowSavedPreSale();
    // F5: asks, voids a voucher made during this keying and drops everything.
    Outcome CancelPreSale(const Confirmations& answers = {});
    // Called by the posting and the deletion once the pre-sale is stored or gone.
    void EndKeying();

    // --- items ---
    void InsertItem();
    // Leaving the code field with `text`.
    OutcomeWith<PreSaleEntry> EnterCode(const QString& text);
    // The scale reads came back (also F9 in the quantity): the weight becomes the
    // quantity; `continueEntry` goes on with the item as the code's entry does. No
    // weight is a refusal on IOS_QUANTIDY that says why.
    OutcomeWith<PreSaleEntry> WeighingDone(const ScaleWeighResult& result, bool continueEntry = true);
    // Leaving the unit price with a product shown: posts the placeholder item (Done);
    // Nothing when there is none to post.
    Outcome PriceLeft();
    // Posts the current item; `repost` is the command closing's pass (no new
    // placeholder afterwards).
    Outcome PostItem(bool repost = false);
    // F7 on the grid row holding item `itemId`, after asking "Deseja Excluir o Item [...]".
    Outcome DeleteItem(int itemId, const Confirmations& answers = {});
    // The scale of the pre-sale's company's terminal row, activated; false when the
    // row names no scale or it cannot be opened (logged).
    bool ActivateScale(int companyId);
    SerialScale& Scale() { return m_scale; }

    // --- what the screen shows ---
    // The totals, computed again (also kept in Totals()).
    PreSaleTotals Totalize();
    const PreSaleTotals& Totals() const { return m_totals; }
    // The grid row of the item posted last (its place among the visible rows), so
    // a scan adds one row instead of rebuilding the grid; -1 when none.
    int PostedRow() const { return m_postedRow; }
    PreSaleGridRow GridRow(int row);
    // The grid's rows, the number panel and the status texts of a loaded pre-sale
    // (a leftover placeholder item is removed first).
    QList<PreSaleGridRow> GridRows();
    // Empties what the screen shows of a pre-sale (number panel, status texts).
    void ClearScreen();
    // The label layout of the pre-sale's company (CBL_PREFIXBAL).
    QString LabelLayout();
    // The system parameter for the pre-sale's company, read once per pre-sale (F3 on
    // an idle screen reads them again, so a parameter saved meanwhile counts).
    QString Parameter(const QString& code);

private:
    struct Defaults;
    Outcome startPreSale(const Confirmations& answers);
    bool fillFromCache(PreSaleKey kind);
    QVariant cacheKey(PreSaleKey kind) const;
    void remember(PreSaleKey kind);
    void forget(PreSaleKey kind);
    bool findProduct(const QString& text, std::optional<Money>& labelTotal);
    OutcomeWith<PreSaleEntry> continueEntry();
    int nextItemKey();
    // Draws the next block of item keys when none is left (quietly: a failure is met
    // again, and reported, when an item needs its key).
    void reserveItemKeys();
    void setLoadedStatus();
    void clearItemEntry();
    // What the pre-sale's other items already take of `productId`.
    Money keyedQuantity(int productId);
    // GridRow with the item's place given (0: counted).
    PreSaleGridRow gridRow(int row, int number);
    // The place of the item in visible row `row` among the pre-sale's items (1 first).
    int itemNumber(int row);
    // An item field named by a string literal, looked up once: fields live as long as
    // their dataset, and a scan would otherwise spend much of its time finding them.
    DataField* itemField(const char* literal);

    TDmOrderSale& m_sale;
    TDmOrderBuy& m_buy;
    PreSaleUser m_user;
    std::unique_ptr<Defaults> m_defaults;
    SerialScale m_scale;
    PreSaleScreen m_screen;
    PreSaleTotals m_totals;
    int m_postedRow = -1;
    bool m_itemEntryEnabled = false;
    bool m_hasOfferItems = false;
    Money m_saleDiscount;
    Money m_scaleWeight;
    int m_preSaleCompanyId = 0;
    QString m_isReprint;
    int m_voucherMadeHere = 0;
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

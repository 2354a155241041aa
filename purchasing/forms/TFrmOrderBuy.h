#pragma once
// "Pedido de Compra": the window on which purchase orders are keyed, loaded by their
// code, edited while open, saved and cancelled, on an order module of its own on the
// session's connection (it goes with the window). The header's code fields look
// their codes up on Enter (digits only, F9 searches), the item buttons open the item
// dialog (TFrmItemOrderBuy), a double click on an item while editing changes the
// product's sale price (TFrmPriceNfOrder, with the price-change right or the
// supervisor's password), "&Importar" builds an order from an order file
// (TFrmImportOrderBuy). What is enabled follows the order's dataset as it changes.
// Every handler runs behind the form guard. Opened by the main menu; frees itself
// when closed. UI thread only.

#include "core/forms/TFrmPadraoCad1.h"
#include "purchasing/OrderBuyEntry.h"

#include <QHash>

#include <memory>

class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DBMemo;
class DataSource;
class FieldPanel;
class QTabWidget;
class TDmOrderBuy;

class TFrmOrderBuy final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmOrderBuy(QWidget* parent = nullptr);
    ~TFrmOrderBuy() override;

    TDmOrderBuy& module() const { return *m_dm; }
    OrderBuyEntry& entry() { return m_entry; }

    DataSource* dsOrderBuy;
    DataSource* dsItemOrderBuy;

    DBEdit* dbeOdbNumber;
    DBEdit* dbeSupId;
    BitButton* btnSupplier;
    DBEdit* dbeSupName;
    DBEdit* dbeSupDoc;
    DBEdit* dbeSupCity;
    DBEdit* dbeSupRegistration;
    DBEdit* dbeSupState;
    DBEdit* dbePaymentId;
    BitButton* btnPayment;
    DBEdit* dbePaymentDesc;
    DBDateEdit* dtVenda;
    DBDateEdit* DtEntrega;
    DBEdit* dbeTypeOperationId;
    BitButton* btnTypeOperation;
    DBEdit* dbeTypeOperDesc;
    DBEdit* dbeIdCompany;
    BitButton* btnCompany;
    DBEdit* dbeCompanyName;
    DBEdit* dbeCompanyCity;
    DBEdit* dbeCompanyState;
    DBDateEdit* dtOneVcto;
    DBEdit* dbeOccId;
    BitButton* btnCostCenter;
    DBEdit* dbeOccDesc;

    QTabWidget* pgcDados;
    QWidget* tsItems;
    QWidget* tsObs;
    QFrame* pnButton;
    BitButton* btnInserirItem;
    BitButton* btnAlterar;
    BitButton* BitBtn4;
    DBGrid* dbgItemNfe;
    QFrame* pnCalculos;
    DBCurrencyEdit* dbeVlrTotalGeral;
    DBCurrencyEdit* dbeTotProducts;
    DBCurrencyEdit* dbeTotQuantity;
    DBCurrencyEdit* dbeTotDiscount;
    DBCurrencyEdit* dbeOtherExpenses;
    DBMemo* dbmObs;
    BitButton* btnImport;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormShow() override;
    void btnInserirItemClick();
    void btnAlterarClick();
    void BitBtn4Click();
    void dbgItemNfeDblClick();
    void btnImportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CodeFieldLayout {
        const char* name;
        const char* label; // UTF-8
        const char* field;
        OrderReference kind;
        BitButton** button;
        const char* buttonName;
    };
    DBEdit* codeField(FieldPanel& panel, const CodeFieldLayout& layout, int row, int column = 0);
    void buildHeader();
    void buildPages();
    void applyState();
    void loadOrder();
    bool codeEntered(QWidget* edit);
    void searchCode(QWidget* edit);
    bool showAnswer(const Outcome& outcome);
    QWidget* controlOf(const QString& field) const;
    void runItemDialog();

    std::unique_ptr<TDmOrderBuy> m_dm;
    OrderBuyEntry m_entry;
    QHash<QWidget*, OrderReference> m_codeEdits;
    bool m_applying = false;
};

#pragma once
// The pre-sale counter screen ("Pre - Venda"): the clerk keys a pre-sale item by
// item (bar code, code, scale label or the serial scale), takes payment, prints the
// receipt and hands it to the point of sale; the same screen reloads, reprints,
// resends, exports, cancels and deletes pre-sales, makes exchange vouchers and
// prints promotion coupons. PreSaleCounter holds the rules and the screen's state;
// this window shows what it holds and sends keys and buttons to it. Owns its
// sales-order and purchase-order modules and the counter, on the session's
// connection. A weighing runs on a worker (ScaleReadTask) with its progress and a
// cancel on the screen, which stays responsive. UI thread only; handlers run behind
// the form guard.

#include "core/forms/TFrmPadraoCad1.h"
#include "sales/presale/PreSaleCounter.h"

#include <memory>

class DBEdit;
class DBGrid;
class DataSource;
class PreSaleCounter;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTableWidget;
class ScaleReadTask;
class TDmOrderBuy;
class TDmOrderSale;

class TFrmPreSale : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmPreSale(QWidget* parent = nullptr);
    ~TFrmPreSale() override;

    // header
    DBEdit* dbeIdCompany;
    DBEdit* dbeCompanyName;
    DBEdit* DBEdit4;
    DBEdit* DBEdit3;
    DBEdit* dbePeop;
    DBEdit* dbePeopName;
    DBEdit* dbeIdSalesMan;
    DBEdit* dbeNameSales;
    DBEdit* dbeDvbId;
    BitButton* btnIdCompra;
    QLineEdit* dbcVlrTotal;
    // item panel
    QGroupBox* pnItem;
    QRadioButton* rbEAN;
    QRadioButton* rbCodigo;
    QLineEdit* dbeCodigoProduto;
    DBEdit* dbeDescription;
    QLineEdit* dbeQuantidy;
    QLineEdit* dbcValueUnit;
    QLineEdit* dbeTotItem;
    // the weighing in progress
    QFrame* pnScale;
    QProgressBar* pbScale;
    QLabel* lblScale;
    BitButton* btnCancelScale;
    // totals
    QLineEdit* edtTotalDescto;
    QLineEdit* edtTotlProduto;
    QLineEdit* edtQtdeTotal;
    QLineEdit* rcTroco;
    DBGrid* dgbPayment;
    QTableWidget* dbgProdutos;
    QPlainTextEdit* DBMemo1;
    QLineEdit* edtTotalVenda;
    QLabel* pnComand;
    BitButton* btnPrint;
    BitButton* btnPromotion;
    BitButton* btnFinalize;

    PreSaleCounter& counter() const { return *m_counter; }
    TDmOrderSale& sale() const { return *m_sale; }
    // The weighing running now, if any (tests wait for its finished()).
    ScaleReadTask* weighing() const { return m_weighing.get(); }

public slots:
    void btnInsertClick() override;  // F3
    void btnDeleteClick() override;  // F6
    void btnPostClick() override;    // F8
    void btnCancelClick() override;  // F5
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormCloseQuery(bool& canClose) override;
    void FormShow() override;

private:
    void codeEntered();
    void quantityEntered();
    void afterItemStep(const OutcomeWith<PreSaleEntry>& step);
    void keyEntered(PreSaleKey kind, QWidget* searched = nullptr);
    void startWeighing();
    void weighingFinished();
    void keyField(int kind);
    void loadTyped();
    void deleteItem();
    void exchange();
    void reprint();
    void exportPreSale();
    void promotion();
    void finalizeCommand();
    // What the counter holds, onto the screen.
    void refresh();
    void refreshItem();
    void appendPostedRow();
    void setGridRow(int row, const PreSaleGridRow& r);
    void fillGrid();
    void showTotals();
    void syncButtons();
    // The control of `field`, when it can take the focus.
    void focusField(const QString& field);
    // Shows a step of the counter: the screen refreshed, a Done's field (or
    // `otherwise`) focused, anything else shown with its field focused.
    void showStep(const Outcome& step, const QString& otherwise = QString());

    std::unique_ptr<TDmOrderSale> m_sale;
    std::unique_ptr<TDmOrderBuy> m_buy;
    std::unique_ptr<PreSaleCounter> m_counter;
    std::unique_ptr<ScaleReadTask> m_weighing;
    DataSource* m_order;
    DataSource* m_item;
    DataSource* m_payments;
};

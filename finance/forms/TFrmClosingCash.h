#pragma once
// The cash-day window ("Fechamento de Caixa"): the titles received on a date, by
// user and payment form, the received total, the day's supplies and withdrawals and
// the balance; the closing of the listed user's titles (or every user's), followed
// by the closing slip; the reprint of a closed day; supplies and withdrawals; the
// closing of earlier days left open; the reopening of a period under the
// supervisor's consent. The cash day's rules are the finance module's (CashDay.h);
// the window asks what must be asked and shows the outcomes. Opened from the menu
// item frmClosingCash; frees itself when closed; UI thread only.

#include "core/forms/TFrmPadrao.h"
#include "finance/CashDay.h"
#include "finance/forms/CodeLookups.h"
#include "platform/base/Money.h"

#include <functional>
#include <memory>

class DBDateEdit;
class DBGrid;
class DataSource;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class TDmCash;

class TFrmClosingCash final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmClosingCash(QWidget* parent = nullptr);
    ~TFrmClosingCash() override;

    DBDateEdit* dtClosing;
    QLineEdit* edtLogin;
    QLineEdit* edtUsuario;
    QLineEdit* edtIdPagamento;
    BitButton* btnPayment;
    QLineEdit* edtDescPagamento;
    QCheckBox* cbBoxOpen;
    QLineEdit* rxTotRecebido;
    QLineEdit* rcValueReforco;
    QLineEdit* rcValueSangria;
    QLineEdit* rcValueCaixa;
    DBGrid* DBGrid1;
    BitButton* btnSearch;
    BitButton* btnFechamento;
    BitButton* btnReforco;
    BitButton* btnSangria;
    QMenu* PopupMenu1;
    QAction* ReabrirCaixaPerodo1;

    TDmCash& DmCash() { return *m_dm; }
    Money Received() const { return m_received; }
    Money Balance() const { return m_received + m_supply + m_withdrawal; }

    // Prints the closing slip of the window's date; the window's default prints it
    // on the receipt printer, or as the report without a printer port.
    using SlipPrinter = std::function<void(TFrmClosingCash& form, const QDate& day)>;
    void SetSlipPrinter(SlipPrinter printer) { m_printSlip = std::move(printer); }

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    bool LoadCashDay();
    void btnFechamentoClick();
    void btnReforcoClick();
    void btnSangriaClick();
    void ReabrirCaixaPerodo1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    finance::CashDayFilter filter() const;
    void closeDay();
    void earlierDays();
    void movement(char kind);
    void refresh();
    void loadSupplyWithdrawal();
    void updateCashBalance();
    void userLeft();

    std::unique_ptr<TDmCash> m_dm;
    DataSource* m_source;
    CodeLookups m_lookups;
    SlipPrinter m_printSlip;
    Money m_received, m_supply, m_withdrawal;
};

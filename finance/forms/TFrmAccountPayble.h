#pragma once
// The payables window ("Contas a Pagar"): one company's payables of purchase
// invoices, orders and manual entries, to fall due, overdue or paid, with marks and
// their total; the full settlement of the marked open ones ("Baixa Integral"), the
// reversal of the marked paid ones under the supervisor's consent, the adjustment of
// one instalment ("Manutenção de Titulos") and the printed list. Opened from the
// menu item FrmAccountPayble; frees itself when closed; UI thread only.

#include "core/forms/TFrmPadrao.h"
#include "finance/TDMAccPayble.h"
#include "finance/forms/CodeLookups.h"

#include <memory>

class DBDateEdit;
class DBGrid;
class DBRadioGroup;
class DataSource;
class QAction;
class QCheckBox;
class QMenu;

class TFrmAccountPayble final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmAccountPayble(QWidget* parent = nullptr);
    ~TFrmAccountPayble() override;

    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLineEdit* edtSupId;
    QLineEdit* edtSupName;
    QLineEdit* edtCodigoPayId;
    QLineEdit* edtPaymentDesc;
    QLineEdit* edtCodTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QLineEdit* edtOccId;
    QLineEdit* edtOccDesc;
    QLineEdit* edtContBanc;
    QLineEdit* edtDescConta;
    QLineEdit* edtNfe;
    QLineEdit* edtOrder;
    QLineEdit* edtTitulo;
    DBDateEdit* dtEmitionStart;
    DBDateEdit* dtEmitionEnd;
    DBDateEdit* dtVenctoStart;
    DBDateEdit* dtVenctoEnd;
    DBDateEdit* dtPgtoStart;
    DBDateEdit* dtPgtoEnd;
    DBRadioGroup* rgStatus;
    QCheckBox* cbMarca;
    DBGrid* dbgPayable;
    PanelStatusBar* stbTotals;
    BitButton* btnSeach;
    BitButton* btnAdjust;
    BitButton* btnClosing;
    BitButton* btnImprimir;
    QMenu* ppGrid;
    QAction* Colunas1;

    TDMAccPayble& DMAccPayble() { return *m_dm; }
    Money SelectedTotal() const { return m_selected; }

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    bool btnSeachClick();
    void btnClosingClick();
    void btnAdjustClick();
    void btnImprimirClick();
    void cbMarcaClick();
    void Colunas1Click();
    void toggleCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    finance::PayableFilter filter() const;
    QList<int> marked() const;
    void showSelected();
    void recomputeSelected();
    void restoreRow(int recNo);

    std::unique_ptr<TDMAccPayble> m_dm;
    DataSource* m_source;
    CodeLookups m_lookups;
    Money m_selected;
};

#pragma once
// The receivables window ("Contas a Receber"): the filters of one company's titles,
// the grid of the search with its marks and running totals, and the operations on
// the marked titles (full settlement or reversal, partial settlement of the current
// one). The search, the settlement and the reversal are the finance module's; the
// window gathers the filters, asks what must be asked and shows the outcomes. The
// collection, title maintenance, grouping and listing buttons are the places later
// work fills. Opened from the menu item frmAccountReceivable; frees itself when
// closed; UI thread only.

#include "core/forms/TFrmPadrao.h"
#include "finance/ReceivableSearch.h"
#include "finance/forms/CodeLookups.h"
#include "platform/base/Money.h"

class DBDateEdit;
class DBGrid;
class DBRadioGroup;
class DataSource;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class TDmAccReceivable;
struct BoletoRun;
struct ReceivableRow;

class TFrmAccountReceivable final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmAccountReceivable(QWidget* parent = nullptr);
    ~TFrmAccountReceivable() override;

    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLineEdit* edtCodigo;
    QLineEdit* edtPessoaDesc;
    DBRadioGroup* rgStatus;
    DBDateEdit* dtEmitionStart;
    DBDateEdit* dtEmitionEnd;
    DBDateEdit* dtVenctoStart;
    DBDateEdit* dtVenctoEnd;
    DBDateEdit* dtPgtoStart;
    DBDateEdit* dtPgtoEnd;
    QLineEdit* edtNfe;
    QLineEdit* edtOrder;
    QLineEdit* edtCmdNro;
    QLineEdit* edtCodigoPayId;
    QLineEdit* edtPaymentDesc;
    QLineEdit* edtCodTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QLineEdit* edtTitulo;
    QLineEdit* edtCpFiscal;
    QLineEdit* edtContBanc;
    QLineEdit* edtDescConta;
    DBRadioGroup* rgType;
    QCheckBox* cbJuros;
    QCheckBox* cbAntecipada;
    QCheckBox* cbMarca;
    DBGrid* dbgReceivable;
    PanelStatusBar* stbTotals;
    BitButton* btnSeach;
    BitButton* btnClosing;
    BitButton* BtnCobranca;
    BitButton* btnAdjust;
    BitButton* BitBtn1;
    BitButton* btnImprimir;
    QMenu* ppGrid;
    QAction* BaixaParcial1;
    QAction* AgruparBoletas1;
    QAction* Colunas1;
    QAction* NotasRelacionadas1;

    // The sum of the marked rows' amounts, as panel 1 shows it.
    Money SelectedTotal() const { return m_selectedTotal; }

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void btnSeachClick();
    void btnClosingClick();
    void BaixaParcial1Click();
    void cbMarcaClick();
    void Colunas1Click();
    void NotasRelacionadas1Click();
    void BtnCobrancaClick();
    void BitBtn1Click();
    void btnAdjustClick();
    void btnImprimirClick();
    void AgruparBoletas1Click();
    void toggleCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The filter as typed; refused with its field when it cannot be searched.
    OutcomeWith<ReceivableFilter> filter();
    bool search();
    Money rowAmount() const;
    void recomputeSelected();
    void showSelected();
    void searchAfterScroll();
    void restoreRow(int recNo);
    QWidget* fieldControl(const QString& field) const;
    // Marks the current row when it is not; false on an empty grid.
    bool markCurrent(ReceivableRow& row);
    void runBoletos();
    void printDuplicates();
    // Sends each boleto of the run to its customer; the titles whose mail went out.
    QList<int> mailBoletos(const BoletoRun& run, const QString& folder);

    TDmAccReceivable& m_dm;
    DataSource* m_source;
    CodeLookups m_lookups;
    Money m_selectedTotal;
};

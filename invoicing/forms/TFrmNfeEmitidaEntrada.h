#pragma once
// "Movimentação Entrada -> NF-e": the purchase-side invoices received from suppliers
// ("Terceiro") or issued by the shop as entry documents ("Própria"), one row per
// document with the list's totals and the running total of the rows marked by hand;
// the list print, the printed form of own documents to the printer or to PDF files,
// the mail of the marked documents' XML and the recovery of a missing XML from the
// national distribution. Opened by the main menu; frees itself when closed. UI thread.

#include "core/forms/TFrmPadrao.h"
#include "platform/base/Money.h"

#include <memory>

class BitButton;
class DBDateEdit;
class DBGrid;
class DataSource;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QRadioButton;
class TDmDriveBuy;
struct ReceivedFilter;

class TFrmNfeEmitidaEntrada final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmNfeEmitidaEntrada(QWidget* parent = nullptr);
    ~TFrmNfeEmitidaEntrada() override;

    TDmDriveBuy& module() const { return *m_dm; }
    Money MarkedTotal() const { return m_markedTotal; }
    // Where the printed forms saved as PDF go ("NfeEmitida_<date>" inside it): the
    // program's writable data folder.
    QString DataFolder;

    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLabel* lblSupplier;
    QLineEdit* edtCodigo;
    QLineEdit* edtPessoaDesc;
    QRadioButton* rbThird;
    QRadioButton* rbOwn;
    DBDateEdit* dtBuyIni;
    DBDateEdit* dtBuyFin;
    DBDateEdit* dtSaleIni;
    DBDateEdit* dtSaleFin;
    QLineEdit* edtNfe;
    QLineEdit* edtOrder;
    QLineEdit* edtCodTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QCheckBox* cbPrint;
    QCheckBox* cbXmlZip;
    QCheckBox* cbMarca;
    BitButton* btnSeach;
    BitButton* btnSendEmail;
    BitButton* btnNfe;
    BitButton* btnImprimir;
    DBGrid* dbgConsultBuy;
    QMenu* pmConsultBuy;
    QAction* RecuperarXML1;
    QAction* Colunas1;
    QLabel* lblMarkedTotal; // "Total Marcado(s): ..."
    QLabel* lblTotals;      // the list's totals
    QProgressBar* ProgressBar1;

public slots:
    void btnSeachClick();
    void cbMarcaClick();
    void btnImprimirClick();
    void btnNfeClick();
    void btnSendEmailClick();
    void RecuperarXML1Click();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReceivedFilter filter() const;
    void toggle();
    // The marked rows' invoice and company keys, in list order.
    QList<QPair<int, int>> markedRows();

    std::unique_ptr<TDmDriveBuy> m_dm;
    DataSource* m_source;
    Money m_markedTotal;
    bool m_shown = false;
};

#pragma once
// "Mov. Saída  -> NF-e / NFC-e": the period's issued documents. The page "NF-E" lists
// the sales invoices (the data module's consult list, ordered by number, with its
// totals and the numbering gaps of the last search), the page "NFC-E / Sat " the
// counter-sale documents with theirs; "Im&primir" previews the NF-e list; rows are marked by double click or Space and all
// at once by "Marca Todos". The page "NF-e Inutilizada(s)" lists the numbers to void of
// the search's range ("Adicionar NF-e", "Inutilizar"); "&Danfe" prints the marked
// invoices or saves them as PDF; "Enviar E-mail" exports the period to the accountant;
// F10 on a counter-sale row shows the sale's data and transmits an off-line one.
// Opened by the main menu; frees itself when closed. UI thread.

#include "core/forms/TFrmPadrao.h"
#include "invoicing/IssuedDocuments.h"
#include "invoicing/NumberVoiding.h"

#include <QDialog>

#include <memory>

class BitButton;
class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DataSource;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QMenu;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QAction;
class SqlProvider;
struct SearchFilters;
class SqlQuery;
class TDmBasicEcf;
class TDmDriveSale;
class TerminalModules;

// "Confirmar Status Nf-e": the invoice's number, key and date, and the status the
// supervisor read on the authority's site. Accepted only with a choice.
class TFrmConfirmStatusNfe final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmConfirmStatusNfe(QWidget* parent = nullptr);

    QLineEdit* edtNroNfe;
    QLineEdit* edtKeyAccess;
    QLineEdit* dtData;
    QGroupBox* rgStatus;
    QRadioButton* rbProcessed;
    QRadioButton* rbCancelled;
    BitButton* btnGravar;
    BitButton* btnSair;
};

class TFrmNfeEmitidaSaida final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmNfeEmitidaSaida(QWidget* parent = nullptr);
    ~TFrmNfeEmitidaSaida() override;

    TDmDriveSale& module() const { return *m_dm; }
    ClientDataSet* cdsSaleEcf = nullptr;

    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLineEdit* edtCodigo;
    QLineEdit* edtPessoaDesc;
    QLineEdit* edtCodTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    DBDateEdit* dtBuyIni;
    DBDateEdit* dtBuyFin;
    QCheckBox* cbTrans;
    DBDateEdit* dtSaleIni;
    DBDateEdit* dtSaleFin;
    QComboBox* cbStatusNfe;
    QLineEdit* edtNfe;
    QComboBox* cbStatus;
    QLineEdit* edtSerie;
    QLineEdit* edtNroEcf;
    QCheckBox* cbMarca;
    BitButton* btnSeach;
    BitButton* btnImprimir;
    BitButton* btnNfe;
    BitButton* btnSendEmail;
    BitButton* btnInutil;
    QCheckBox* cbXmlZip;
    QCheckBox* cbPdf;
    QCheckBox* cbPrint;
    QProgressBar* gProcess;

    QTabWidget* pgcConsult;
    QWidget* tsNfe;
    QWidget* tsNfce;
    QTabWidget* pgcNfe;
    QWidget* tsDados;
    QWidget* tsInutilizada;
    DBGrid* dbgConsultSale;
    DBGrid* dbgInutilizada;
    QMenu* pmInutilizada;
    DBGrid* dbgConsultEcf;
    QWidget* pnTotalNfe;
    QLabel* lblTotalizadorNfe;
    QLabel* lblQtde;
    QWidget* pnTotalNfce;
    QLabel* lblTotalNfce;
    QLabel* lblQtdeNfce;
    QMenu* pmConsultSale;
    QMenu* pmConsultEcf;
    // Re-send and download of the NF-e list, with the log page they write.
    BitButton* BitBtn1;
    QAction* BaixarXML1;
    QWidget* tsLogXml;
    QTextEdit* rcXml;

    // The last search's results.
    const IssuedNfeSummary& lastSearch() const { return m_summary; }
    int FirstNumber() const { return m_summary.firstNumber; }
    int LastNumber() const { return m_summary.lastNumber; }
    static const QString& PendingCancelNumbers();

public slots:
    void btnSeachClick();
    void cbMarcaClick();
    void btnImprimirClick();
    void AlterarStatusNFe1Click();
    void BitBtn1Click();
    void BaixarXML1Click();
    void DefinirColunas1Click();
    void btnNfeClick();
    void btnSendEmailClick();
    void btnInutilClick();
    void AdicionarNFe1Click();
    void LoadVoidedNumbers();
    // F10 "Dados do Cupom": the current counter sale's dialog on its terminal's module;
    // the search runs again when it closes with OK.
    void DadosdoCupom1Click();
    // The search dialogs of the three code filters (F9 or their buttons).
    void searchCompany();
    void searchCustomer();
    void searchTypeOperation();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IssuedFilter filter() const;
    void searchPointSale(const IssuedFilter& filter);
    void toggle(DBGrid* grid);
    void updateMarkedInfo();
    void updateMarkedInfoNfce();
    void describe(QLineEdit* code, QLineEdit* description, const QString& sql);
    void searchCode(const QString& caption, int kind, const SearchFilters& filters, QLineEdit* code,
                    QLineEdit* description, const QString& sql);
    VoidingModel currentModel() const;
    void progress(int done, int total);

    std::unique_ptr<TDmDriveSale> m_dm;
    SqlQuery* sqqSaleEcf = nullptr;
    SqlProvider* dspSaleEcf = nullptr;
    DataSource* m_nfeSource;
    DataSource* m_ecfSource;
    DataSource* m_voidedSource;
    std::unique_ptr<NumberVoiding> m_voiding;
    // The counter-sale modules, made on the first "Dados do Cupom".
    std::unique_ptr<TDmBasicEcf> m_ecf;
    std::unique_ptr<TerminalModules> m_terminals;
    IssuedNfeSummary m_summary;
    bool m_shown = false;
};

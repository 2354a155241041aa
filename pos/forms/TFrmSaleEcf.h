#pragma once
// "Vendas por período / Contábeis": the counter's document list, opened from the fiscal
// panel's "Vendas Contábeis". The period's sales of every terminal with their count,
// average ticket and cancelled and net amounts; ticks (Space, "Marca Todos"), sorting
// by column title, the sale's data (F10 "Dados do Cupom"), the synthetic and analytic
// reports to preview or PDF, and on the page "Inutilizada(s)" the numbers kept for
// voiding with "Adicionar" and "&Inutilizar". Every follow-up of a row uses the row's
// terminal and that terminal's settings. Borrows the counter's data module; UI thread.

#include "pos/SaleDocuments.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class BitButton;
class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DataSource;
class PanelStatusBar;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class SqlProvider;
class SqlQuery;
class TDmBasicEcf;
class TFrmDataTicket;

// "Inutilização": the number and series to keep for voiding.
class TFrmInutilized final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmInutilized(QWidget* parent = nullptr);

    QLineEdit* edtNro;
    QLineEdit* edtSerie;
    BitButton* btnOk;
    BitButton* btnSair;
};

class TFrmSaleEcf final : public QDialog
{
    Q_OBJECT

public:
    // On the counter's module (DmBasicEcf).
    explicit TFrmSaleEcf(QWidget* parent = nullptr);
    TFrmSaleEcf(TDmBasicEcf& ecf, QWidget* parent = nullptr);
    ~TFrmSaleEcf() override;

    ClientDataSet* cdsSaleEcf;
    ClientDataSet* cdsInutilized;

    DBDateEdit* dtStartEcf;
    DBDateEdit* dtEndEcf;
    QComboBox* cbType;
    QComboBox* cbVendaCancel;
    QComboBox* cbStatus;
    QLineEdit* edtCodigo;
    QLineEdit* edtSerie;
    QCheckBox* cbXmlZip;
    QCheckBox* cbMarca;
    BitButton* btnSeach;
    BitButton* btnImprimir;
    BitButton* btnSendEmail;
    BitButton* btnSair;
    QTabWidget* pgNfce;
    DBGrid* dbgConsultEcf;
    DBGrid* dbgInutilizada;
    BitButton* btnAdicionar;
    BitButton* BtnInutilizar;
    PanelStatusBar* StatusBar1;
    QMenu* pmConsultEcf;

    // The dialog F10 opens is adjusted by this before it shows (tests).
    void setDataTicketHook(std::function<void(TFrmDataTicket&)> hook) { m_dataTicketHook = std::move(hook); }
    // The PDF the last PrintPeriodReport(false) wrote.
    const QString& lastReportFile() const { return m_lastReportFile; }
    // The day's mail folder: <program>/email/ddmmyyyy.
    static QString MailFolder();

public slots:
    void btnSeachClick();
    void cbMarcaClick();
    void DadosdoCupom1Click();
    void btnImprimirClick();
    void dbgConsultEcfDblClick();
    void btnSendEmailClick();
    void btnAdicionarClick();
    void BtnInutilizarClick();
    // True when the report went out (preview, or the PDF in the mail folder).
    bool PrintPeriodReport(bool toScreen);
    void LoadInutilizedNumbers();
    // The accountant's files of the period in the day's mail folder: both reports as
    // PDF, the XML and the PDF of each ticked sale, the zip when "Compactado" is
    // ticked. The number of ticked sales, or -1 when the export was stopped (sales of
    // an NFC-e terminal not yet transmitted, a folder that cannot be made).
    int ExportAccountantFiles();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    SaleDocumentFilter filter() const;
    void toggle(ClientDataSet& rows);
    ClientDataSet& activeList() const;
    int operatorId() const;

    TDmBasicEcf& m_ecf;
    TerminalModules m_terminals;
    SqlQuery* sqqSaleEcf = nullptr;
    SqlProvider* dspSaleEcf = nullptr;
    SqlQuery* sqqInutilized = nullptr;
    SqlProvider* dspInutilized = nullptr;
    DataSource* m_saleSource;
    DataSource* m_voidSource;
    std::function<void(TFrmDataTicket&)> m_dataTicketHook;
    QString m_lastReportFile;
    QStringList m_mailedKeys;
};

// Registers the list under its class name for the fiscal panel (the counter's main).
void ProvideDocumentList();

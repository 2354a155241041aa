#pragma once
// "Dados do Cupom ": one counter sale of the data module's cdsPointSale (opened by the
// caller) with its items and the rejection text, and "Transmitir" for a sale emitted
// off line, which sends it again through the emission routine with the sale's own
// terminal and company. One dialog for both programs: the back office also shows the
// discount, the received amount, the change, the sale id, the products' sum, the
// payments and the stored XML rows. "&Sair" closes with OK (the caller searches
// again), Esc with Cancel, a transmitted sale with OK. Borrows the module; UI thread.

#include "pos/SaleEmission.h"

#include <QDialog>

#include <functional>

class BitButton;
class DBEdit;
class DBGrid;
class DataSource;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class TDmBasicEcf;

enum class DataTicketProgram { Counter, BackOffice };

class TFrmDataTicket final : public QDialog
{
    Q_OBJECT

public:
    // `ecf` holds the sale (cdsPointSale and its nested rows) and, on the counter, the
    // settings of the sale's terminal.
    TFrmDataTicket(TDmBasicEcf& ecf, DataTicketProgram program, QWidget* parent = nullptr);
    ~TFrmDataTicket() override;

    // The emission "Transmitir" runs (tests; by default the counter's emission with its
    // wait window on this module).
    using Transmit = std::function<SaleEmissionReport(TDmBasicEcf& ecf, const SaleToEmit& sale)>;
    void setTransmit(Transmit transmit) { m_transmit = std::move(transmit); }

    QTabWidget* pgDados;
    DBEdit* edtCliente;
    DBEdit* edtData;
    DBEdit* edtValorTotal;
    DBEdit* edtNroCupom;
    DBEdit* edtChave;
    DBEdit* edtDoc;
    DBEdit* edtDesconto = nullptr;  // back office only
    DBEdit* edtPosId = nullptr;
    DBEdit* edtRecebido = nullptr;
    DBEdit* edtTroco = nullptr;
    QLineEdit* edtVlrProdutos = nullptr;
    DBGrid* dbgItemPointSale;
    DBGrid* dbgPayment = nullptr;   // back office: " Dados NFC-e "
    DBGrid* DBGrid2 = nullptr;      // back office: "XML"
    QTextEdit* RichEdit1 = nullptr;
    QPlainTextEdit* mRejeicao;
    QLabel* lblInutilizado;
    BitButton* btnTransmitir;
    BitButton* btnSair;

public slots:
    void btnTransmitirClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SumProductTotal();
    void appendXml(int row);

    TDmBasicEcf& m_ecf;
    DataTicketProgram m_program;
    DataSource* m_sale;
    DataSource* m_items;
    DataSource* m_payments = nullptr;
    DataSource* m_xml = nullptr;
    Transmit m_transmit;
};

// The caller's part: the sale (POS_ID, its terminal and company) reopened on `ecf`,
// the rejection text of its voided number, the dialog shown modally. True when it
// closed with OK (the caller searches again). `configure` adjusts the dialog before
// it shows (tests).
bool ShowSaleData(QWidget* owner, TDmBasicEcf& ecf, int posId, int terminalId, int companyId,
                  DataTicketProgram program, const std::function<void(TFrmDataTicket&)>& configure = {});

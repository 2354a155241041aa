/*
 * Builds the dialog that shows one sale from the data module and can send it again. ShowSaleData
 * is the way in: it creates the dialog, has the module load the sale into the data sets the
 * controls are bound to, adds the message of a voided number and runs the dialog. The dialog keeps
 * no copy of the sale: the product sum, the XML text and the transmit request all read the
 * module's current rows, so those must stay on this sale while the dialog is open. The program
 * given to the constructor decides which controls exist.
 */
#include "pos/forms/TFrmDataTicket.h"

#include "pos/forms/SaleEmissionScreen.h"
#include "pos/forms/PosGridColumns.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// btnTransmitirClick compares the whole memo with this text, so one differing letter or an added
// code makes the match fail and leaves anonymousConsumer false.
const QString kInvalidBuyerDocument = QStringLiteral("Rejeição: CPF do destinatário inválido");

DBEdit* shown(QWidget* parent, const char* name, DataSource* source, const char* field)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    e->setFieldReadOnly(true);
    e->setReadOnly(true);
    return e;
}

DBGrid* grid(QWidget* parent, const char* name, DataSource* source, const QList<DBGridColumn>& columns)
{
    auto* g = new DBGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setDataSource(source);
    g->setColumns(columns);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

} // namespace

// The back office controls are created inside the backOffice branches and stay null on the
// counter. Code that touches edtVlrProdutos, DBGrid2, RichEdit1 or dbgPayment must first know that
// the program is BackOffice.
TFrmDataTicket::TFrmDataTicket(TDmBasicEcf& ecf, DataTicketProgram program, QWidget* parent)
    : QDialog(parent), m_ecf(ecf), m_program(program)
{
    setObjectName(QStringLiteral("FrmDataTicket"));
    setWindowTitle(QStringLiteral("Dados do Cupom "));
    const bool backOffice = program == DataTicketProgram::BackOffice;
    m_sale = new DataSource(this, ecf.cdsPointSale);
    m_items = new DataSource(this, ecf.cdsItemPosSale);

    pgDados = new QTabWidget(this);
    pgDados->setObjectName(QStringLiteral("pgDados"));
    auto* page = new QWidget(pgDados);
    page->setObjectName(QStringLiteral("tsDados"));
    pgDados->addTab(page, QStringLiteral(" Dados "));
    auto* pageLayout = new QVBoxLayout(page);
    auto* header = new QFormLayout;
    edtCliente = shown(page, "edtCliente", m_sale, "PEO_NAME");
    edtData = shown(page, "edtData", m_sale, "POS_DATEHOUR");
    edtValorTotal = shown(page, "edtValorTotal", m_sale, "POS_VALUETOTGERAL");
    edtNroCupom = shown(page, "edtNroCupom", m_sale, "POS_NUMBER");
    edtChave = shown(page, "edtChave", m_sale, "POS_KEYACCESS");
    edtDoc = shown(page, "edtDoc", m_sale, "PEO_DOC");
    header->addRow(QStringLiteral("Cliente"), edtCliente);
    header->addRow(QStringLiteral("Data"), edtData);
    header->addRow(QStringLiteral("Valor Total"), edtValorTotal);
    header->addRow(QStringLiteral("Nro Cupom"), edtNroCupom);
    header->addRow(QStringLiteral("Chave"), edtChave);
    header->addRow(QStringLiteral("CPF / CNPJ"), edtDoc);
    if (backOffice) {
        edtDesconto = shown(page, "edtDesconto", m_sale, "POS_VALUEDISCOUNT");
        edtPosId = shown(page, "edtPosId", m_sale, "POS_ID");
        edtRecebido = shown(page, "edtRecebido", m_sale, "POS_VLRRECEBIDO");
        edtTroco = shown(page, "edtTroco", m_sale, "POS_VLRRTROCO");
        edtVlrProdutos = new QLineEdit(page);
        edtVlrProdutos->setObjectName(QStringLiteral("edtVlrProdutos"));
        edtVlrProdutos->setReadOnly(true);
        header->addRow(QStringLiteral("Desconto"), edtDesconto);
        header->addRow(QStringLiteral("Pos Id"), edtPosId);
        header->addRow(QStringLiteral("Recebido"), edtRecebido);
        header->addRow(QStringLiteral("Troco"), edtTroco);
        header->addRow(QStringLiteral("Vlr Produtos"), edtVlrProdutos);
    }
    pageLayout->addLayout(header);

    // The columns are appended in display order, so the two back office ones land in the middle:
    // the unit before the unit price, the discount before the total. That gives eight columns on
    // the counter and ten in the back office.
    QList<DBGridColumn> items{PosGridColumn("IPS_ID", "Item"), PosGridColumn("PRD_ID", "Código"),
                              PosGridColumn("PRD_BARCODE", "EAN"), PosGridColumn("PRD_NCM", "NCM"),
                              PosGridColumn("PRD_DESCRIPTION", "Descrição")};
    if (backOffice)
        items << PosGridColumn("IPS_EMBSALE", "Und");
    items << PosGridColumn("IPS_VALUEUNIT", "Vlr Unitário", ",0.00") << PosGridColumn("IPS_QUANTIDY", "Qtde", ",0.000");
    if (backOffice)
        items << PosGridColumn("IPS_VALUEDISCOUNT", "Desconto", ",0.00");
    items << PosGridColumn("IPS_VALUETOT", "Vlr Total", ",0.00");
    dbgItemPointSale = grid(page, "dbgItemPointSale", m_items, items);
    pageLayout->addWidget(dbgItemPointSale, 1);
    mRejeicao = new QPlainTextEdit(page);
    mRejeicao->setObjectName(QStringLiteral("mRejeicao"));
    mRejeicao->setReadOnly(true);
    mRejeicao->setMaximumHeight(70);
    pageLayout->addWidget(mRejeicao);
    lblInutilizado = new QLabel(page);
    lblInutilizado->setObjectName(QStringLiteral("lblInutilizado"));
    lblInutilizado->setVisible(false);
    pageLayout->addWidget(lblInutilizado);

    if (backOffice) {
        m_payments = new DataSource(this, ecf.cdsPaymentxPointSale);
        m_xml = new DataSource(this, ecf.cdsPointSaleXml);
        auto* nfce = new QWidget(pgDados);
        nfce->setObjectName(QStringLiteral("tsDadosNfce"));
        pgDados->addTab(nfce, QStringLiteral(" Dados NFC-e "));
        auto* nfceLayout = new QVBoxLayout(nfce);
        dbgPayment = grid(nfce, "dbgPayment", m_payments,
                          {PosGridColumn("PAY_ECF", "Cód. Pagto"), PosGridColumn("PAY_DESCRIPTION", "Forma de Pagto"),
                           PosGridColumn("PSP_VALUEBUY", "Valor", ",0.00")});
        nfceLayout->addWidget(dbgPayment);
        auto* xml = new QWidget(pgDados);
        xml->setObjectName(QStringLiteral("tsXml"));
        pgDados->addTab(xml, QStringLiteral("XML"));
        auto* xmlLayout = new QHBoxLayout(xml);
        DBGrid2 = grid(xml, "DBGrid2", m_xml,
                       {PosGridColumn("PSL_ID", "Código"), PosGridColumn("SYS_DATE", "Data"), PosGridColumn("PSL_STATUS", "Status"),
                        PosGridColumn("PSL_TYPE", "Tipo")});
        RichEdit1 = new QTextEdit(xml);
        RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
        RichEdit1->setReadOnly(true);
        RichEdit1->setAcceptRichText(false);
        xmlLayout->addWidget(DBGrid2, 1);
        xmlLayout->addWidget(RichEdit1, 2);
        ConnectGuarded(DBGrid2, &QAbstractItemView::clicked, this,
                       [this](const QModelIndex& index) { appendXml(index.row()); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgDados, 1);
    auto* buttons = new QHBoxLayout;
    btnTransmitir = new BitButton(QStringLiteral("Transmitir"), this);
    btnTransmitir->setObjectName(QStringLiteral("btnTransmitir"));
    // Stays hidden until showEvent has looked at the loaded sale; the constructor runs before
    // ShowSaleData opens it.
    btnTransmitir->setVisible(false);
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addStretch(1);
    buttons->addWidget(btnTransmitir);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    for (BitButton* b : {btnTransmitir, btnSair})
        b->setAutoDefault(false);

    // The default emission uses this dialog as its owner window. setTransmit replaces the whole
    // function, so the button's handler has to go through m_transmit and not call RunSaleEmission
    // itself.
    m_transmit = [this](TDmBasicEcf& module, const SaleToEmit& sale) { return RunSaleEmission(this, module, sale); };
    ConnectGuarded(btnTransmitir, &QPushButton::clicked, this, &TFrmDataTicket::btnTransmitirClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    resize(860, 560);
}

TFrmDataTicket::~TFrmDataTicket() = default;

void TFrmDataTicket::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ClientDataSet& sale = *m_ecf.cdsPointSale;
    // The order of the tests matters: a closed or empty data set has no row whose mode could be
    // read. The value is trimmed first, so one padded with blanks still counts as off line.
    const bool offLine = sale.Active() && !sale.IsEmpty() &&
                         sale.FieldByName(QStringLiteral("POS_MFEMODEEMISSION"))->asString().trimmed() ==
                             QLatin1String("OFF LINE");
    btnTransmitir->setVisible(offLine);
    // edtVlrProdutos is null on the counter, and SumProductTotal writes to it without a check.
    if (m_program == DataTicketProgram::BackOffice)
        SumProductTotal();
}

// Adds up the totals of the visible item rows, reading the cells by row and column index. Rows
// with a null total are skipped: 10,50, null and 2,25 give 12,75. A closed data set gives zero.
void TFrmDataTicket::SumProductTotal()
{
    ClientDataSet& items = *m_ecf.cdsItemPosSale;
    Money sum;
    if (items.Active()) {
        const int field = items.FieldByName(QStringLiteral("IPS_VALUETOT"))->index();
        for (int r = 0; r < items.VisibleRowCount(); ++r) {
            const QVariant& v = items.ValueRefAt(r, field);
            // A cell may hold a Money or another numeric type. A Money is added exactly; the other
            // kinds go through double and are rounded.
            if (!v.isNull())
                sum += v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>()
                                                                     : Money::fromDoubleRounded(v.toDouble());
        }
    }
    edtVlrProdutos->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), sum));
}

// Adds the clicked row's XML below what the box already holds: clicking rows 0 and 1 shows both
// texts one after the other, and clicking row 0 twice shows it twice. The stored bytes are read as
// UTF-8. A row outside the visible range, such as -1, does nothing.
void TFrmDataTicket::appendXml(int row)
{
    ClientDataSet& xml = *m_ecf.cdsPointSaleXml;
    if (!xml.Active() || row < 0 || row >= xml.VisibleRowCount())
        return;
    const int field = xml.FieldByName(QStringLiteral("PSL_XML"))->index();
    RichEdit1->append(QString::fromUtf8(xml.ValueAt(row, field).toByteArray()));
}

// Builds the emission request from the loaded row and closes the dialog with OK when the sale ends
// as emitted. Another end shows an error and leaves the dialog open, so the operator can try
// again.
void TFrmDataTicket::btnTransmitirClick()
{
    ClientDataSet& sale = *m_ecf.cdsPointSale;
    if (!sale.Active() || sale.IsEmpty())
        return;
    const int posId = sale.FieldByName(QStringLiteral("POS_ID"))->asInteger();
    SaleToEmit request;
    request.posId = posId;
    request.terminalId = sale.FieldByName(QStringLiteral("PST_ID"))->asInteger();
    request.companyId = sale.FieldByName(QStringLiteral("COP_ID"))->asInteger();
    const QString kind = m_program == DataTicketProgram::BackOffice
                             ? sale.FieldByName(QStringLiteral("POS_TYPEEQPT"))->asString().trimmed()
                             : QString(m_ecf.TerminalKind());
    // The first letter alone is used. An empty text has none, so it becomes a null QChar instead
    // of an access out of range.
    request.kind = kind.isEmpty() ? QChar() : kind.at(0);
    request.voucherCount = 0;
    request.mode = QStringLiteral("S");
    request.anonymousConsumer = mRejeicao->toPlainText() == kInvalidBuyerDocument;
    const SaleEmissionReport report = m_transmit(m_ecf, request);
    // Sent again off line (the authority still out of reach), refused or not stored:
    // the sale was not transmitted.
    if (report.end == EmissionEnd::Emitted) {
        accept();
        return;
    }
    // The id is padded to ten digits: sale 1234 appears as 0000001234.
    MsgError(QStringLiteral("Venda [ %1 não transmitida ! ]").arg(posId, 10, 10, QLatin1Char('0')));
}

// Opens the sale after the dialog is built and fills the memo before the dialog shows. The
// configure function runs last, so it finds the loaded sale and the finished memo and can still
// replace the emission.
bool ShowSaleData(QWidget* owner, TDmBasicEcf& ecf, int posId, int terminalId, int companyId,
                  DataTicketProgram program, const std::function<void(TFrmDataTicket&)>& configure)
{
    TFrmDataTicket dialog(ecf, program, owner);
    ecf.OpenSale(posId, terminalId, companyId);
    dialog.mRejeicao->clear();
    ClientDataSet& sale = *ecf.cdsPointSale;
    if (!sale.IsEmpty()) {
        const int voided = sale.FieldByName(QStringLiteral("POS_NUMBERINUTIL"))->asInteger();
        if (voided > 0) {
            // A number and series can have several rows here; the descending PSI_ID with FIRST 1
            // takes the one with the highest id. Without a row the memo stays empty.
            // btnTransmitirClick compares this text later, so it has to reach the memo unchanged.
            const DbResult r = ecf.Connection().query(
                QStringLiteral("SELECT FIRST 1 POS_MESSAGE FROM POINTSALEINUTILI WHERE POS_NUMBER = :N AND "
                               "POS_SERIE = :S ORDER BY PSI_ID DESC"),
                {{QStringLiteral("N"), voided},
                 {QStringLiteral("S"), sale.FieldByName(QStringLiteral("POS_SERIEINUTIL"))->asInteger()}});
            if (!r.isEmpty())
                dialog.mRejeicao->setPlainText(r.value(0, 0).toString());
        }
    }
    if (configure)
        configure(dialog);
    return dialog.exec() == QDialog::Accepted;
}

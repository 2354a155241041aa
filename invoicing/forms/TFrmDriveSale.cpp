/*
 * Runs the screen where an outgoing invoice is keyed, saved, sent to the tax authority, corrected
 * and cancelled. The records live in m_dm and the bound controls reach them through data sources;
 * changes in the sale dataset call refresh, which sets buttons, captions and panels from the state
 * DriveSaleScreen works out. Typed codes go through keyEntered and searches through searchKey,
 * both guided by the m_keyEdits map. Saving, sending and cancelling are left to service objects
 * that return an Outcome to be shown here. After a save or a sending, loadInvoice reads the
 * invoice again from the code in edtCodigo.
 */
#include "invoicing/forms/TFrmDriveSale.h"

#include "invoicing/forms/TFrmPrintSale.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/Instalments.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "invoicing/DriveSaleHeader.h"
#include "invoicing/DriveSaleEvents.h"
#include "invoicing/DriveSaleImports.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/DriveSaleScreen.h"
#include "invoicing/DriveSaleStates.h"
#include "invoicing/InvoiceReturnKeys.h"
#include "invoicing/TDmDriveSale.h"
#include "invoicing/forms/TFrmDriveSalexPointSale.h"
#include "invoicing/forms/TFrmInvoiceReturnSale.h"
#include "invoicing/forms/TFrmItemDriveSale.h"
#include "invoicing/forms/TFrmLetterCorrection.h"
#include "invoicing/forms/TFrmMotiveCancel.h"
#include "core/forms/TFrmSplashNfe.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"
#include "registrations/forms/FieldPanel.h"
#include "sales/OrderKeyFields.h"
#include "sales/TDmOrderSale.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Qt has separate codes for the main keyboard's Return and the keypad's Enter; testing one alone
// would leave the other key dead.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Qt stacks override cursors, so every push needs its own pop. The destructor gives the cursor
// back on an early return or an exception too.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The name the item grid's columns are kept under, together with the user's id. applyGridColumns
// and Colunas1Click must pass the same one, or the columns a user chose would not be found again.
const char* const kGridName = "GRIDSALE";

// Trims, so that a value padded with blanks, such as "P  ", still equals the one-letter code "P"
// in the comparisons below.
QString text(const DataField* f)
{
    return f->asString().trimmed();
}

} // namespace

// The order of the steps counts: the data sources are made first because the controls of
// buildHeader and buildPages bind to them, and the connections come after both because they need
// the buttons and grids to exist. The closing refresh gives the window its state before any
// invoice is opened.
TFrmDriveSale::TFrmDriveSale(QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_dm(std::make_unique<TDmDriveSale>(CurrentSession().connection()))
{
    setWindowTitle(QStringLiteral("Faturamento Saída     -> NF-e"));
    resize(1100, 690);
    // Set once for the life of the window; btnPostClick hands m_state to the posting on each save.
    m_state.userId = CurrentSession().user().id;
    dsDriveSale = new DataSource(this, m_dm->cdsDriveSale);
    dsDriveSale->setObjectName(QStringLiteral("dsDriveSale"));
    dsItemDriveSale = new DataSource(this, m_dm->cdsItemDriveSale);
    dsItemDriveSale->setObjectName(QStringLiteral("dsItemDriveSale"));
    dsDriveSalexPayment = new DataSource(this, m_dm->cdsDriveSalexPayment);
    dsDriveSalexPayment->setObjectName(QStringLiteral("dsDriveSalexPayment"));
    dsDrivexOrderxPoint = new DataSource(this, m_dm->cdsDrivexOrderxPoint);
    dsDrivexOrderxPoint->setObjectName(QStringLiteral("dsDrivexOrderxPoint"));
    dsInvoiceReturn = new DataSource(this, m_dm->cdsInvoiceReturn);
    dsInvoiceReturn->setObjectName(QStringLiteral("dsInvoiceReturn"));
    dsXml = new DataSource(this, m_dm->cdsXmlSale);
    dsXml->setObjectName(QStringLiteral("dsXml"));

    // Panel 1 the status, 2 the environment, 3 the emission mode.
    auto* bar = new PanelStatusBar({120, 240, 240, 200}, this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // The bar already in the layout is swapped for one with four panels. replaceWidget keeps its
    // place, and StatusBar1 is pointed at the new bar straight after the delete, because refresh
    // writes its texts through that pointer.
    layout()->replaceWidget(StatusBar1, bar);
    delete StatusBar1;
    StatusBar1 = bar;

    btnNfe = addButton(QStringLiteral("btnNfe"), kDanfeCaption);
    btnCCe = addButton(QStringLiteral("btnCCe"), QStringLiteral("CC-E"));
    btnCCe->setVisible(false);

    // The cast is unchecked, so pnConsulta must keep a horizontal box layout; with another kind
    // insertWidget below would work on the wrong type.
    auto* top = static_cast<QHBoxLayout*>(pnConsulta->layout());
    lblKeyAccess = new QLabel(QStringLiteral("Chave"), pnConsulta);
    lblKeyAccess->setObjectName(QStringLiteral("lblKeyAccess"));
    dbeKeyAccess = new DBEdit(pnConsulta);
    dbeKeyAccess->setObjectName(QStringLiteral("dbeKeyAccess"));
    dbeKeyAccess->setDataSource(dsDriveSale);
    dbeKeyAccess->setDataField(QStringLiteral("DVS_KEYACCESS"));
    dbeKeyAccess->setFieldReadOnly(true);
    dbeKeyAccess->setMinimumWidth(320);
    lblNro = new QLabel(QStringLiteral("NF-E"), pnConsulta);
    lblNro->setObjectName(QStringLiteral("lblNro"));
    dbeNroNfe = new DBEdit(pnConsulta);
    dbeNroNfe->setObjectName(QStringLiteral("dbeNroNfe"));
    dbeNroNfe->setDataSource(dsDriveSale);
    dbeNroNfe->setDataField(QStringLiteral("DVS_NUMBER"));
    dbeNroNfe->setFieldReadOnly(true);
    dbeNroNfe->setStyleSheet(QStringLiteral("background-color: #e0e0e0; color: blue"));
    // The four controls go in side by side from position 3: the key's label at 3, the key at 4,
    // the number's label at 5 and the number at 6. They start hidden, and refresh shows them when
    // the invoice has something to put there.
    int at = 3;
    for (QWidget* w : {static_cast<QWidget*>(lblKeyAccess), static_cast<QWidget*>(dbeKeyAccess),
                       static_cast<QWidget*>(lblNro), static_cast<QWidget*>(dbeNroNfe)}) {
        top->insertWidget(at++, w);
        w->setVisible(false);
    }

    buildHeader();
    buildPages();

    ConnectGuarded(btnNfe, &QPushButton::clicked, this, &TFrmDriveSale::btnNfeClick);
    ConnectGuarded(btnCCe, &QPushButton::clicked, this, &TFrmDriveSale::btnCCeClick);
    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmDriveSale::btnInserirItemClick);
    ConnectGuarded(BitBtn3, &QPushButton::clicked, this, &TFrmDriveSale::BitBtn3Click);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFrmDriveSale::BitBtn4Click);
    ConnectGuarded(btnOrderSale, &QPushButton::clicked, this, &TFrmDriveSale::btnOrderSaleClick);
    ConnectGuarded(btnEcf, &QPushButton::clicked, this, &TFrmDriveSale::btnEcfClick);
    ConnectGuarded(btnInserirInvDev, &QPushButton::clicked, this, &TFrmDriveSale::btnInserirInvDevClick);
    ConnectGuarded(dbgOrderxPoint, &QAbstractItemView::doubleClicked, this, &TFrmDriveSale::dbgOrderxPointDblClick);
    ConnectGuarded(Colunas1, &QAction::triggered, this, &TFrmDriveSale::Colunas1Click);
    ConnectGuarded(TestService1, &QAction::triggered, this, &TFrmDriveSale::TestServiceClick);
    ConnectGuarded(DBGrid3, &QAbstractItemView::doubleClicked, this, &TFrmDriveSale::DBGrid3DblClick);
    // Both take the Enter key through eventFilter: on the grid it starts the editing of the XML,
    // in the text it ends it.
    DBGrid3->installEventFilter(this);
    dbrXml->installEventFilter(this);
    // The grid's own sorting by title is switched off in buildItemsPage, so this handler alone
    // answers the click.
    ConnectGuarded(dbgItemNfe, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(dbgItemNfe, column); });
    // The window follows the invoice as it changes: state, records and fields.
    ClientDataSet* sale = m_dm->cdsDriveSale;
    // refresh runs on each field change, also while the user is keying. It must not write to the
    // sale dataset itself: that would raise fieldChanged and call it again.
    connect(sale, &ClientDataSet::stateChanged, this, [this] { refresh(); });
    connect(sale, &ClientDataSet::dataChanged, this, [this] { refresh(); });
    connect(sale, &ClientDataSet::fieldChanged, this, [this] { refresh(); });
    // The text pane is not bound to a field, so it is filled by hand whenever the current XML row
    // changes. The bytes are read as UTF-8, the same encoding dbrXmlEnter uses to hand the text
    // back. A closed or empty dataset blanks the pane, so the XML of the invoice shown before does
    // not linger.
    connect(m_dm->cdsXmlSale, &ClientDataSet::scrolled, this, [this] {
        const ClientDataSet* xml = m_dm->cdsXmlSale;
        dbrXml->setPlainText(xml->Active() && !xml->IsEmpty()
                                 ? QString::fromUtf8(xml->FieldByName(QStringLiteral("DVL_XML"))->asBytes())
                                 : QString());
    });
    pgcDadosNf->setCurrentIndex(0);
    refresh();
}

// C++ destroys the members, m_dm among them, before the QWidget base deletes the child controls.
// Without this step the controls would for a while hold links to datasets that no longer exist.
TFrmDriveSale::~TFrmDriveSale()
{
    // The controls let go of the datasets before the module goes with the window.
    for (DataSource* s : {dsDriveSale, dsItemDriveSale, dsDriveSalexPayment, dsDrivexOrderxPoint, dsInvoiceReturn, dsXml})
        s->setDataSet(nullptr);
}

// Lays the header out in rows 0 to 4 of one field panel. A new code field needs more than its line
// here: it also needs a DriveSaleKey value with a case in keyEntered and one in searchKey.
void TFrmDriveSale::buildHeader()
{
    FieldPanel panel(pnDados, dsDriveSale);
    // The helpers hold the panel by reference and so serve only within this method. The handlers
    // made inside them stay connected afterwards, which is why they capture the edit by value.
    const auto shown = [&panel](const char* name, const char* field, int row, int column, int span = 1) {
        return panel.addDisplayEdit(QString::fromLatin1(name), QString::fromLatin1(field), row, column, span);
    };
    // Makes a code edit with its search button in the next column and ties both to searchKey. The
    // m_keyEdits entry is what makes FormKeyDown look the code up on Enter, and what lets
    // controlOf find the edit when a key column is refused. An edit left out of the map would be
    // bound to its field, but Enter would never look it up.
    const auto key = [this, &panel](const char* name, const char* label, const char* field, DriveSaleKey kind,
                                    BitButton** button, const char* buttonName, int row, int column) {
        DBEdit* e = panel.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
        m_keyEdits.insert(e, kind);
        InstallCodeField(e, Guarded(this, e->objectName(), [this, e] { searchKey(e); }));
        *button = panel.addSearchButton(QString::fromLatin1(buttonName), row, column + 1);
        ConnectGuarded(*button, &QPushButton::clicked, this, [this, e] { searchKey(e); });
        return e;
    };

    // The edit takes column 0 and its button column 1, so the fields that describe the company
    // begin at column 2.
    dbeIdCompany = key("dbeIdCompany", "Empresa", "COP_ID", DriveSaleKey::Company, &btnIdCompany, "btnIdCompany", 0, 0);
    shown("dbeCompanyName", "COP_NAME", 0, 2, 4);
    shown("dbeCompanyCity", "CITCOMPANY", 0, 6, 2);
    shown("dbeCompanyUf", "CITUF", 0, 8);
    dbeTypeOperationId = key("dbeTypeOperationId", "Tipo de Operação", "TPT_ID", DriveSaleKey::TypeOperation,
                             &btnIdTypeOperation, "btnIdTypeOperation", 1, 0);
    shown("dbeTypeOperDesc", "TPT_DESCNF", 1, 2, 4);
    dtVenda = panel.addDateEdit(QStringLiteral("dtVenda"), QStringLiteral("Data da Venda"), QStringLiteral("DVS_DATE"), 1, 6);
    // The sale date is shown but not typed: its link is read-only and the grey tells the user so.
    // The first due date is checked against it in dueDateLeft.
    dtVenda->dataLink()->setReadOnly(true);
    dtVenda->setStyleSheet(QStringLiteral("background-color: #e0e0e0"));
    DtEntrega = panel.addDateEdit(QStringLiteral("DtEntrega"), QStringLiteral("Data Saída"), QStringLiteral("DVS_DATEDELIVERY"), 1, 7);
    DtEntrega->installEventFilter(this);
    dbeHours = panel.addEdit(QStringLiteral("dbeHours"), QStringLiteral("Hora Saída"), QStringLiteral("DVS_HOURS"), 1, 8);
    dbeHours->setEditMask(QStringLiteral("99:99;1;_"));

    dbePeop = key("dbePeop", "Cliente", "PEO_ID", DriveSaleKey::Customer, &btnPeoId, "btnPeoId", 2, 0);
    shown("dbePeopName", "PEO_NAME", 2, 2, 4);
    ShowOnly(panel.addEdit(QStringLiteral("dbePeopDoc"), QStringLiteral("CNPJ / CPF"), QStringLiteral("PEO_DOC"), 2, 6, 2));
    ShowOnly(panel.addEdit(QStringLiteral("dbePeopIe"), QStringLiteral("Insc. Est"), QStringLiteral("PEO_INSESTADUAL"), 2, 8));
    ShowOnly(panel.addEdit(QStringLiteral("dbePeopCity"), QStringLiteral("Cidade"), QStringLiteral("CITPEOPLE"), 2, 9));
    shown("dbePeopUf", "UFPEOPLE", 2, 10);

    dbePaymentId = key("dbePaymentId", "F de Pagto", "PAY_ID", DriveSaleKey::Payment, &btnPayment, "btnPayment", 3, 0);
    shown("dbePaymentDesc", "PAY_DESCRIPTION", 3, 2, 3);
    dtVenctoOne = panel.addDateEdit(QStringLiteral("dtVenctoOne"), QStringLiteral("Data do 1º Vencto "),
                                    QStringLiteral("DVS_ONEVENCTO"), 3, 5);
    // The filter is how the window learns that this field was left; eventFilter then runs
    // dueDateLeft.
    dtVenctoOne->installEventFilter(this);
    dbeIdSalesMan = key("dbeIdSalesMan", "Vendedor", "SLM_ID", DriveSaleKey::Salesman, &btnSalesMan, "btnSalesMan", 3, 6);
    shown("dbeSalesManName", "SLM_NAME", 3, 8, 2);
    dbcPrepaid = panel.addCheckBox(QStringLiteral("dbcPrepaid"), QStringLiteral("Frete à pagar"), QStringLiteral("DVS_PREPAID"),
                                   QStringLiteral("S"), QStringLiteral("N"), 3, 10);
    btnOrderSale = new BitButton(QStringLiteral("Pedido de Venda"), pnDados);
    btnOrderSale->setObjectName(QStringLiteral("btnOrderSale"));
    panel.place(btnOrderSale, QString(), 4, 0, 2);
    btnEcf = new BitButton(QStringLiteral("Cupom Fiscal"), pnDados);
    btnEcf->setObjectName(QStringLiteral("btnEcf"));
    panel.place(btnEcf, QString(), 4, 2, 2);
}

// The order of the page calls is the order of the tabs. Index 0, the items page, is what other
// methods return to with setCurrentIndex(0), so a page put ahead of it would be opened in its
// place.
void TFrmDriveSale::buildPages()
{
    pgcDadosNf = new QTabWidget(this);
    pgcDadosNf->setObjectName(QStringLiteral("pgcDadosNf"));
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // The tabs go right under the header panel. With stretch 1 here and 0 for the header, the
    // pages get the extra height when the window grows.
    outer->insertWidget(outer->indexOf(pnDados) + 1, pgcDadosNf, 1);
    outer->setStretchFactor(pnDados, 0);
    const auto page = [this](QWidget*& w, const char* name, const char* caption) {
        w = AddTabPage(pgcDadosNf, QString::fromLatin1(name), QString::fromUtf8(caption));
    };
    page(tsItems, "tsItems", "Itens da Nota");
    page(tsDelivery, "tsDelivery", "Dados de Entrega");
    page(tsPayments, "tsPayments", "Vencimento(s)");
    page(tsTransport, "tsTransport", "Dados de Transporte");
    page(tsLinks, "tsLinks", "Pedido de Venda / Cupom Fiscal");
    page(tsReturns, "tsReturns", "Chave [ NF-e ] - Devolução");
    page(tsObs, "tsObs", "Observações");
    page(tsXml, "tsXml", "XML");
    // Both builders put their controls inside pages, so they can run only after the page calls
    // above have created them.
    buildItemsPage();
    buildTransportPages();

    // Each pair is a dataset field and the title of its column. The grid gets a parent but no
    // place in a layout, so every caller has to add it to one.
    const auto grid = [](QWidget* parent, const char* name, DataSource* source,
                         std::initializer_list<std::pair<const char*, const char*>> columns) {
        auto* g = new DBGrid(parent);
        g->setObjectName(QString::fromLatin1(name));
        g->setDataSource(source);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setColumns(GridColumns(columns));
        return g;
    };
    dbgPayments = grid(tsPayments, "dbgPayments", dsDriveSalexPayment,
                       {{"DSP_PARCEL", "Parcela"}, {"DSP_DATEVENCTO", "Vencimento"}, {"DSP_VALUEBUY", "Valor"}});
    (new QVBoxLayout(tsPayments))->addWidget(dbgPayments);
    dbgOrderxPoint = grid(tsLinks, "dbgOrderxPoint", dsDrivexOrderxPoint,
                          {{"ODS_ID", "Pedido"}, {"ODS_DATE", "Data Pedido"}, {"ODS_VALUETOTGERAL", "Valor Pedido"},
                           {"PGTO_ODS", "Pgto Pedido"}, {"POS_CCF", "Cupom Fiscal"}, {"DATAECF", "Data ECF"},
                           {"POS_VALUETOTGERAL", "Valor Cupom"}, {"PGTO_POS", "Pgto ECF"}, {"PST_ID", "Terminal"},
                           {"STATUS", "Status"}});
    dbgOrderxPoint->setSortOnTitleClick(false);
    (new QVBoxLayout(tsLinks))->addWidget(dbgOrderxPoint);

    auto* returns = new QVBoxLayout(tsReturns);
    pnButtonDev = new QFrame(tsReturns);
    pnButtonDev->setObjectName(QStringLiteral("pnButtonDev"));
    auto* devButtons = new QHBoxLayout(pnButtonDev);
    btnInserirInvDev = new BitButton(QStringLiteral("Incluir"), pnButtonDev);
    btnInserirInvDev->setObjectName(QStringLiteral("btnInserirInvDev"));
    btnExcluirInvDev = new BitButton(QStringLiteral("Excluir"), pnButtonDev);
    btnExcluirInvDev->setObjectName(QStringLiteral("btnExcluirInvDev"));
    btnExcluirInvDev->setVisible(false);
    devButtons->addWidget(btnInserirInvDev);
    devButtons->addWidget(btnExcluirInvDev);
    devButtons->addStretch(1);
    returns->addWidget(pnButtonDev);
    dbgInvoiceReturn = grid(tsReturns, "dbgInvoiceReturn", dsInvoiceReturn, {{"IVR_KEY", "Chave"}, {"STATUS", "Status"}});
    returns->addWidget(dbgInvoiceReturn, 1);

    // The remarks are not bound to DVS_OBS. loadInvoice copies the field in, keyEntered may fill
    // in the operation's own text, and btnPostClick hands the result to the posting; a change made
    // here and not saved never reaches the dataset by itself.
    reObs = new QPlainTextEdit(tsObs);
    reObs->setObjectName(QStringLiteral("reObs"));
    (new QVBoxLayout(tsObs))->addWidget(reObs);

    auto* xml = new QVBoxLayout(tsXml);
    DBGrid3 = grid(tsXml, "DBGrid3", dsXml, {{"DVL_STATUS", "Status"}, {"DVL_DATE", "Data"}});
    xml->addWidget(DBGrid3);
    dbrXml = new QPlainTextEdit(tsXml);
    dbrXml->setObjectName(QStringLiteral("dbrXml"));
    // Read-only except between DBGrid3DblClick, which opens it for editing, and dbrXmlEnter, which
    // closes it again.
    dbrXml->setReadOnly(true);
    xml->addWidget(dbrXml, 1);
}

// Stacks the item buttons, the grid and the totals panel, with the stretch on the grid. Most of
// the totals are fields of the item dataset, while freight, insurance, expenses, volumes, discount
// and the grand total belong to the invoice itself.
void TFrmDriveSale::buildItemsPage()
{
    auto* items = new QVBoxLayout(tsItems);
    pnButton = new QFrame(tsItems);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    auto* buttons = new QHBoxLayout(pnButton);
    const auto button = [this](BitButton*& b, const char* name, const char* caption) {
        b = new BitButton(QString::fromLatin1(caption), pnButton);
        b->setObjectName(QString::fromLatin1(name));
    };
    button(btnInserirItem, "btnInserirItem", "Incluir");
    button(BitBtn3, "BitBtn3", "Alterar");
    button(BitBtn4, "BitBtn4", "Excluir");
    for (BitButton* b : {btnInserirItem, BitBtn3, BitBtn4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    items->addWidget(pnButton);

    dbgItemNfe = new DBGrid(tsItems);
    dbgItemNfe->setObjectName(QStringLiteral("dbgItemNfe"));
    dbgItemNfe->setProperty("field", kDriveSaleItemsField);
    dbgItemNfe->setDataSource(dsItemDriveSale);
    dbgItemNfe->setSortOnTitleClick(false);
    dbgItemNfe->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgItemNfe->setColumns(GridColumns({
        {"PRD_ID", "Código"},          {"PRD_CODFISCAL", "Cod. Fiscal"},   {"PRD_DESCRIPTION", "Produto "},
        {"IDS_EMBSALE", "UND"},        {"IDS_QUANTIDY", "Qtde"},           {"IDS_VALUEUNIT", "Valor Unit."},
        {"PRD_TYPEDISCOUNT", "Tipo Descto"}, {"IDS_VALUEDISCOUNT", "Desconto"}, {"IDS_VALUETOT", "Valor Total"},
        {"IDS_NCM", "NCM/SH"},         {"IDS_CST", "CST"},                 {"IDS_CSOSN", "CSOSN"},
        {"CFO_CODE", "CFOP"},          {"IDS_BCICMS", "Base ICMS"},        {"IDS_ALIQICMS", "Aliq. ICMS"},
        {"IDS_VALUEICMS", "Valor ICMS"}, {"IDS_BCST", "Base ST"},          {"IDS_MVAIVA", "MVA"},
        {"IDS_ICMSSTDEBIT", "Aliq. ST"}, {"IDS_ICMSDEBITST", "Débito ST"}, {"IDS_ICMSSTCREDIT", "Aliq. Crédito"},
        {"IDS_ICMSCREDITST", "Crédito ST"}, {"IDS_ICMSST", "Valor ST"},   {"IDS_IPI", "IPI %"},
        {"IDS_VALUEIPI", "Valor IPI"}, {"IDS_PIS", "PIS %"},               {"IDS_VALUEPIS", "Valor PIS"},
        {"IDS_COFINS", "COFINS %"},    {"IDS_VALUECOFINS", "Valor COFINS"}, {"IDS_CSTPISSAIDA", "CST PIS"},
        {"IDS_CSTCOFINSSAIDA", "CST COFINS"}, {"IDS_PSOLIQUIDO", "Peso Líquido"}, {"IDS_PSOBRUTO", "Peso Bruto"},
        {"IDS_BCISS", "Base ISS"},     {"IDS_ALIQISS", "Aliq. ISS"},       {"IDS_VALUEISS", "Valor ISS"},
        {"IDS_SERVICE", "Serviço"},    {"IDS_VALTRI", "Trib. Aprox."},     {"IDS_BCUFDEST", "Base UF Dest."},
        {"IDS_FCPUFDEST", "FCP UF Dest."}, {"IDS_ICMSUFDEST", "ICMS UF Dest."}, {"IDS_ICMSUFREMET", "ICMS UF Remet."},
        {"IDS_IPIRETURN", "IPI Devol."},
    }));
    // With this policy Qt shows the widget's own actions as its right-click menu, so adding the
    // two actions below is enough and no menu has to be built.
    dbgItemNfe->setContextMenuPolicy(Qt::ActionsContextMenu);
    TestService1 = new QAction(QStringLiteral("Testar Serviço"), dbgItemNfe);
    TestService1->setObjectName(QStringLiteral("TestService1"));
    Colunas1 = new QAction(QStringLiteral("Definir Colunas"), dbgItemNfe);
    Colunas1->setObjectName(QStringLiteral("Colunas1"));
    dbgItemNfe->addAction(TestService1);
    dbgItemNfe->addAction(Colunas1);
    items->addWidget(dbgItemNfe, 1);

    pnCalculos = new QFrame(tsItems);
    pnCalculos->setObjectName(QStringLiteral("pnCalculos"));
    auto* totals = new QGridLayout(pnCalculos);
    int column = 0;
    int row = 0;
    // Places one total per call, nine to a line, with the label above the edit: line r uses grid
    // rows 2r and 2r + 1. The ninth call, dbeTotIpiReturn, fills column 8 and moves to the next
    // line, so the tenth, dbeFreight, lands in column 0 with its label in row 2 and its edit in
    // row 3. The order of the calls is therefore the layout, and one put in the middle shifts all
    // that follow.
    const auto total = [&](const char* name, const char* caption, DataSource* source, const char* field, bool readOnly,
                           bool visible = true) {
        auto* e = new DBCurrencyEdit(pnCalculos);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        // Computed totals refuse the focus as well as typing, so the Tab key goes straight to the
        // amounts that can be keyed.
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        auto* label = new QLabel(QString::fromUtf8(caption), pnCalculos);
        totals->addWidget(label, row * 2, column);
        totals->addWidget(e, row * 2 + 1, column);
        label->setVisible(visible);
        e->setVisible(visible);
        if (++column == 9) {
            column = 0;
            ++row;
        }
        return e;
    };
    total("dbeTotProducts", "Total Produtos", dsItemDriveSale, "TOTITEMGERAL", true);
    total("dbeTotBase", "Base Calculo", dsItemDriveSale, "TOTBASECALC", true);
    total("dbeTotIcms", "Vlr ICMS", dsItemDriveSale, "TOTVALUEICMS", true);
    total("dbeTotStBase", "B. Calc. ST", dsItemDriveSale, "TOTALBASECALST", true);
    total("dbeTotSt", "Vlr ICMS ST", dsItemDriveSale, "TOTICMSST", true);
    total("dbeTotIpi", "Valor IPI", dsItemDriveSale, "TOTVALUEIPI", true);
    total("dbeTotIss", "Valor ISS", dsItemDriveSale, "TOTALVALUEISS", true);
    total("dbeTotTax", "Trib. Aprox.", dsItemDriveSale, "TOTVALTRI", true);
    total("dbeTotIpiReturn", "IPI Devol.", dsItemDriveSale, "TOTVALIPIDEV", true);
    total("dbeFreight", "Frete", dsDriveSale, "DVS_VALUEFRETE", false);
    total("dbeInsurance", "Seguro", dsDriveSale, "DVS_VALUESEG", false);
    total("dbeExpenses", "Outras Desp", dsDriveSale, "DVS_VALUEDESP", false);
    total("dbeVolumes", "Volumes", dsDriveSale, "DVS_QUANTIDY", false);
    // This shows the discount held in the invoice, which runItemDialog and BitBtn4Click set to the
    // sum of the items' discounts. The one the user types goes into reVlrDscto and is read only on
    // saving.
    rdbValueDiscount = total("rdbValueDiscount", "Desconto", dsDriveSale, "DVS_VALUEDISCOUNT", true);
    dbeVlrTotalGeral = total("dbeVlrTotalGeral", "Valor Total", dsDriveSale, "DVS_VALUETOTGERAL", true);
    // These five are bound like the others but hidden. They still use up places: after the fifteen
    // visible totals they take columns 6 to 8 of the second line and columns 0 and 1 of the third,
    // where a hidden widget takes no room.
    for (const auto& hidden : std::initializer_list<std::pair<const char*, const char*>>{
             {"dbeTotQuantity", "TOTITEMQTDE"}, {"dbeTotNetWeight", "TOTPSOLIQUIDO"}, {"dbeTotGrossWeight", "TOTPSOBRUTO"},
             {"dbeTotIssBase", "TOTALBCISS"}, {"dbeTotItemsNet", "TOTITEMVALDESC"}})
        total(hidden.first, "", dsItemDriveSale, hidden.second, true, false);

    rgTypeDescto = new QGroupBox(QStringLiteral(" Desconto "), pnCalculos);
    rgTypeDescto->setObjectName(QStringLiteral("rgTypeDescto"));
    auto* kinds = new QHBoxLayout(rgTypeDescto);
    rbFixo = new QRadioButton(QStringLiteral("Fixo"), rgTypeDescto);
    rbFixo->setObjectName(QStringLiteral("rbFixo"));
    rbPercentual = new QRadioButton(QStringLiteral("Percentual"), rgTypeDescto);
    rbPercentual->setObjectName(QStringLiteral("rbPercentual"));
    kinds->addWidget(rbFixo);
    kinds->addWidget(rbPercentual);
    // The totals use columns 0 to 8, so column 9 is free for the kind of discount, and for its
    // amount two rows further down.
    totals->addWidget(rgTypeDescto, 0, 9, 2, 1);
    reVlrDscto = new QLineEdit(pnCalculos);
    reVlrDscto->setObjectName(QStringLiteral("reVlrDscto"));
    reVlrDscto->setProperty("field", kDriveSaleDiscountField);
    reVlrDscto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This only keeps letters and signs out. An empty text passes, and so does one such as
    // "1,2,3", so whether it is an amount is decided by ParseAmount in btnPostClick, which falls
    // back to Money() when it gets no value.
    reVlrDscto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), reVlrDscto));
    totals->addWidget(reVlrDscto, 2, 9, 2, 1);
    items->addWidget(pnCalculos);
    // Comes last because it writes to the radio buttons and the amount edit made just above.
    resetDiscount();
}

// The delivery, carrier and vehicle codes are wired by hand in the same way as the header's: an
// entry in m_keyEdits, the code field's trigger and a search button, the last two calling
// searchKey. Leaving out one of the three would make that code behave unlike the others.
void TFrmDriveSale::buildTransportPages()
{
    FieldPanel delivery(tsDelivery, dsDriveSale);
    dbeIdDelivery = delivery.addEdit(QStringLiteral("dbeIdDelivery"), QStringLiteral("Endereço de Entrega"),
                                     QStringLiteral("PPD_ID"), 0, 0);
    m_keyEdits.insert(dbeIdDelivery, DriveSaleKey::Delivery);
    InstallCodeField(dbeIdDelivery, Guarded(this, QStringLiteral("dbeIdDelivery"), [this] { searchKey(dbeIdDelivery); }));
    btnPeopleDelivery = delivery.addSearchButton(QStringLiteral("btnPeopleDelivery"), 0, 1);
    ConnectGuarded(btnPeopleDelivery, &QPushButton::clicked, this, [this] { searchKey(dbeIdDelivery); });
    // keyEntered looks this edit up by its object name and moves the cursor here once the address
    // is found. The name must therefore stay the same in both places, and the edit is set to
    // accept the focus although it only shows a value. The carrier's address and the vehicle's
    // plate below work alike.
    ShowOnly(delivery.addEdit(QStringLiteral("dbeAddressDelivery"), QStringLiteral("Endereço"), QStringLiteral("PPD_ADDRESS"), 0, 2, 4))
        ->setFocusPolicy(Qt::StrongFocus);
    ShowOnly(delivery.addEdit(QStringLiteral("dbeNumberDelivery"), QStringLiteral("Número"), QStringLiteral("PPD_NUMBER"), 0, 6));
    ShowOnly(delivery.addEdit(QStringLiteral("dbeNeighborDelivery"), QStringLiteral("Bairro"), QStringLiteral("PPD_NEIGHBOR"), 1, 0, 3));
    ShowOnly(delivery.addEdit(QStringLiteral("dbeCepDelivery"), QStringLiteral("CEP"), QStringLiteral("PPD_CEP"), 1, 3));
    ShowOnly(delivery.addEdit(QStringLiteral("dbeCityDelivery"), QStringLiteral("Cidade"), QStringLiteral("CITDELIVERY"), 1, 4, 2));
    ShowOnly(delivery.addEdit(QStringLiteral("dbeUfDelivery"), QStringLiteral("UF"), QStringLiteral("CITUFDELIVERY"), 1, 6));

    FieldPanel transport(tsTransport, dsDriveSale);
    dbeIdTransp = transport.addEdit(QStringLiteral("dbeIdTransp"), QStringLiteral("Transportadora"), QStringLiteral("TPR_ID"), 0, 0);
    m_keyEdits.insert(dbeIdTransp, DriveSaleKey::Carrier);
    InstallCodeField(dbeIdTransp, Guarded(this, QStringLiteral("dbeIdTransp"), [this] { searchKey(dbeIdTransp); }));
    btnIdTrans = transport.addSearchButton(QStringLiteral("btnIdTrans"), 0, 1);
    ConnectGuarded(btnIdTrans, &QPushButton::clicked, this, [this] { searchKey(dbeIdTransp); });
    transport.addDisplayEdit(QStringLiteral("dbeNameTransp"), QStringLiteral("TPR_NAME"), 0, 2, 3);
    ShowOnly(transport.addEdit(QStringLiteral("DBEADDRESSTRANSP"), QStringLiteral("Endereço"), QStringLiteral("TPR_ADDRESS"), 0, 5, 3))
        ->setFocusPolicy(Qt::StrongFocus);
    ShowOnly(transport.addEdit(QStringLiteral("dbeCityTransp"), QStringLiteral("Cidade"), QStringLiteral("CITTRANSPORT"), 0, 8));
    ShowOnly(transport.addEdit(QStringLiteral("dbeUfTransp"), QStringLiteral("UF"), QStringLiteral("CITUFTRANSPORT"), 0, 9));
    dbeIdVehicle = transport.addEdit(QStringLiteral("dbeIdVehicle"), QStringLiteral("Veículo"), QStringLiteral("VHC_ID"), 1, 0);
    m_keyEdits.insert(dbeIdVehicle, DriveSaleKey::Vehicle);
    InstallCodeField(dbeIdVehicle, Guarded(this, QStringLiteral("dbeIdVehicle"), [this] { searchKey(dbeIdVehicle); }));
    BtnIdVehicle = transport.addSearchButton(QStringLiteral("BtnIdVehicle"), 1, 1);
    ConnectGuarded(BtnIdVehicle, &QPushButton::clicked, this, [this] { searchKey(dbeIdVehicle); });
    ShowOnly(transport.addEdit(QStringLiteral("dbePlaqueVehicle"), QStringLiteral("Placa"), QStringLiteral("VHC_PLAQUE"), 1, 2))
        ->setFocusPolicy(Qt::StrongFocus);
    ShowOnly(transport.addEdit(QStringLiteral("dbeUfVehicle"), QStringLiteral("UF"), QStringLiteral("CITUFVEHICLE"), 1, 3));
    transport.addEdit(QStringLiteral("dbeEspec"), QStringLiteral("Espécie"), QStringLiteral("DVS_ESPEC"), 2, 0, 2,
                      DBEdit::CharCase::Upper);
    transport.addEdit(QStringLiteral("dbeMark"), QStringLiteral("Marca"), QStringLiteral("DVS_MARK"), 2, 2, 2, DBEdit::CharCase::Upper);
    transport.addEdit(QStringLiteral("dbeNumTr"), QStringLiteral("Numeração"), QStringLiteral("DVS_NUMTR"), 2, 4, 2);
    transport.addCurrencyEdit(QStringLiteral("dbePesoMcb"), QStringLiteral("Peso Bruto"), QStringLiteral("DVS_PESOMCB"), 2, 6);
    transport.addCurrencyEdit(QStringLiteral("dbePesoKlg"), QStringLiteral("Peso Líquido"), QStringLiteral("DVS_PESOKLG"), 2, 7);
}

// Turns the field named in an Outcome into the control to point the user at. The special cases
// come first: the items and returns marks have no edit of their own and lead to the button that
// adds a row. Then the key columns are matched through m_keyEdits, so a refusal on the customer's
// column gives dbePeop. Whatever is left goes to the general search by field name.
QWidget* TFrmDriveSale::controlOf(const QString& field) const
{
    if (field == kDriveSaleItemsField)
        return btnInserirItem;
    if (field == kDriveSaleReturnsField)
        return btnInserirInvDev;
    if (field == kDriveSaleDiscountField)
        return reVlrDscto;
    if (field == QLatin1String("DVS_DATE"))
        return dtVenda;
    if (field == QLatin1String("DVS_ONEVENCTO"))
        return dtVenctoOne;
    if (field == QLatin1String("DVS_VALUETOTGERAL"))
        return dbeVlrTotalGeral;
    for (auto it = m_keyEdits.constBegin(); it != m_keyEdits.constEnd(); ++it)
        if (DriveSaleKeyColumn(it.value()) == field)
            return it.key();
    return FindFieldControl(this, field);
}

// Works the whole state out anew from the module and keeps nothing of its own, so it can be called
// at any time and twice in a row. It also overwrites captions and enabled states set elsewhere, so
// a lasting change to one of these controls belongs in DriveSaleScreen and not in a click handler.
void TFrmDriveSale::refresh()
{
    const DriveSaleScreenState s = DriveSaleScreen(*m_dm);
    // The buttons follow the invoice's state, whatever was clicked before.
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnSearch)})
        b->setEnabled(!s.editing);
    btnPost->setEnabled(s.editing);
    btnCancel->setEnabled(s.editing);
    // Disabling a panel in Qt disables all it holds, so the header's edits and search buttons need
    // no handling one by one.
    pnDados->setEnabled(s.editing);
    btnNfe->setEnabled(s.nfeEnabled);
    btnNfe->setText(s.nfeCaption);
    // The correction letter button shares its condition with the access key, so the letter is
    // offered only while the key is on view.
    for (QWidget* w : {static_cast<QWidget*>(lblKeyAccess), static_cast<QWidget*>(dbeKeyAccess),
                       static_cast<QWidget*>(btnCCe)})
        w->setVisible(s.keyVisible);
    lblNro->setVisible(s.numberVisible);
    dbeNroNfe->setVisible(s.numberVisible);
    pnCalculos->setEnabled(s.editing);
    for (QWidget* w : {tsDelivery, tsTransport, tsObs})
        w->setEnabled(s.editing);
    StatusBar1->setPanelText(1, s.statusText);
    btnDelete->setText(s.deleteCaption);
    StatusBar1->setPanelText(2, s.environmentText);
    StatusBar1->setPanelText(3, s.emissionText);
    pnButton->setEnabled(s.itemButtons);
    pnButtonDev->setEnabled(s.itemButtons);
}

// Goes back to a percentage with the amount of an empty Money(). The two controls belong to the
// window and not to the invoice, and btnPostClick reads them on each save; without this reset a
// discount typed for one invoice would be applied to the next one saved.
void TFrmDriveSale::resetDiscount()
{
    rbPercentual->setChecked(true);
    reVlrDscto->setText(FormatAmount(Money(), 2));
}

// The company whose invoices are looked up by number. Zero means none was chosen, and the COMPANY
// parameter then fills it and stays in force until a search, a new invoice or a save changes it. A
// parameter that is empty or not a number gives 0, so it is simply asked for again next time.
int TFrmDriveSale::invoiceCompany()
{
    if (SearchCompanyId == 0)
        SearchCompanyId = m_dm->Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
    return SearchCompanyId;
}

void TFrmDriveSale::applyGridColumns()
{
    const Session& session = CurrentSession();
    ApplyGridColumns(session.connection(), dbgItemNfe, QString::fromLatin1(kGridName), QString::number(session.user().id));
}

void TFrmDriveSale::FormShow()
{
    TFrmPadraoCad1::FormShow();
    applyGridColumns();
    pgcDadosNf->setCurrentIndex(0);
    refresh();
}

// The focused control and the Enter test are taken before the base handler runs, because it
// receives the key by reference and can change it or move the focus. The steps after it must act
// on the control in which the key was pressed.
void TFrmDriveSale::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = isEnter(key);
    // Any key in the code box clears the discount, not only Enter, since another invoice is about
    // to be named.
    if (focus == edtCodigo)
        resetDiscount();
    // A company code being changed no longer names the company shown.
    if (focus == dbeIdCompany && !(enter && !dbeIdCompany->text().trimmed().isEmpty()))
        clearCompanyNames();
    // Enter on the delivery date skips ahead to the first due date when a payment form is already
    // filled in, and otherwise goes to the next control. Setting the key to 0 and returning here
    // keeps the base handler from moving the focus a second time.
    if (enter && focus == DtEntrega) {
        key = 0;
        if (!dbePaymentId->text().trimmed().isEmpty())
            FocusControl(dtVenctoOne);
        else
            FocusNext();
        return;
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    // Enter in the code box loads that invoice; in a code edit of m_keyEdits it looks the code up.
    // An empty code edit is passed over, so the user can leave it blank and go on. The cast holds
    // because only DBEdit controls are put in that map.
    if (focus == edtCodigo)
        loadInvoice();
    else if (m_keyEdits.contains(focus) && !static_cast<DBEdit*>(focus)->text().trimmed().isEmpty())
        keyEntered(focus);
}

bool TFrmDriveSale::eventFilter(QObject* watched, QEvent* event)
{
    // The check runs while the focus is leaving, but the event is not swallowed: it goes on to the
    // control, which has to finish its own handling of the loss of focus.
    if (watched == dtVenctoOne && event->type() == QEvent::FocusOut && m_dm->Editing())
        RunGuarded(this, QStringLiteral("dtVenctoOneExit"), [this] { dueDateLeft(); });
    // Plain Enter is taken over on the XML grid, and in the text only while it is being edited.
    // Shift+Enter falls through to the control, which leaves a way to type a line break during the
    // editing, as plain Enter would end it.
    if ((watched == DBGrid3 || watched == dbrXml) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (watched == DBGrid3)
                RunGuarded(this, QStringLiteral("DBGrid3KeyDown"), [this] { DBGrid3DblClick(); });
            else if (m_xmlEditing)
                RunGuarded(this, QStringLiteral("dbrXmlKeyDown"), [this] { dbrXmlEnter(); });
            else
                return TFrmPadraoCad1::eventFilter(watched, event);
            return true;
        }
    }
    return TFrmPadraoCad1::eventFilter(watched, event);
}

// Blanks the company's name, city and state and also TNF_ID, so that none of them stays beside a
// code that is being changed. Outside editing it does nothing, because the fields then belong to a
// stored invoice that is only being viewed.
void TFrmDriveSale::clearCompanyNames()
{
    if (!m_dm->Editing())
        return;
    for (const char* n : {"COP_NAME", "CITCOMPANY", "CITUF", "TNF_ID"})
        m_dm->cdsDriveSale->FieldByName(QString::fromLatin1(n))->clear();
}

// For the simple codes: of a failed lookup only the field is kept, for placing the cursor, and the
// message is replaced by the caller's text. The lookup's own reason is therefore not shown, unlike
// in the customer's case, which does not come through here.
bool TFrmDriveSale::lookUp(DriveSaleKey kind, const QString& refusal, int arg)
{
    const Outcome found = LoadDriveSaleHeader(*m_dm, kind, arg);
    if (found.ok())
        return true;
    ShowOutcome(this, Outcome::Refusal(found.field, refusal), [this](const QString& f) { return controlOf(f); });
    return false;
}

// Looks the typed code up and, when it is found, leads the cursor along the keying order: company,
// operation, customer, delivery date; then payment form to first due date, and salesman to the
// button that adds items. On a refusal it returns false and leaves that path, so the user can
// correct the code.
bool TFrmDriveSale::keyEntered(QWidget* edit)
{
    if (!m_dm->Editing())
        return false;
    // The edit must be one registered in m_keyEdits. For an unknown one value() would return the
    // enum's zero value and a wrong code would be looked up; FormKeyDown tests for that before
    // calling.
    switch (m_keyEdits.value(edit)) {
    case DriveSaleKey::Company:
        if (!lookUp(DriveSaleKey::Company, QStringLiteral("O campo Empresa é inválido")))
            return false;
        FocusControl(dbeTypeOperationId);
        return true;
    case DriveSaleKey::TypeOperation:
        if (!lookUp(DriveSaleKey::TypeOperation, QStringLiteral("O campo Tipo de Operação é inválido!")))
            return false;
        // The operation's standard remark goes in only when the box is empty, so text already
        // keyed is kept. It has to wait for the lookup above, as it belongs to the operation just
        // found.
        if (reObs->toPlainText().isEmpty())
            reObs->setPlainText(m_dm->cdsDriveSale->FieldByName(QStringLiteral("TPT_OBS"))->asString());
        FocusControl(dbePeop);
        return true;
    case DriveSaleKey::Customer: {
        // The customer is the one code whose lookup can stop at a question, so it runs with the
        // answers given so far instead of through lookUp. Only a customer that was not found gets
        // this screen's wording, and only while the invoice is still being edited; other refusals
        // keep the text the lookup gave them.
        const Outcome found = RunConfirmed(
            this,
            [this](const Confirmations& answers) {
                Outcome r = LoadDriveSaleHeader(*m_dm, DriveSaleKey::Customer, 0, answers);
                if (r.kind == Outcome::NotFound && m_dm->Editing())
                    r.message = QStringLiteral("O campo cliente é inválido");
                return r;
            },
            [this](const QString& f) { return controlOf(f); });
        // A no to the overdue titles drops the invoice being keyed.
        if (found.kind == Outcome::Nothing) {
            btnCancelClick();
            return false;
        }
        if (!found.ok())
            return false;
        FocusControl(DtEntrega);
        return true;
    }
    case DriveSaleKey::Payment:
        if (!lookUp(DriveSaleKey::Payment, QStringLiteral("O campo forma de pagamento é inválido")))
            return false;
        FocusControl(dtVenctoOne);
        return true;
    case DriveSaleKey::Salesman:
        if (!lookUp(DriveSaleKey::Salesman, QStringLiteral("O Campo Vendedor é Inválido")))
            return false;
        pgcDadosNf->setCurrentIndex(0);
        FocusControl(btnInserirItem);
        return true;
    case DriveSaleKey::Delivery:
        if (!lookUp(DriveSaleKey::Delivery, QStringLiteral("O Endereço de Entrega é inválido")))
            return false;
        FocusControl(findChild<QWidget*>(QStringLiteral("dbeAddressDelivery")));
        return true;
    case DriveSaleKey::Carrier:
        if (!lookUp(DriveSaleKey::Carrier, QStringLiteral("O Transporte é inválido")))
            return false;
        FocusControl(findChild<QWidget*>(QStringLiteral("DBEADDRESSTRANSP")));
        return true;
    case DriveSaleKey::Vehicle:
        if (!lookUp(DriveSaleKey::Vehicle, QStringLiteral("O Veículo de Transporte é inválido")))
            return false;
        FocusControl(findChild<QWidget*>(QStringLiteral("dbePlaqueVehicle")));
        return true;
    }
    return false;
}

// Lets the user pick a code from a search window and writes it to the column of that key. It does
// not look the code up: the cursor goes back to the edit, where Enter runs keyEntered as for a
// typed code. When nothing is chosen the row is empty and the field keeps its value.
void TFrmDriveSale::searchKey(QWidget* edit)
{
    if (!m_dm->Editing())
        return;
    ClientDataSet* sale = m_dm->cdsDriveSale;
    QString caption;
    int kind = 0;
    SearchFilters filters;
    const DriveSaleKey key = m_keyEdits.value(edit);
    switch (key) {
    case DriveSaleKey::Company:
        caption = QStringLiteral("Consulta Empresa");
        kind = skCompany;
        break;
    case DriveSaleKey::TypeOperation:
        // Operations are searched within one company, whose code becomes the filter a few lines
        // down, so a blank company is refused before the window opens.
        if (dbeIdCompany->text().trimmed().isEmpty()) {
            ShowOutcome(this, Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O Campo empresa deve ser preenchido!")),
                        [this](const QString&) { return dbeIdCompany; });
            return;
        }
        caption = QStringLiteral("Consulta Tipo de Operação");
        kind = skTypeOperation;
        filters.KeyFilter = QStringLiteral("2");
        filters.CompanyFilter = dbeIdCompany->text().trimmed();
        break;
    case DriveSaleKey::Customer:
        caption = QStringLiteral("Consulta Clientes");
        kind = skPeople;
        break;
    case DriveSaleKey::Payment:
        caption = QStringLiteral("Consulta Forma de Pagamento");
        kind = skPayment;
        filters.OptionFilter = QStringLiteral("S");
        break;
    case DriveSaleKey::Salesman:
        caption = QStringLiteral("Consulta Vendedor");
        kind = skSalesMan;
        break;
    case DriveSaleKey::Delivery:
        // The customer's code is the filter of the address search, so without a customer there is
        // nothing to narrow it by.
        if (dbePeop->text().trimmed().isEmpty()) {
            ShowOutcome(this,
                        Outcome::Refusal(QStringLiteral("PEO_ID"),
                                         QStringLiteral("O Cliente deve ser informado antes do endereço de entrega!")),
                        [this](const QString&) { return dbePeop; });
            return;
        }
        caption = QStringLiteral("Consulta Endereço de Entrega");
        kind = skPeopleDelivery;
        filters.KeyFilter = dbePeop->text().trimmed();
        break;
    case DriveSaleKey::Carrier:
        caption = QStringLiteral("Consulta Transporte");
        kind = skTransport;
        break;
    case DriveSaleKey::Vehicle:
        caption = QStringLiteral("Consulta Veículo");
        kind = skVehicle;
        break;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    if (!row.isEmpty())
        sale->FieldByName(DriveSaleKeyColumn(key))->setValue(row.value(QStringLiteral("Codigo")));
    // Done after a cancelled search too, so the cursor returns to the edit the search was started
    // from, on whichever tab it lies.
    FocusOnItsPage(edit, this);
}

// Takes both dates from the controls and not from the dataset. It runs while the focus is still
// leaving the edit, so it must not depend on whether the new date has been written to its field
// yet.
bool TFrmDriveSale::dueDateLeft()
{
    return ShowOutcome(this, CheckFirstDueDate(dtVenctoOne->value(), dtVenda->value(), QStringLiteral("DVS_ONEVENCTO")),
                       [this](const QString& f) { return controlOf(f); });
}

// The hourglass while the authority is reached.
static void ShowWaitCursor(bool on)
{
    // Passed to the services as their busy signal. Calls with true and false must come in pairs:
    // Qt stacks these cursors, and one push left over would keep the hourglass on the whole
    // program.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Reads the invoice whose number stands in edtCodigo, for the company of invoiceCompany, and
// finishes what was left undone on it. It does nothing during editing, since opening an invoice
// would replace the records being keyed. An exception is written to the log and not shown; the
// focus, the discount and refresh are dealt with in either case, so the screen matches whatever
// was loaded.
void TFrmDriveSale::loadInvoice()
{
    if (m_dm->Editing())
        return;
    const QString code = edtCodigo->text().trimmed();
    if (code.isEmpty())
        return;
    try {
        // A text that is not a number becomes 0 here and is looked up like any other number. When
        // no invoice is found, the dataset is closed instead of being left open and empty.
        m_dm->OpenInvoice(code.toInt(), invoiceCompany());
        if (!m_dm->HasInvoice()) {
            m_dm->cdsDriveSale->Close();
        } else {
            // An invoice kept without instalments gets them now.
            if (const Outcome payments = CompleteDriveSalePayments(*m_dm); !payments.ok())
                ShowOutcome(this, payments);
            // A document sent without a protocol kept is asked for by its key.
            recoverProtocolOnLoad();
            // A cancellation recorded without all its follow-ups is finished now.
            if (DmConexao) {
                // The service answers Nothing when there is nothing to report, and that is passed
                // over, so an ordinary load brings up no message.
                DriveSaleEventService events(*m_dm, *DmConexao);
                if (const Outcome finished = events.FinishCancellation(); finished.kind != Outcome::Nothing)
                    ShowOutcome(this, finished);
            }
            // Read after the steps above on purpose: the recovery of a protocol may open the
            // invoice again, and the remark should come from the records that end up on screen. A
            // null remark clears what the invoice before it left in the box.
            const DataField* obs = m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_OBS"));
            reObs->setPlainText(obs->isNull() ? QString() : obs->asString());
            pgcDadosNf->setCurrentIndex(0);
            applyGridColumns();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Nota de Venda( ") + QString::fromUtf8(e.what()) + QStringLiteral(" )"));
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
    resetDiscount();
    refresh();
}

// Asks for a missing protocol only when there is something to ask by: an access key and at least
// one kept XML, with the protocol number empty and the status not yet "P". So an invoice at "O"
// with a key and an XML but no protocol is asked for, and the same one without an XML is left
// alone.
void TFrmDriveSale::recoverProtocolOnLoad()
{
    if (!DmConexao || !m_dm->HasInvoice())
        return;
    const ClientDataSet& sale = *m_dm->cdsDriveSale;
    const auto text = [&sale](const char* name) { return sale.FieldByName(QString::fromLatin1(name))->asString().trimmed(); };
    const QString key = text("DVS_KEYACCESS");
    if (text("DVS_STATUS") == QLatin1String("P") || key.isEmpty() || !text("DVS_NUMBERPROT").isEmpty() ||
        m_dm->cdsXmlSale->IsEmpty())
        return;
    DriveSaleNfeService service(*m_dm, *DmConexao);
    service.SetBusy(ShowWaitCursor);
    // An empty answer means no protocol was obtained, and the loaded records stay. Otherwise the
    // invoice is opened again to show the new state. OpenInvoice is called directly because
    // loadInvoice is the caller, and going through it would lead back here.
    if (!service.RecoverNfeProtocol(key).isEmpty())
        m_dm->OpenInvoice(sale.FieldByName(QStringLiteral("DVS_ID"))->asInteger(), invoiceCompany());
}

// Puts the chosen number in the code box but does not load it; Enter in the box does that. The
// company is set to 0 first, so after a cancelled search invoiceCompany falls back to the
// parameter, while a chosen row brings its own company along with the number.
void TFrmDriveSale::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Venda"), skDriveSale);
    SearchCompanyId = 0;
    if (!row.isEmpty()) {
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
        SearchCompanyId = row.value(QStringLiteral("Empresa")).toInt();
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
    refresh();
}

void TFrmDriveSale::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    edtCodigo->clear();
    // Another invoice's edit must not widen this one's credit, nor another company's
    // search decide where this one is looked up.
    m_state.beginNew();
    SearchCompanyId = 0;
    const Session& session = CurrentSession();
    m_dm->StartNewInvoice(session.user().id, session.user().login);
    applyGridColumns();
    // btnEditClick disables these two for an existing invoice, and refresh does not touch them, so
    // a new invoice has to enable them again.
    dbeTypeOperationId->setEnabled(true);
    btnIdTypeOperation->setEnabled(true);
    TestService1->setEnabled(true);
    reObs->clear();
    pgcDadosNf->setCurrentIndex(0);
    resetDiscount();
    // Must come before the focus is set: it enables the header panel for the new invoice, and a
    // disabled control cannot take the focus.
    refresh();
    // A new invoice that already carries a company has it looked up at once, as if the user had
    // typed it, and keying starts at the operation. Without one the cursor starts at the company.
    if (!dbeIdCompany->text().trimmed().isEmpty()) {
        if (keyEntered(dbeIdCompany))
            FocusControl(dbeTypeOperationId);
    } else {
        FocusControl(dbeIdCompany);
    }
}

// Opens the invoice for editing unless its status and number forbid it or its receivables are
// already settled. A refusal by DriveSaleEditable is silent; the one about receivables is told to
// the user.
void TFrmDriveSale::btnEditClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing())
        return;
    ClientDataSet* sale = m_dm->cdsDriveSale;
    const auto f = [sale](const char* n) { return sale->FieldByName(QString::fromLatin1(n)); };
    if (!DriveSaleEditable(f("DVS_STATUS")->asString(), !f("DVS_NUMBER")->isNull()))
        return;
    // TPT_GERFINAN decides how the receivables are judged. With "S" the edit is refused once a
    // title has a payment date, so one paid title out of three is enough. With "N" paid titles do
    // not matter. Any other value, blank included, is refused with the same warning.
    const QString finance = text(f("TPT_GERFINAN"));
    bool settled = false;
    ClientDataSet* titles = m_dm->cdsAccountReceivable;
    // The rows are read by number, which leaves the current row of the titles where it is.
    for (int row = 0; row < titles->VisibleRowCount(); ++row)
        settled = settled || titles->ValueAt(row, titles->FieldByName(QStringLiteral("ACR_DATEPAYMENT"))->index()).isValid();
    if ((finance == QLatin1String("S") && settled) || (finance != QLatin1String("S") && finance != QLatin1String("N"))) {
        MsgWarning(QStringLiteral("NF-e já baixado no Financeiro!"));
        return;
    }
    TFrmPadraoCad1::btnEditClick();
    edtCodigo->clear();
    // Called before Edit, while the records are still as loaded, so the state starts from the
    // stored invoice and not from one being changed.
    m_state.beginEdit(*m_dm);
    sale->Edit();
    // The operation of an existing invoice stays as it is.
    dbeTypeOperationId->setEnabled(false);
    btnIdTypeOperation->setEnabled(false);
    refresh();
}

// Saves the invoice, going through the posting's questions one by one, and then offers to send it.
// Any way out before the save succeeds leaves the code box unfilled and sends nothing.
void TFrmDriveSale::btnPostClick()
{
    TFrmPadraoCad1::btnPostClick();
    // What is being typed goes into its field when the control is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    if (!m_dm->Editing()) {
        refresh();
        return;
    }
    // These three values live in controls that are not bound to the dataset, so the posting can
    // get them only from here. They are read once, ahead of the loop, so each attempt works with
    // the same ones.
    DriveSalePostInput input;
    input.discountValue = ParseAmount(reVlrDscto->text()).value_or(Money());
    input.discountFixed = rbFixo->isChecked();
    input.observation = reObs->toPlainText();
    const auto controls = [this](const QString& field) { return controlOf(field); };
    Confirmations answers;
    OutcomeWith<int> saved;
    // Each round tries the whole posting with the answers collected so far. When it stops at a
    // question, the answer is added under the question's own text and the posting starts again; a
    // save with two questions thus takes three rounds. The cursor object lives in an inner block,
    // so the hourglass is gone before the question appears.
    for (;;) {
        {
            WaitCursor wait;
            dbgItemNfe->setEnabled(false);
            DriveSalePosting posting(*m_dm, m_state);
            // Lets the posting ask whether a day's cash already has movement. Without the
            // connection module it is given no such test.
            if (DmConexao)
                posting.SetCashDayClosed([](const QDate& day) { return DmConexao->CashHasMovement(day); });
            saved = posting.Post(input, answers);
            dbgItemNfe->setEnabled(true);
        }
        if (!saved.asks())
            break;
        // This question works the other way round from the rest: yes stops the save so the carrier
        // can be keyed, and no goes on. A no here and a yes to any other question both reach the
        // line that records the answer, which keeps the same question from coming up again.
        if (saved.message == DriveSalePosting::CarrierQuestion()) {
            // Yes: the carrier is to be keyed first.
            if (MsgConfirm(saved.message)) {
                FocusField(this, saved.field, controls);
                refresh();
                return;
            }
        } else if (!MsgConfirm(saved.message)) {
            // No to the overdue titles drops the invoice.
            btnCancelClick();
            return;
        }
        answers.add(saved.message);
    }
    refresh();
    // The refusal is shown after refresh, so the control it points to already has its right
    // enabled state when the cursor goes there.
    if (!saved.ok()) {
        ShowOutcome(this, saved, controls);
        return;
    }
    // Both the number and the company must be set before the sending and the loading below,
    // because loadInvoice looks the invoice up by these two.
    edtCodigo->setText(QString::number(saved.value));
    // The invoice is shown again from the company it was saved for.
    SearchCompanyId = m_dm->cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    if (MsgConfirm(QStringLiteral("Deseja Processar NF-E ?"))) {
        btnNfe->setText(kProcessNfeCaption);
        btnNfeClick();
    } else {
        MsgWarning(QStringLiteral("NF-E não processada !"));
    }
    // Also needed when btnNfeClick returns early or the sending was declined: the saved invoice is
    // then shown from the database all the same.
    loadInvoice();
}

// Serves the Cancel button and also keyEntered and btnPostClick, which call it after a no to the
// overdue titles. The module is told to discard only when something is being edited, so calling it
// at another time just resets the screen.
void TFrmDriveSale::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    if (m_dm->Editing())
        m_dm->Discard();
    resetDiscount();
    refresh();
}

// The service decides between two ways out. If Retires says yes, the invoice is withdrawn after
// its questions; otherwise it has to be cancelled, which takes a confirmation and a written
// reason.
void TFrmDriveSale::btnDeleteClick()
{
    TFrmPadraoCad1::btnDeleteClick();
    if (!m_dm->HasInvoice() || m_dm->Editing() || !DmConexao)
        return;
    DriveSaleEventService events(*m_dm, *DmConexao);
    events.SetBusy(ShowWaitCursor);
    if (events.Retires()) {
        RunConfirmed(this, [&events](const Confirmations& answers) { return events.RetireDriveSale(answers); });
        // When the invoice is gone its number leaves the code box too; after a no or a refusal it
        // is still loaded and the number stays.
        if (!m_dm->HasInvoice())
            edtCodigo->clear();
        refresh();
        return;
    }
    // A first call with neither reason nor answers, made to run the checks and obtain the
    // question. If no question comes back, the matter is settled and the result is shown, so the
    // user is not asked for a reason that would serve nothing.
    const Outcome checked = events.CancelDriveSale(QString(), {});
    if (!checked.asks()) {
        ShowOutcome(this, checked);
        refresh();
        return;
    }
    if (!MsgConfirm(checked.message))
        return;
    FrmMotiveCancel = new TFrmMotiveCancel(this);
    // The reason is copied out before the dialog is deleted. A closed dialog and an accepted one
    // with an empty reason are treated alike: nothing is cancelled.
    const QString reason = FrmMotiveCancel->exec() == QDialog::Accepted ? FrmMotiveCancel->reason() : QString();
    delete FrmMotiveCancel;
    if (reason.isEmpty()) {
        MsgInformation(QStringLiteral(" NF-E não Cancelada !"));
        return;
    }
    // The second call carries the reason and the question already answered, so the service can go
    // ahead without asking it again.
    Confirmations yes;
    yes.add(checked.message);
    const Outcome cancelled = events.CancelDriveSale(reason, yes);
    refresh();
    ShowOutcome(this, cancelled);
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

// What the button does follows the invoice's status. "C" and "N" are turned away with a warning,
// "P" opens the print window, and "O" and "W" go on to be sent. Any other status ends here without
// a message.
void TFrmDriveSale::btnNfeClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing())
        return;
    if (!DmConexao)
        return;
    const ClientDataSet& sale = *m_dm->cdsDriveSale;
    // The number and company are copied now because the sending and loadInvoice change the
    // records, and the reference above follows the dataset.
    const int id = sale.FieldByName(QStringLiteral("DVS_ID"))->asInteger();
    const int company = sale.FieldByName(QStringLiteral("COP_ID"))->asInteger();
    const QString status = sale.FieldByName(QStringLiteral("DVS_STATUS"))->asString().trimmed();
    if (status == QLatin1String("C")) {
        MsgWarning(QStringLiteral("NF-E Cancelada! "));
        return;
    }
    if (status == QLatin1String("N")) {
        MsgWarning(QStringLiteral("NF-E Denegada! "));
        return;
    }
    if (status == QLatin1String("P")) {
        // Deletes itself when it closes.
        auto* dialog = new TFrmPrintSale(this, *m_dm);
        dialog->TypeDocument = QStringLiteral("S");
        dialog->exec();
        return;
    }
    if (status != QLatin1String("O") && status != QLatin1String("W"))
        return;
    if (status == QLatin1String("W"))
        WriteLog(QStringLiteral("NF-e Status ") + status);

    // Brings the row of the invoice's own company into cdsCompany; the XML folder and the emission
    // mode below are read from it.
    DmConexao->LoadCompanyMail(company);
    const ClientDataSet& row = *DmConexao->cdsCompany;
    const QString folder = row.IsEmpty() ? QString() : row.FieldByName(QStringLiteral("COP_PATHXML"))->asString().trimmed();
    // mkpath creates the missing folders and also succeeds when they are all there. An empty
    // setting skips the test, so it does not hold up the sending.
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        MsgError(QStringLiteral(" Diretório inexiste para Gerar NF-E: ") + folder);
        return;
    }
    QString justification;
    const QString mode = row.IsEmpty() ? QString() : row.FieldByName(QStringLiteral("COP_MODEEMISSION"))->asString().trimmed();
    // A written reason is asked for only when the company works in SVCAN mode and the invoice is
    // at "O". An invoice marked NORMAL is refused then, before the dialog opens; one at "W" passes
    // by both tests and goes out with an empty justification. Closing the dialog or leaving it
    // blank stops the sending.
    if (mode == QLatin1String("SVCAN") && status == QLatin1String("O")) {
        if (sale.FieldByName(QStringLiteral("DVS_MODEEMISSION"))->asString().trimmed() == QLatin1String("NORMAL")) {
            MsgWarning(QStringLiteral("NF-e feita em Modo NORMAL e Sistema configurado pra usar Modo SCAN!"));
            return;
        }
        TFrmMotiveCancel dialog(this);
        dialog.setWindowTitle(QStringLiteral("Modo SVCAN"));
        dialog.lblText->setText(QStringLiteral("Justificatva SVCAN"));
        if (dialog.exec() == QDialog::Accepted)
            justification = dialog.reason();
        if (justification.isEmpty()) {
            MsgWarning(QStringLiteral("A Emissão da NF-E em modo SCAN deve ser preenchido a Justificativa"));
            return;
        }
    }

    DriveSaleNfeService service(*m_dm, *DmConexao);
    service.SetBusy(ShowWaitCursor);
    const Outcome sent = service.SendDriveSaleNfe(id, company, justification, QString());
    // The code box is filled first because loadInvoice takes the number from it. The reload shows
    // the status the sending left behind, which the test further down relies on.
    edtCodigo->setText(QString::number(id));
    loadInvoice();
    refresh();
    // A sending that went well and has nothing to say stays silent; a failure or a message is
    // shown.
    if (!sent.ok() || !sent.message.isEmpty())
        ShowOutcome(this, sent);
    // The printed form is offered only when the sending succeeded without a warning and the
    // invoice, as read again, is at "P". The success of the call alone is not enough.
    if (sent.ok() && !sent.warns && m_dm->HasInvoice() &&
        m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_STATUS"))->asString().trimmed() == QLatin1String("P") &&
        MsgConfirm(QStringLiteral("Deseja Visualizar o DANFE ? "))) {
        // Deletes itself when it closes.
        auto* dialog = new TFrmPrintSale(this, *m_dm);
        dialog->TypeDocument = QStringLiteral("S");
        dialog->exec();
    }
}

// Sends a correction letter for an invoice already processed and offers to print it. The dialog
// only collects the texts; the sending is done by the event service after it closes.
void TFrmDriveSale::btnCCeClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing() || !DmConexao)
        return;
    // The caption of the button serves as the test: refresh sets it from the invoice's state, and
    // only kDanfeCaption lets the letter through. Changing how that caption is chosen changes who
    // gets past this point.
    if (btnNfe->text() != kDanfeCaption) {
        MsgWarning(QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido processada!"));
        return;
    }
    FrmLetterCorrection = new TFrmLetterCorrection(this);
    // The pointer deletes the dialog on every way out. It has to outlive exec, because its fields,
    // its corrections and its print button are still used after it closes.
    const std::unique_ptr<TFrmLetterCorrection> dialog(FrmLetterCorrection.data());
    dialog->dsLetterCorretion->setDataSet(m_dm->cdsLetterCorretion);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Later loads then look this number up in the invoice's own company and not in the one of an
    // earlier search.
    SearchCompanyId = m_dm->cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    DriveSaleEventService events(*m_dm, *DmConexao);
    events.SetBusy(ShowWaitCursor);
    const Outcome sent = events.SendCorrectionLetter(dialog->fields(), dialog->corrections());
    refresh();
    if (!sent.ok() || !sent.message.isEmpty())
        ShowOutcome(this, sent);
    if (sent.ok() && MsgConfirm(QStringLiteral("Deseja Visualizar a CC-e ? "))) {
        m_dm->cdsLetterCorretion->First();
        dialog->btnImprimirClick();
    }
}

// Unlike the other actions on the invoice, this one is also allowed during editing, since it only
// needs a company. With no company yet it returns in silence, and a company without an environment
// set is reported as not selected.
void TFrmDriveSale::TestServiceClick()
{
    if (!m_dm->HasInvoice() || !DmConexao)
        return;
    const int company = m_dm->cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    if (company == 0)
        return;
    DmConexao->LoadCompanyMail(company);
    const ClientDataSet& row = *DmConexao->cdsCompany;
    if (row.IsEmpty() || row.FieldByName(QStringLiteral("COP_WEBENVIRON"))->asString().trimmed().isEmpty()) {
        MsgWarning(QStringLiteral("Empresa não selecionada!"));
        return;
    }
    DriveSaleNfeService service(*m_dm, *DmConexao);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome tested = service.TestNfeService(company);
    QApplication::restoreOverrideCursor();
    ShowOutcome(this, tested);
}

// Opens the kept XML for editing by hand. It needs a loaded invoice that is not being edited, has
// a protocol and is not cancelled, then the user's yes, and last the supervisor's password, so the
// password is asked for only when the change could go ahead.
void TFrmDriveSale::DBGrid3DblClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing() || m_dm->cdsXmlSale->IsEmpty())
        return;
    const ClientDataSet& sale = *m_dm->cdsDriveSale;
    if (sale.FieldByName(QStringLiteral("DVS_NUMBERPROT"))->asString().trimmed().isEmpty())
        return;
    if (sale.FieldByName(QStringLiteral("DVS_STATUS"))->asString().trimmed() == QLatin1String("C")) {
        MsgWarning(QStringLiteral("NF-E Cancelada! O XML não pode ser alterado."));
        return;
    }
    if (!MsgConfirm(QStringLiteral("Deseja alterar o XML ?")))
        return;
    if (!AskSupervisorPassword(this, m_dm->Connection(), CurrentSession().user().login))
        return;
    // The text is kept so dbrXmlEnter can tell whether anything changed. The flag has to be set
    // along with it: eventFilter reads it to know that Enter in the text now ends the editing.
    XmlBeforeEdit = dbrXml->toPlainText();
    m_xmlEditing = true;
    dbrXml->setReadOnly(false);
    dbrXml->setFocus();
}

// Ends what DBGrid3DblClick began. Only a changed text is handed to the service, so pressing Enter
// straight away stores nothing. The flag and the read-only state are put back first, before any
// message can appear.
void TFrmDriveSale::dbrXmlEnter()
{
    const QString text = dbrXml->toPlainText();
    m_xmlEditing = false;
    dbrXml->setReadOnly(true);
    const int id = m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_ID"))->asInteger();
    if (text != XmlBeforeEdit && DmConexao) {
        DriveSaleNfeService service(*m_dm, *DmConexao);
        const Outcome replaced = service.ReplaceNfeXml(text.toUtf8());
        ShowOutcome(this, replaced);
    }
    XmlBeforeEdit.clear();
    // The invoice is loaded again whether or not the text was replaced, so the pane goes back to
    // what is stored and does not keep a text that was turned down.
    edtCodigo->setText(QString::number(id));
    loadInvoice();
}

// Works on the current item row, which the caller must already have put into insert or edit. When
// the dialog is accepted, the invoice's discount becomes the sum of its items' discounts;
// otherwise false comes back and the discount is left as it was.
bool TFrmDriveSale::runItemDialog()
{
    TFrmItemDriveSale dialog(*m_dm, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_VALUEDISCOUNT"))->setAsMoney(m_dm->SumItemDiscounts());
    return true;
}

// Items can be added only once company, operation and customer are filled in; with one of them
// blank the click does nothing. The new row has to exist before the dialog opens, because the
// dialog edits the current row.
void TFrmDriveSale::btnInserirItemClick()
{
    if (!m_dm->Editing())
        return;
    for (const DBEdit* e : {dbeIdCompany, dbeTypeOperationId, dbePeop})
        if (e->text().trimmed().isEmpty())
            return;
    m_dm->AppendItemRow();
    runItemDialog();
}

void TFrmDriveSale::BitBtn3Click()
{
    ClientDataSet* items = m_dm->cdsItemDriveSale;
    if (!m_dm->Editing() || !items->Active() || items->IsEmpty())
        return;
    // A quantity that rounds to zero together with "N" in IDS_SERVICE marks a row that hangs on
    // another item and is changed through that one. A zero quantity alone is not enough: with any
    // other value in IDS_SERVICE the row can be edited.
    if (FieldMoney(items->FieldByName(QStringLiteral("IDS_QUANTIDY"))).rounded(0).isZero() &&
        text(items->FieldByName(QStringLiteral("IDS_SERVICE"))) == QLatin1String("N")) {
        MsgWarning(QStringLiteral("Este Item não pode ser alterado, para alterar e necessário selecionar o item original!"));
        return;
    }
    items->Edit();
    runItemDialog();
}

// Deletes the current item, and its companion row if there is one, and then brings the invoice's
// discount up to date. An invoice at "P" is left untouched, as is a companion row picked by
// itself.
void TFrmDriveSale::BitBtn4Click()
{
    ClientDataSet* items = m_dm->cdsItemDriveSale;
    if (!m_dm->Editing() || !items->Active() || items->IsEmpty() ||
        text(m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_STATUS"))) == QLatin1String("P"))
        return;
    if (FieldMoney(items->FieldByName(QStringLiteral("IDS_QUANTIDY"))).rounded(0).isZero() &&
        text(items->FieldByName(QStringLiteral("IDS_SERVICE"))) == QLatin1String("N")) {
        MsgWarning(QStringLiteral("Este Item não pode ser excluido, é necessário excluir o item original!"));
        return;
    }
    // Read before the delete, because afterwards the current row is a different one and the
    // product could no longer be told.
    const int product = items->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
    items->Delete();
    // The companion row of a deleted service goes with it.
    const int productColumn = items->FieldByName(QStringLiteral("PRD_ID"))->index();
    const int serviceColumn = items->FieldByName(QStringLiteral("IDS_SERVICE"))->index();
    // Looks for the first row left with the same product and "N" in IDS_SERVICE. Rows are counted
    // from 0 here but records from 1, so a match at row 2 is record 3. The loop must stop after
    // the delete, since the rows below have moved up.
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        if (items->ValueAt(row, productColumn).toInt() == product &&
            items->ValueAt(row, serviceColumn).toString().trimmed() == QLatin1String("N")) {
            items->SetRecNo(row + 1);
            items->Delete();
            ShowOutcome(this, BuildDriveSalePayments(*m_dm, 0));
            break;
        }
    }
    // Comes after both deletes, so the sum no longer counts the rows that went.
    m_dm->cdsDriveSale->FieldByName(QStringLiteral("DVS_VALUEDISCOUNT"))->setAsMoney(m_dm->SumItemDiscounts());
}

// Takes an order or a receipt off the invoice without deleting the link. An order number above 0
// means the row links an order; otherwise the question speaks of a receipt.
void TFrmDriveSale::dbgOrderxPointDblClick()
{
    ClientDataSet* links = m_dm->cdsDrivexOrderxPoint;
    if (!m_dm->Editing() || !links->Active() || links->IsEmpty())
        return;
    const bool order = links->FieldByName(QStringLiteral("ODS_ID"))->asInteger() > 0;
    if (!MsgConfirm(QStringLiteral("Deseja excluir o ") + (order ? QStringLiteral("Pedido") : QStringLiteral("Cupom Fiscal")) +
                    QStringLiteral(" relacionado com a NF-e ? ")))
        return;
    links->Edit();
    // The two fields go together: DOP_STATUS carries the mark, and STATUS is the text the grid
    // shows for it. Setting one alone would make the row say something other than what it holds.
    links->FieldByName(QStringLiteral("DOP_STATUS"))->setAsString(QStringLiteral("I"));
    links->FieldByName(QStringLiteral("STATUS"))->setAsString(QStringLiteral("INATIVO"));
    links->Post();
}

void TFrmDriveSale::Colunas1Click()
{
    const Session& session = CurrentSession();
    ChooseGridColumns(this, session.connection(), dbgItemNfe, QString::fromLatin1(kGridName),
                      QString::number(session.user().id));
}

// Brings orders or counter sales into the invoice being edited, in four steps: check that the
// import is allowed, load the candidates, let the user mark them, import the marked ones. Up to
// the last step the invoice is not changed here, so leaving early costs nothing.
void TFrmDriveSale::importSales(SaleImportKind kind)
{
    if (!m_dm->Editing())
        return;
    const auto controls = [this](const QString& field) { return controlOf(field); };
    if (!ShowOutcome(this, CheckSaleImport(*m_dm, kind), controls))
        return;
    const bool orders = kind == SaleImportKind::Orders;
    // Shared by all the steps: it is filled by the load, marked in the dialog and read by the
    // import. It is declared ahead of the dialog so that it outlives it.
    SalePicker picker;
    {
        WaitCursor wait;
        const Outcome loaded = LoadSaleOrderxEcf(*m_dm, kind, picker);
        if (!loaded.ok()) {
            MsgError(loaded.message);
            return;
        }
    }
    TFrmDriveSalexPointSale dialog(picker, this);
    dialog.setWindowTitle(orders ? QStringLiteral("Pedido de Venda Sem NF-e por forma de Pgto")
                                 : QStringLiteral("Vendas Emissor Fiscal por forma de Pgto"));
    // Accepting an empty list counts as closing the window, since there is nothing to import.
    if (dialog.exec() != QDialog::Accepted || picker.cdsSaleOrderxEcf->IsEmpty())
        return;
    OutcomeWith<SaleImportReport> imported;
    if (orders) {
        WaitCursor wait;
        imported = ImportSales(*m_dm, kind, picker);
    } else {
        // Counter sales show a progress window, which orders do without. Its maximum is the number
        // of marked rows, so with 40 marked the bar is full at position 40. It is hidden before
        // the result is shown, so as not to stand over the message.
        TFrmSplashNfe splash(this);
        splash.setMaximum(picker.MarkedCount());
        splash.showOver();
        WaitCursor wait;
        imported = ImportSales(*m_dm, kind, picker, [&splash](int position) { splash.setPosition(position); });
        splash.hide();
    }
    ShowOutcome(this, imported);
    if (orders)
        FocusControl(dbePaymentId);
}

void TFrmDriveSale::btnOrderSaleClick()
{
    importSales(SaleImportKind::Orders);
}

void TFrmDriveSale::btnEcfClick()
{
    importSales(SaleImportKind::CounterSales);
}

void TFrmDriveSale::btnInserirInvDevClick()
{
    if (!m_dm->Editing())
        return;
    // The new key is prepared in the module before the dialog opens over it. The dialog's result
    // is not read here, so nothing in this method depends on whether it was accepted.
    StartReturnKey(*m_dm);
    TFrmInvoiceReturnSale dialog(*m_dm, this);
    dialog.exec();
}

/*
 * Runs the purchase invoice window: it lays controls over the datasets of its own TDmDriveBuy and
 * turns clicks, Enter and focus changes into calls on m_entry, whose Outcome the handlers show.
 * applyState derives the enabled controls, captions and status panels from the invoice, and two of
 * those captions decide what a click does, so it has to run after a change of state. An imported
 * XML goes from the import dialog through XmlInvoiceHandOver into the invoice, and its path waits
 * in m_entry for the posting. Posting an own invoice leads on to offerProcessing and issueNfe.
 */
#include "purchasing/forms/TFrmDriveBuy.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/forms/TFrmSplashNfe.h"
#include "core/system/gui/FormHelpers.h"
#include "core/helpers/StateCodes.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/base/ProgramDir.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"
#include "purchasing/DriveBuyPosting.h"
#include "purchasing/DriveBuyReport.h"
#include "purchasing/EntryNfeService.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/XmlInvoiceHandOver.h"
#include "purchasing/XmlPurchaseImport.h"
#include "purchasing/forms/EntryNfeDialogs.h"
#include "purchasing/forms/TFrmImportXml.h"
#include "purchasing/forms/TFrmInvoiceReturnBuy.h"
#include "purchasing/forms/TFrmItemDriveBuy.h"
#include "purchasing/forms/TFrmTypeBuy.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"
#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/TFrmProduct.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both have to be
// tested.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Qt stacks override cursors, so one set needs exactly one restore. Tying the pair to a scope
// restores the cursor on an early return or an exception too. The callers close the scope before
// they show an answer, so no message box appears under the hourglass.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The key under which the item grid's columns are looked up, together with the user's id. FormShow
// and acDefineColumnsExecute must pass the same name, or a user's choice would not be found again.
const char* const kGridName = "GRIDSALE";
// These captions also carry state: btnNfeClick, btnCCeClick and btnDeleteClick compare a button's
// text with them to choose the action. Setting either button's text from anything but these
// constants and the plain "&Excluir" would change what a click does.
const QString kImportCaption = QStringLiteral("&Importar XML");
const QString kPrintCaption = QStringLiteral("&Imprimir");
const QString kCancelCaption = QStringLiteral("Canc. NF-&E");

// The hourglass while the authority is reached.
void ShowWaitCursor(bool on)
{
    // Given to EntryNfeService as its busy callback. As override cursors are stacked, a call with
    // true has to be matched by one with false.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// A missing field, a NULL and a field of blanks all come back as an empty string, so callers can
// test status, key and protocol with isEmpty() or a plain comparison without looking for NULL
// first.
QString text(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FieldByName(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// The service of the window's module on the program's connection module.
std::unique_ptr<EntryNfeService> EntryService(TDmDriveBuy& dm)
{
    // DmConexao is dereferenced here without a test, so a caller has to check it for null first,
    // as the five handlers that use this function do. A new service is built for each request and
    // lives as long as the returned pointer.
    auto service = std::make_unique<EntryNfeService>(dm, *DmConexao);
    service->SetBusy(ShowWaitCursor);
    service->SetDataFolder(WorkDir());
    return service;
}

} // namespace

// m_entry receives *m_dm in the initialiser list. Members are initialised in the order the class
// declares them, not the order written here, so m_dm has to be declared before m_entry.
TFrmDriveBuy::TFrmDriveBuy(QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_dm(std::make_unique<TDmDriveBuy>(CurrentSession().connection()))
    , m_products(std::make_unique<ProductService>(DmProduct()))
    , m_entry(*m_dm, DmSupplier())
{
    setWindowTitle(QStringLiteral("Faturamento Entrada     -> NF-e"));
    resize(1100, 700);
    // The window starts without an invoice; loadInvoice or btnInsertClick brings one in later.
    m_dm->cdsDriveBuy->Close();
    dsDriveBuy = new DataSource(this, m_dm->cdsDriveBuy);
    dsDriveBuy->setObjectName(QStringLiteral("dsDriveBuy"));
    dsItemDriveBuy = new DataSource(this, m_dm->cdsItemDriveBuy);
    dsItemDriveBuy->setObjectName(QStringLiteral("dsItemDriveBuy"));
    dsInvoiceReturn = new DataSource(this, m_dm->cdsInvoiceReturn);
    dsInvoiceReturn->setObjectName(QStringLiteral("dsInvoiceReturn"));
    dsXml = new DataSource(this, m_dm->cdsXmlBuy);
    dsXml->setObjectName(QStringLiteral("dsXml"));

    // Three panels: the status, the entry date and the NF-e environment.
    auto* bar = new PanelStatusBar({260, 200, 260}, this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // The base window's bar is taken out of the layout before it is deleted, and StatusBar1 is
    // then pointed at the replacement, because applyState writes the three panels through that
    // pointer.
    layout()->replaceWidget(StatusBar1, bar);
    delete StatusBar1;
    StatusBar1 = bar;

    // The widgets and actions connected below are created by these two calls, so they must come
    // first. The pages also need the header panel already in the layout, since they are inserted
    // right after it.
    buildHeader();
    buildPages();
    btnNfe = addButton(QStringLiteral("btnNfe"), kImportCaption);
    btnNfe->setTag(1);
    btnCCe = addButton(QStringLiteral("btnCCe"), QStringLiteral("CC-E"));
    btnCCe->setTag(1);

    ConnectGuarded(btnNfe, &QPushButton::clicked, this, &TFrmDriveBuy::btnNfeClick);
    ConnectGuarded(btnCCe, &QPushButton::clicked, this, &TFrmDriveBuy::btnCCeClick);
    ConnectGuarded(acTestService, &QAction::triggered, this, &TFrmDriveBuy::TestServiceClick);
    ConnectGuarded(acPrintInvoice, &QAction::triggered, this, &TFrmDriveBuy::acPrintInvoiceExecute);
    ConnectGuarded(dbgXml, &QAbstractItemView::doubleClicked, this, &TFrmDriveBuy::dbgXmlDblClick);
    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmDriveBuy::btnInserirItemClick);
    ConnectGuarded(btnAlterar, &QPushButton::clicked, this, &TFrmDriveBuy::btnAlterarClick);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFrmDriveBuy::BitBtn4Click);
    ConnectGuarded(btnIncluirRet, &QPushButton::clicked, this, &TFrmDriveBuy::btnIncluirRetClick);
    ConnectGuarded(btnExcluirRet, &QPushButton::clicked, this, &TFrmDriveBuy::btnExcluirRetClick);
    ConnectGuarded(acDefineColumns, &QAction::triggered, this, &TFrmDriveBuy::acDefineColumnsExecute);
    ConnectGuarded(dbgItem, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(dbgItem, column); });
    // The window follows the invoice as it changes: state, records and fields.
    ClientDataSet* invoice = m_dm->cdsDriveBuy;
    connect(invoice, &ClientDataSet::stateChanged, this, [this] { applyState(); });
    connect(invoice, &ClientDataSet::dataChanged, this, [this] { applyState(); });
    // Edits to other fields do not call applyState from here. These four do because the enabled
    // controls, the issuer label or the status panels can change with them while the user is still
    // typing. If applyState comes to depend on another field during an edit, its name belongs in
    // this list.
    connect(invoice, &ClientDataSet::fieldChanged, this, [this](DataField* f) {
        if (f->name() == QLatin1String("DVB_STATUS") || f->name() == QLatin1String("DVB_THIRD") ||
            f->name() == QLatin1String("SYS_DATE") || f->name() == QLatin1String("COP_WEBENVIRON"))
            applyState();
    });
    // The XML text is a plain text box, not a bound control, so it has to be refilled by hand when
    // the current row moves or the rows change.
    connect(m_dm->cdsXmlBuy, &ClientDataSet::scrolled, this, [this] { showXml(); });
    connect(m_dm->cdsXmlBuy, &ClientDataSet::dataChanged, this, [this] { showXml(); });
    pgcDados->setCurrentIndex(0);
    applyState();
}

// m_dm is a member and is destroyed as soon as this body ends, while the child controls are
// deleted later, by the QWidget base. Without the loop they would still point at datasets that no
// longer exist.
TFrmDriveBuy::~TFrmDriveBuy()
{
    // The controls let go of the datasets before the module goes with the window.
    for (DataSource* s : {dsDriveBuy, dsItemDriveBuy, dsInvoiceReturn, dsXml})
        s->setDataSet(nullptr);
}

// Builds one code field with its search button and ties both to searchCode. The button goes into
// the next column and is stored through layout.button, the address of the window's member pointer,
// so that member is unset until this has run.
DBEdit* TFrmDriveBuy::codeField(FieldPanel& panel, const CodeFieldLayout& layout, int row, int column)
{
    DBEdit* e = panel.addEdit(QString::fromLatin1(layout.name), QString::fromUtf8(layout.label), QString::fromLatin1(layout.field),
                              row, column);
    // The map from field to kind is what FormKeyDown, codeEntered and searchCode work from. A code
    // field that is not entered here gets no check on Enter, and a lookup for it would yield the
    // default kind.
    m_codeEdits.insert(e, layout.kind);
    InstallCodeField(e, Guarded(this, e->objectName(), [this, e] { searchCode(e); }));
    *layout.button = panel.addSearchButton(QString::fromLatin1(layout.buttonName), row, column + 1);
    ConnectGuarded(*layout.button, &QPushButton::clicked, this, [this, e] { searchCode(e); });
    return e;
}

// Lays the header out on a grid of rows and columns. A code field takes its column and its button
// the next, so the description starts two further on: the company code is in column 5, its button
// in 6 and its name in 7. Moving a code field means moving its description too.
void TFrmDriveBuy::buildHeader()
{
    FieldPanel panel(pnDados, dsDriveBuy);
    // A null label gives a display field without a caption, for descriptions that stand beside
    // their code. With a label, an ordinary edit is made and then turned into one that only shows.
    const auto shown = [&panel](const char* name, const char* label, const char* field, int row, int column,
                                int span = 1) {
        if (!label)
            return panel.addDisplayEdit(QString::fromLatin1(name), QString::fromLatin1(field), row, column, span);
        return ShowOnly(panel.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row,
                                      column, span));
    };

    dbeKeyAccess = panel.addEdit(QStringLiteral("dbeKeyAccess"), QStringLiteral("Chave"), QStringLiteral("DVB_KEYACCESS"), 0, 0,
                                 6, DBEdit::CharCase::Upper);
    // The limits follow the NF-e layout: an access key has 44 digits, a number at most 9, a series
    // at most 3 and a model 2.
    dbeKeyAccess->setCharLimit(44);
    dbeNumber = panel.addEdit(QStringLiteral("dbeNumber"), QStringLiteral("NF-E"), QStringLiteral("DVB_NUMBER"), 0, 6);
    dbeNumber->setCharLimit(9);
    InstallCodeField(dbeNumber);
    dbeSerie = panel.addEdit(QStringLiteral("dbeSerie"), QStringLiteral("Série"), QStringLiteral("DVB_SERIE"), 0, 7);
    dbeSerie->setCharLimit(3);
    dbeModel = panel.addEdit(QStringLiteral("dbeModel"), QStringLiteral("Modelo"), QStringLiteral("DVB_MODELNFE"), 0, 8);
    dbeModel->setCharLimit(2);

    dbeSupId = codeField(panel, {"dbeSupId", "Fornecedor", "SUP_ID", HeaderKind::Issuer, &btnSupplier, "btnSupplier"}, 1);
    // The label is kept because applyState rewrites it: the same SUP_ID field is captioned as
    // supplier for an outside document and as customer for an own invoice.
    lblIssuer = panel.labelFor(dbeSupId);
    lblIssuer->setObjectName(QStringLiteral("lblIssuer"));
    dbeSupName = shown("dbeSupName", nullptr, "SUP_NAME", 1, 2, 4);
    dbeSupDoc = shown("dbeSupDoc", "CNPJ / CPF", "SUP_DOC", 1, 6, 2);
    dbeSupRegistration = shown("dbeSupRegistration", "Insc. Est", "SUP_INSESTADUAL", 1, 8);
    dbeSupCity = shown("dbeSupCity", "Cidade", "CIT_NAME", 1, 9);
    dbeSupState = shown("dbeSupState", nullptr, "CIT_UF", 1, 10);

    dbePaymentId =
        codeField(panel, {"dbePaymentId", "F de Pagto", "PAY_ID", HeaderKind::Payment, &btnPayment, "btnPayment"}, 2);
    dbePaymentDesc = shown("dbePaymentDesc", nullptr, "PAY_DESCRIPTION", 2, 2, 3);
    dtEmissao = panel.addDateEdit(QStringLiteral("dtEmissao"), QStringLiteral("Data da Emissão"), QStringLiteral("DVB_DATE"), 2, 5);
    dbeBudId = panel.addEdit(QStringLiteral("dbeBudId"), QStringLiteral("Pedido"), QStringLiteral("BUD_ID"), 2, 6);
    InstallCodeField(dbeBudId);
    dtRecepcao = panel.addDateEdit(QStringLiteral("dtRecepcao"), QStringLiteral("Recepção"), QStringLiteral("DVB_DATEDELIVERY"),
                                   2, 7);
    dtOneVcto = panel.addDateEdit(QStringLiteral("dtOneVcto"), QStringLiteral("Data do 1º Vencto "),
                                  QStringLiteral("DVB_ONEVENCTO"), 2, 8);
    // Leaving this field makes eventFilter check the due date. A filter is installed on this field
    // and on dbeTypeOperationId alone, and eventFilter knows just these two; another field needs a
    // branch there as well.
    dtOneVcto->installEventFilter(this);

    dbeTypeOperationId = codeField(panel,
                                   {"dbeTypeOperationId", "Tipo de Operação", "TPT_ID", HeaderKind::TypeOperation,
                                    &btnTypeOperation, "btnTypeOperation"},
                                   3);
    dbeTypeOperationId->installEventFilter(this);
    dbeTypeOperDesc = shown("dbeTypeOperDesc", nullptr, "TPT_DESCNF", 3, 2, 3);
    dbeIdCompany =
        codeField(panel, {"dbeIdCompany", "Empresa", "COP_ID", HeaderKind::Company, &btnCompany, "btnCompany"}, 3, 5);
    dbeCompanyName = shown("dbeCompanyName", nullptr, "COP_NAME", 3, 7, 2);
    dbcPrepaid = panel.addCheckBox(QStringLiteral("dbcPrepaid"), QStringLiteral("Frete à pagar"), QStringLiteral("DVB_PREPAID"),
                                   QStringLiteral("S"), QStringLiteral("N"), 3, 9);
    dbeOccId =
        codeField(panel, {"dbeOccId", "C. de Custo", "OCC_ID", HeaderKind::CostCenter, &btnCostCenter, "btnCostCenter"}, 4);
    dbeOccDesc = shown("dbeOccDesc", nullptr, "OCC_DESCRIPTION", 4, 2, 3);
}

// Builds the tabs below the header. Controls bound to dsDriveBuy or dsItemDriveBuy follow their
// dataset by themselves, but cbViaTransp and memXml are plain Qt widgets, so loading, cancelling
// and posting have to fill, clear or read them explicitly.
void TFrmDriveBuy::buildPages()
{
    pgcDados = new QTabWidget(this);
    pgcDados->setObjectName(QStringLiteral("pgcDados"));
    // The cast is unchecked: it relies on the base window using a QVBoxLayout. The pages are
    // inserted directly under the header and get stretch 1 against the header's 0, so spare height
    // goes to the grids.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->insertWidget(outer->indexOf(pnDados) + 1, pgcDados, 1);
    outer->setStretchFactor(pnDados, 0);
    const auto page = [this](const char* name, const QString& title) {
        auto* w = new QWidget(pgcDados);
        w->setObjectName(QString::fromLatin1(name));
        pgcDados->addTab(w, title);
        return w;
    };
    const auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new BitButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setTag(1);
        return b;
    };
    // Read-only amounts are blocked at the data link and also taken out of the focus order, so Tab
    // passes over totals that cannot be typed.
    const auto amount = [](QWidget* parent, const char* name, DataSource* source, const char* field, bool readOnly) {
        auto* e = new DBCurrencyEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };

    tsItems = page("tsItems", QStringLiteral("Itens da Nota"));
    auto* items = new QVBoxLayout(tsItems);
    pnButton = new QFrame(tsItems);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    auto* itemButtons = new QHBoxLayout(pnButton);
    btnInserirItem = button(pnButton, "btnInserirItem", QStringLiteral("Incluir"));
    btnAlterar = button(pnButton, "btnAlterar", QStringLiteral("Alterar"));
    BitBtn4 = button(pnButton, "BitBtn4", QStringLiteral("Excluir"));
    for (BitButton* b : {btnInserirItem, btnAlterar, BitBtn4})
        itemButtons->addWidget(b);
    itemButtons->addStretch(1);
    items->addWidget(pnButton);
    dbgItem = new DBGrid(tsItems);
    dbgItem->setObjectName(QStringLiteral("dbgItem"));
    dbgItem->setDataSource(dsItemDriveBuy);
    // The constructor connects title clicks to SortOnTitleClick, so the grid's own sorting is
    // switched off to keep one click from being handled twice.
    dbgItem->setSortOnTitleClick(false);
    dbgItem->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgItem->setColumns({{QStringLiteral("PRD_ID"), QStringLiteral("Código"), 55},
                         {QStringLiteral("PRD_CODFISCAL"), QStringLiteral("Cod. Fiscal"), 80},
                         {QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("Produto"), 240},
                         {QStringLiteral("PDS_IDSUP"), QStringLiteral("Ref. Fornecedor"), 90},
                         {QStringLiteral("CFO_CODE"), QStringLiteral("CFOP"), 50},
                         {QStringLiteral("IDB_CST"), QStringLiteral("CST"), 40},
                         {QStringLiteral("IDB_EMBSALE"), QStringLiteral("UND"), 40},
                         {QStringLiteral("IDB_QUANTIDY"), QStringLiteral("Qtde"), 70},
                         {QStringLiteral("IDB_VALUEUNIT"), QStringLiteral("Custo"), 80},
                         {QStringLiteral("IDB_VALUETOT"), QStringLiteral("Valor Total"), 90},
                         {QStringLiteral("IDB_BCICMS"), QStringLiteral("Base ICMS"), 80},
                         {QStringLiteral("IDB_VALUEICMS"), QStringLiteral("Vlr ICMS"), 70},
                         {QStringLiteral("IDB_PRICEREP"), QStringLiteral("Custo Rep."), 80},
                         {QStringLiteral("PRD_PRICESALE"), QStringLiteral("Pço Venda"), 80},
                         {QStringLiteral("MARGEM"), QStringLiteral("Margem"), 60},
                         {QStringLiteral("MARKUP"), QStringLiteral("Markup"), 60}});
    // The three actions hang on the grid as its context menu. The grid is not among the widgets
    // applyState disables, so the menu can be opened with or without an edit in progress, and the
    // handlers do their own checks.
    dbgItem->setContextMenuPolicy(Qt::ActionsContextMenu);
    acTestService = new QAction(QStringLiteral("Testar Serviço"), dbgItem);
    acTestService->setObjectName(QStringLiteral("acTestService"));
    dbgItem->addAction(acTestService);
    acPrintInvoice = new QAction(QStringLiteral("Imprimir Nota"), dbgItem);
    acPrintInvoice->setObjectName(QStringLiteral("acPrintInvoice"));
    dbgItem->addAction(acPrintInvoice);
    acDefineColumns = new QAction(QStringLiteral("Definir Colunas"), dbgItem);
    acDefineColumns->setObjectName(QStringLiteral("acDefineColumns"));
    dbgItem->addAction(acDefineColumns);
    items->addWidget(dbgItem, 1);

    pnCalculos = new QFrame(tsItems);
    pnCalculos->setObjectName(QStringLiteral("pnCalculos"));
    auto* totals = new QGridLayout(pnCalculos);
    int column = 0;
    // Puts the caption in row 0 and the amount in row 1 of the same column, then moves on. The
    // general total takes column 0, the eight item totals columns 1 to 8, and the first editable
    // amount column 9, so the order of the calls is the order on screen.
    const auto total = [&](const char* caption, QWidget* w) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption), pnCalculos), 0, column);
        totals->addWidget(w, 1, column++);
    };
    dbeVlrTotalGeral = amount(pnCalculos, "dbeVlrTotalGeral", dsDriveBuy, "DVB_VALUETOTGERAL", true);
    total("Valor Total", dbeVlrTotalGeral);
    // These are read from the item dataset's total fields and cannot be typed over. The four
    // amounts after them are fields of the invoice itself and stay editable during an edit.
    const struct {
        const char* name;
        const char* field;
        const char* caption;
    } aggregates[] = {{"dbeTotProducts", "TOTITEMGERAL", "Total Produtos"}, {"dbeTotQuantity", "TOTITEMQTDE", "Qtde"},
                      {"dbeTotBase", "TOTBASECALC", "Base Calculo"},      {"dbeTotIcms", "TOTVALUEICMS", "Vlr ICMS"},
                      {"dbeTotSt", "TOTICMSST", "Vlr Icms ST"},          {"dbeTotIpi", "TOTVALUEIPI", "Valor IPI "},
                      {"dbeTotFreight", "TOTALVALUEFRETE", "Valor Frete"}, {"dbeTotExpenses", "TOTALVALUEDESP", "Outras Desp"}};
    for (const auto& a : aggregates)
        total(a.caption, amount(pnCalculos, a.name, dsItemDriveBuy, a.field, true));
    dbeBcSt = amount(pnCalculos, "dbeBcSt", dsDriveBuy, "DVB_VALUEBCICMSST", false);
    total("B. Calc. Icms ST", dbeBcSt);
    dbeInsurance = amount(pnCalculos, "dbeInsurance", dsDriveBuy, "DVB_VALUESEG", false);
    total("Valor Seguro", dbeInsurance);
    dbeDiscount = amount(pnCalculos, "dbeDiscount", dsDriveBuy, "DVB_VALUEDISCOUNT", false);
    total("Desconto", dbeDiscount);
    dbeFcpSt = amount(pnCalculos, "dbeFcpSt", dsDriveBuy, "DVB_VALUEFCPST", false);
    total("Vlr Recetido FCP", dbeFcpSt);
    items->addWidget(pnCalculos);

    tsTransport = page("tsTransport", QStringLiteral("Dados de Transporte"));
    FieldPanel transport(tsTransport, dsDriveBuy);
    dbeTprId = codeField(transport, {"dbeTprId", "Transportadora", "TPR_ID", HeaderKind::Transport, &btnTransport, "btnTransport"},
                         0);
    // Column 0 holds the carrier's code and column 1 its button, so the nine display fields run
    // from column 2 to column 10.
    int slot = 2;
    for (const auto& [name, field] : std::initializer_list<std::pair<const char*, const char*>>{
             {"dbeTprName", "TPR_NAME"}, {"dbeTprAddress", "TPR_ADDRESS"}, {"dbeTprNumber", "TPR_NUMBER"},
             {"dbeTprComp", "TPR_COMP"}, {"dbeTprNeighbor", "TPR_NEIGHBOR"}, {"dbeTprCep", "TPR_CEP"},
             {"dbeTprPhone", "TPR_TELEPHONE1"}, {"dbeTprCity", "CITTRANSPORT"}, {"dbeTprState", "CITUFTRANSPORT"}})
        transport.addDisplayEdit(QString::fromLatin1(name), QString::fromLatin1(field), 0, slot++);
    dbeVhcId = codeField(transport, {"dbeVhcId", "Veículo", "VHC_ID", HeaderKind::Vehicle, &btnVehicle, "btnVehicle"}, 1);
    transport.addDisplayEdit(QStringLiteral("dbeVhcDescription"), QStringLiteral("VHC_DESCRIPTION"), 1, 2, 3);
    transport.addDisplayEdit(QStringLiteral("dbeVhcPlaque"), QStringLiteral("VHC_PLAQUE"), 1, 5);

    tsObs = page("tsObs", QStringLiteral("Observações"));
    auto* obs = new QVBoxLayout(tsObs);
    dbmObs = new DBMemo(tsObs);
    dbmObs->setObjectName(QStringLiteral("dbmObs"));
    dbmObs->setDataSource(dsDriveBuy);
    dbmObs->setDataField(QStringLiteral("DVB_OBS"));
    obs->addWidget(dbmObs);

    tsReturn = page("tsReturn", QStringLiteral("Chave [ Ecf  NF-e  Sat ] - Devolução"));
    auto* returns = new QVBoxLayout(tsReturn);
    pnReturnButtons = new QFrame(tsReturn);
    pnReturnButtons->setObjectName(QStringLiteral("pnReturnButtons"));
    auto* returnButtons = new QHBoxLayout(pnReturnButtons);
    btnIncluirRet = button(pnReturnButtons, "btnIncluirRet", QStringLiteral("Incluir"));
    btnExcluirRet = button(pnReturnButtons, "btnExcluirRet", QStringLiteral("Excluir"));
    returnButtons->addWidget(btnIncluirRet);
    returnButtons->addWidget(btnExcluirRet);
    returnButtons->addStretch(1);
    returns->addWidget(pnReturnButtons);
    dbgReturn = new DBGrid(tsReturn);
    dbgReturn->setObjectName(QStringLiteral("dbgReturn"));
    dbgReturn->setDataSource(dsInvoiceReturn);
    dbgReturn->setColumns({{QStringLiteral("MODEL"), QStringLiteral("Modelo"), 60},
                           {QStringLiteral("IVR_KEY"), QStringLiteral("Chave"), 330},
                           {QStringLiteral("IVR_ECF"), QStringLiteral("Nro ECF"), 60},
                           {QStringLiteral("STATUS"), QStringLiteral("Situação"), 70}});
    returns->addWidget(dbgReturn, 1);

    tsImport = page("tsImport", QStringLiteral("Importação"));
    FieldPanel import(tsImport, dsDriveBuy);
    dbeProtDi = import.addEdit(QStringLiteral("dbeProtDi"), QStringLiteral("Nro D.I"), QStringLiteral("DVB_PROTDI"), 0, 0);
    dbeDesemb = import.addEdit(QStringLiteral("dbeDesemb"), QStringLiteral("Desembarque"), QStringLiteral("DVB_DIDESEMB"), 0, 1);
    dbcDesembUf = import.addComboBox(QStringLiteral("dbcDesembUf"), QStringLiteral("UF"), QStringLiteral("DVB_DIDESEMBUF"),
                                     StateAbbreviations() + QStringList{QStringLiteral("EX")}, 0, 2);
    // The choice is stored by its position and not by its text, so the order of the three entries
    // is part of the stored data: a new entry may go at the end but not in between.
    ChoiceStorage byPosition;
    byPosition.kind = ChoiceStorage::Position;
    dbcTpTransp = import.addComboBox(QStringLiteral("dbcTpTransp"), QStringLiteral("Tipo Intermédio"),
                                     QStringLiteral("DVB_DITPTRANSP"),
                                     {QStringLiteral("Conta Própria"), QStringLiteral("Conta Ordem"), QStringLiteral("Encomenda")},
                                     0, 3, 1, byPosition);
    // Not bound to the dataset. loadInvoice uses DVB_DIVIATRANSP as the index and btnPostClick
    // passes the index back as transportWay, so an entry's position must equal the number in its
    // text: "6 - Rodoviaria" is index 6. An index of -1 means nothing is chosen.
    cbViaTransp = new QComboBox(tsImport);
    cbViaTransp->setObjectName(QStringLiteral("cbViaTransp"));
    cbViaTransp->addItems({QStringLiteral("0 - Maritima"), QStringLiteral("1 - Fluvial"), QStringLiteral("2 - Lacustre"),
                           QStringLiteral("3 - Aerea"), QStringLiteral("4 - Postal"), QStringLiteral("5 - Ferroviaria"),
                           QStringLiteral("6 - Rodoviaria"), QStringLiteral("7 - Conduto"), QStringLiteral("8 - MeiosProprios"),
                           QStringLiteral("9 - EntradaSaidaFicta"), QStringLiteral("10 - Courier"),
                           QStringLiteral("11 - Handcarry")});
    cbViaTransp->setCurrentIndex(-1);
    import.place(cbViaTransp, QStringLiteral("Transpote"), 0, 4);
    import.addCurrencyEdit(QStringLiteral("dbePsoBruto"), QStringLiteral("Peso Bruto"), QStringLiteral("DVB_TOTPSOBRUTO"), 0, 5);
    import.addCurrencyEdit(QStringLiteral("dbePsoLiquido"), QStringLiteral("Peso Liquído"), QStringLiteral("DVB_TOTPSOLIQUIDO"),
                           0, 6);

    tsXml = page("tsXml", QStringLiteral("XML"));
    auto* xml = new QVBoxLayout(tsXml);
    dbgXml = new DBGrid(tsXml);
    dbgXml->setObjectName(QStringLiteral("dbgXml"));
    dbgXml->setDataSource(dsXml);
    dbgXml->setColumns({{QStringLiteral("DVB_STATUS"), QStringLiteral("Situação"), 70},
                        {QStringLiteral("DVB_DATE"), QStringLiteral("Data"), 90}});
    xml->addWidget(dbgXml);
    memXml = new QPlainTextEdit(tsXml);
    memXml->setObjectName(QStringLiteral("memXml"));
    // The text opens for typing only after dbgXmlDblClick has passed its checks, and memXmlEnter
    // closes it again.
    memXml->setReadOnly(true);
    xml->addWidget(memXml, 1);
}

// Brings the whole window in line with the invoice. It works everything out afresh from the
// dataset and m_entry and keeps no state of its own, so it may be called at any time and as often
// as needed. Handlers call it even after a failure, because the attempt may have changed the
// dataset's state.
void TFrmDriveBuy::applyState()
{
    // Changing controls here can raise dataset signals that are connected to this same method. The
    // flag makes such a nested call return at once instead of recursing.
    if (m_applying)
        return;
    m_applying = true;
    const bool editing = m_dm->Editing();
    const bool outside = m_entry.OutsideDocument();
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnSearch)})
        b->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    btnNfe->setEnabled(!editing);
    edtCodigo->setEnabled(!editing);
    pnDados->setEnabled(editing);
    // Only the button bars, the totals and the entry pages are disabled outside an edit. The grids
    // are left enabled, so items, returns and stored XML can still be browsed in a loaded invoice.
    for (QWidget* w : {static_cast<QWidget*>(pnButton), static_cast<QWidget*>(pnReturnButtons),
                       static_cast<QWidget*>(pnCalculos), tsTransport, tsObs, tsImport})
        w->setEnabled(editing);
    // Key, number, series and model are open only while an outside document is being edited, where
    // they are copied from the supplier's paper. In an own invoice they cannot be typed.
    for (DBEdit* e : {dbeNumber, dbeSerie, dbeModel}) {
        e->setEnabled(editing && outside);
        e->setFieldReadOnly(!(editing && outside));
    }
    dbeKeyAccess->setFieldReadOnly(!(editing && outside));
    dtEmissao->setEnabled(outside);
    dtRecepcao->setEnabled(outside);
    lblIssuer->setText(outside ? QStringLiteral("Fornecedor") : QStringLiteral("   Cliente"));
    // An own invoice with a key and not cancelled prints and cancels its NF-e.
    const bool nfe = ownWithKey();
    btnDelete->setText(nfe ? kCancelCaption : QStringLiteral("&Excluir"));
    btnNfe->setText(nfe ? kPrintCaption : kImportCaption);
    // The panels are written through StatusBar1, which by now is the three-panel bar set up in the
    // constructor.
    StatusBar1->setPanelText(0, m_entry.StatusPanel());
    StatusBar1->setPanelText(1, m_entry.EntryDatePanel());
    StatusBar1->setPanelText(2, m_entry.EnvironmentPanel());
    m_applying = false;
}

// Shows the XML of the current row of cdsXmlBuy, decoded as UTF-8; memXmlEnter encodes it the same
// way when it stores a change. A closed or empty dataset clears the text, so the previous
// invoice's XML does not stay visible.
void TFrmDriveBuy::showXml()
{
    ClientDataSet* xml = m_dm->cdsXmlBuy;
    memXml->setPlainText(xml->Active() && !xml->IsEmpty()
                             ? QString::fromUtf8(xml->FieldByName(QStringLiteral("DVB_XML"))->asBytes())
                             : QString());
}

void TFrmDriveBuy::FormShow()
{
    TFrmPadraoCad1::FormShow();
    const Session& session = CurrentSession();
    // The columns are kept per user, which is why the session user's id goes along with the grid's
    // name. They are applied on showing the window, over the defaults set in buildPages.
    ApplyGridColumns(session.connection(), dbgItem, QString::fromLatin1(kGridName), QString::number(session.user().id));
    pgcDados->setCurrentIndex(0);
    applyState();
}

// Finds the control an Outcome's field name refers to, so the focus can go there. The three names
// handled first have no bound control to find: the item list stands for its insert button, the
// invoice id for the code box and the transport way for the unbound combo box.
QWidget* TFrmDriveBuy::controlOf(const QString& field) const
{
    if (field == QLatin1String("ITEMS"))
        return btnInserirItem;
    if (field == QLatin1String("DVB_ID"))
        return edtCodigo;
    if (field == QLatin1String("DVB_DIVIATRANSP"))
        return cbViaTransp;
    return FindFieldControl(this, field);
}

// The result tells the caller whether to go on: DueDateLeft and NewInvoice are followed by further
// steps that depend on it.
bool TFrmDriveBuy::showAnswer(const Outcome& outcome)
{
    return ShowOutcome(this, outcome, [this](const QString& field) { return controlOf(field); });
}

// Enter has three uses here: it starts or ends the editing of the XML, loads the invoice whose
// code was typed, or confirms a header field and moves on. The focused widget and the key are
// taken before the base class runs, because the base may move the focus or change the key.
void TFrmDriveBuy::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = isEnter(key);
    // Enter on the XML grid edits the stored XML; in the edited text it stores it.
    if (enter && focus && (focus == dbgXml || dbgXml->isAncestorOf(focus) || (focus == memXml && m_xmlEditing))) {
        // A key of 0 marks the press as used up, so Enter in the XML text stores it and does not
        // add a line.
        key = 0;
        if (focus == memXml)
            memXmlEnter();
        else
            dbgXmlDblClick();
        return;
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    // Runs after the base class, so the jumps below override whatever focus move it made.
    if (focus == edtCodigo) {
        loadInvoice();
    } else if (m_codeEdits.contains(focus)) {
        // The cast holds because codeField is the one place that fills m_codeEdits, and it inserts
        // DBEdit pointers. An empty code is not checked, so the user can pass over an optional
        // field.
        if (!static_cast<DBEdit*>(focus)->text().trimmed().isEmpty())
            codeEntered(focus);
    } else if (focus == dbeBudId) {
        FocusControl(dbeSupId);
    } else if (focus == dbeKeyAccess && m_dm->Editing()) {
        FocusControl(dbeIdCompany);
    } else if (focus == dtRecepcao && !m_dm->cdsDriveBuy->FieldByName(QStringLiteral("PAY_ID"))->isNull()) {
        FocusControl(dbeSupId);
    }
}

// Handles leaving the due date and the operation type, by Tab or mouse as well as by Enter. The
// event is passed on to the base class in every case, so the controls still see their own loss of
// focus.
bool TFrmDriveBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_dm->Editing()) {
        if (watched == dtOneVcto)
            RunGuarded(this, QStringLiteral("dtOneVctoExit"), [this] {
                // A due date that is not accepted takes the focus back after its message.
                if (!showAnswer(m_entry.DueDateLeft()))
                    dtOneVcto->setFocus(Qt::OtherFocusReason);
            });
        else if (watched == dbeTypeOperationId && !dbeTypeOperationId->text().trimmed().isEmpty())
            RunGuarded(this, QStringLiteral("dbeTypeOperationIdExit"), [this] { operationLeft(); });
    }
    return TFrmPadraoCad1::eventFilter(watched, event);
}

// Recalculates items that came from an XML once the operation type has been entered. The item
// editor is built but not shown; only its entry() is needed for the calculation.
void TFrmDriveBuy::operationLeft()
{
    if (!m_entry.ItemsImported)
        return;
    TFrmItemDriveBuy editor(*m_dm, *m_products, this);
    const bool imported = m_entry.ItemsImported;
    // Cleared before the calculation, with the old value passed along, so leaving the field again,
    // for instance because a message takes the focus, does not start a second run.
    m_entry.ItemsImported = false;
    showAnswer(m_entry.RecalcImportedItems(editor.entry(), imported));
}

// Checks a header code and, if it is accepted, moves the focus to the next field to fill in. For
// example, an accepted company leads to the operation type, that to the issue date, and an
// accepted issuer opens the items page at its insert button. A code that is not accepted shows the
// answer and keeps the focus.
bool TFrmDriveBuy::codeEntered(QWidget* edit)
{
    if (!m_dm->Editing())
        return false;
    const HeaderKind kind = m_codeEdits.value(edit);
    const Outcome r = m_entry.HeaderEntered(kind);
    if (!r.ok()) {
        // These two fields are on the transport page. It has to be in front before the focus is
        // set, since a widget on a hidden page cannot take it.
        if (kind == HeaderKind::Transport || kind == HeaderKind::Vehicle)
            pgcDados->setCurrentWidget(tsTransport);
        showAnswer(r);
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    switch (kind) {
    case HeaderKind::Company:
        FocusControl(dbeTypeOperationId);
        break;
    case HeaderKind::TypeOperation:
        FocusControl(dtEmissao);
        break;
    case HeaderKind::Issuer:
        pgcDados->setCurrentWidget(tsItems);
        FocusControl(btnInserirItem);
        break;
    case HeaderKind::Payment:
        FocusControl(dtOneVcto);
        break;
    case HeaderKind::CostCenter:
        FocusControl(dbeOccDesc);
        break;
    case HeaderKind::Transport:
    case HeaderKind::Vehicle:
        FocusNext();
        break;
    }
    return true;
}

// Opens the search that fits the field and puts the chosen code into the invoice. An empty row
// means nothing was chosen, and the field keeps its value. The code is not checked here: the focus
// goes back to the field, and Enter there runs codeEntered.
void TFrmDriveBuy::searchCode(QWidget* edit)
{
    if (!m_dm->Editing())
        return;
    ClientDataSet* invoice = m_dm->cdsDriveBuy;
    QString caption;
    int kind = 0;
    QString field;
    SearchFilters filters;
    const HeaderKind header = m_codeEdits.value(edit);
    // An own invoice is issued to a customer, so the same field then searches people instead of
    // suppliers.
    const bool own = !m_entry.OutsideDocument();
    switch (header) {
    case HeaderKind::Company:
        caption = QStringLiteral("Consulta Empresa");
        kind = skCompany;
        field = QStringLiteral("COP_ID");
        break;
    case HeaderKind::TypeOperation:
        caption = QStringLiteral("Consulta Tipo de Operação");
        kind = skTypeOperation;
        field = QStringLiteral("TPT_ID");
        // Limits the list to operation types of kind 1, the entry ones.
        filters.KeyFilter = QStringLiteral("1");
        break;
    case HeaderKind::Issuer:
        caption = own ? QStringLiteral("Consulta Clientes") : QStringLiteral("Consulta Fornecedores");
        kind = own ? skPeople : skSupplier;
        field = QStringLiteral("SUP_ID");
        break;
    case HeaderKind::Payment:
        caption = QStringLiteral("Consulta Forma de Pagamento");
        kind = skPayment;
        field = QStringLiteral("PAY_ID");
        filters.OptionFilter = QStringLiteral("E");
        break;
    case HeaderKind::CostCenter:
        caption = QStringLiteral("Consulta Centro de Custo");
        kind = skOperationCostCenter;
        field = QStringLiteral("OCC_ID");
        break;
    case HeaderKind::Transport:
        caption = QStringLiteral("Consulta Transporte");
        kind = skTransport;
        field = QStringLiteral("TPR_ID");
        break;
    case HeaderKind::Vehicle:
        caption = QStringLiteral("Consulta Veículo");
        kind = skVehicle;
        field = QStringLiteral("VHC_ID");
        break;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    if (!row.isEmpty()) {
        // The code chosen here is a customer's, not a supplier's, so it must not be written
        // straight into SUP_ID; m_entry.CustomerChosen deals with it.
        if (header == HeaderKind::Issuer && own)
            showAnswer(m_entry.CustomerChosen(row.value(QStringLiteral("Codigo")).toInt()));
        else
            invoice->FieldByName(field)->setValue(row.value(QStringLiteral("Codigo")));
    }
    edit->setFocus(Qt::OtherFocusReason);
}

// Loads the invoice whose code is in edtCodigo. It is reached by Enter in that box and by
// memXmlEnter after an XML edit. When no invoice results, the dataset is closed and the focus
// stays on the code for another try.
void TFrmDriveBuy::loadInvoice()
{
    if (m_dm->Editing())
        return;
    const Outcome r = m_entry.Load(edtCodigo->text());
    if (r.refused())
        showAnswer(r);
    if (!m_dm->HasInvoice()) {
        m_dm->cdsDriveBuy->Close();
        edtCodigo->setFocus(Qt::OtherFocusReason);
        applyState();
        return;
    }
    const DataField* way = m_dm->cdsDriveBuy->FieldByName(QStringLiteral("DVB_DIVIATRANSP"));
    // A NULL has to be told apart from 0, which is a real choice ("0 - Maritima"), so it becomes
    // -1.
    cbViaTransp->setCurrentIndex(way->isNull() ? -1 : way->asInteger());
    pgcDados->setCurrentIndex(0);
    showXml();
    applyState();
}

void TFrmDriveBuy::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Entrada"), skDriveBuy);
    if (!row.isEmpty()) {
        // The search only fills in the code; Enter in edtCodigo then loads it. The row's company
        // is remembered in m_entry along with it.
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
        m_entry.SearchCompanyId = row.value(QStringLiteral("Empresa")).toInt();
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
    applyState();
}

void TFrmDriveBuy::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    edtCodigo->clear();
    TFrmTypeBuy kind(this);
    // Leaving the kind dialog without accepting starts no invoice; the code box has been emptied
    // by then.
    if (kind.exec() != QDialog::Accepted) {
        applyState();
        return;
    }
    const Outcome r = m_entry.NewInvoice(kind.Kind());
    cbViaTransp->setCurrentIndex(-1);
    pgcDados->setCurrentIndex(0);
    applyState();
    if (!showAnswer(r))
        return;
    // A third party's invoice begins with the model, as its numbers are typed in. For other kinds
    // those fields are closed, so entry begins with the operation type.
    FocusControl(kind.Kind() == IssuerKind::Third ? static_cast<QWidget*>(dbeModel) : dbeTypeOperationId);
}

void TFrmDriveBuy::btnEditClick()
{
    TFrmPadraoCad1::btnEditClick();
    const Outcome r = m_entry.StartEdit();
    // Called before the result is looked at, so the buttons match the dataset's real state even
    // when the edit was turned down.
    applyState();
    if (!r.ok()) {
        showAnswer(r);
        return;
    }
    edtCodigo->clear();
    pgcDados->setCurrentIndex(0);
    FocusControl(dbeBudId);
}

void TFrmDriveBuy::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    // The dataset is rolled back by m_entry, but the transport way and the XML text are not bound
    // to it and have to be cleared here.
    m_entry.CancelEdit();
    cbViaTransp->setCurrentIndex(-1);
    memXml->clear();
    applyState();
}

// Stores the invoice and, for an own one, offers to send it. The order matters: typed text is
// committed first, then the posting runs under the hourglass, then the window is refreshed, and
// messages come last.
void TFrmDriveBuy::btnPostClick()
{
    TFrmPadraoCad1::btnPostClick();
    // What is being typed goes into its field when the control is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    if (!m_dm->Editing()) {
        // Clearing the focus can run code through eventFilter, so the editing state is tested
        // after it and not before.
        applyState();
        return;
    }
    Outcome r;
    {
        WaitCursor wait;
        DriveBuyPosting posting(*m_dm);
        // transportWay is the combo box's index, -1 when nothing is chosen. importedXml is the
        // path left by btnNfeClick, empty for an invoice typed by hand.
        r = posting.Post({.transportWay = cbViaTransp->currentIndex(),
                          .importedXml = m_entry.ImportedXmlPath,
                          .dataFolder = WorkDir(),
                          .rememberedCompany = m_entry.Company()});
        if (r.ok())
            edtCodigo->setText(QString::number(posting.InvoiceId()));
    }
    applyState();
    if (r.ok()) {
        // Forgotten only after a successful posting. After a failure the path and the flag stay,
        // so a second attempt still carries the imported file; after a success they must go, or
        // the next invoice would be posted with this one's file.
        m_entry.ImportedXmlPath.clear();
        m_entry.ItemsImported = false;
        pgcDados->setCurrentIndex(0);
        showXml();
    }
    showAnswer(r);
    // An outside document already has its issuer's NF-e, so only an own invoice is offered for
    // sending.
    if (r.ok() && m_dm->HasInvoice() && !m_entry.OutsideDocument())
        offerProcessing();
}

void TFrmDriveBuy::btnDeleteClick()
{
    TFrmPadraoCad1::btnDeleteClick();
    // The choice below reads the button's caption, so the caption is brought up to date first.
    applyState();
    if (!m_dm->HasInvoice()) {
        btnSearch->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Two conditions lead to the cancellation of the NF-e: the caption, which stands for an own
    // invoice with a key that is not cancelled, and a status other than "O". With status "O" the
    // invoice takes the ordinary deletion below, even though the caption is the cancelling one.
    if (btnDelete->text() == kCancelCaption && text(*m_dm->cdsDriveBuy, "DVB_STATUS") != QLatin1String("O")) {
        cancelNfe();
        return;
    }
    // Delete is called with what the user has confirmed so far; answers.any() tells it whether
    // there has been a confirmation. A question it raises is put by RunConfirmed.
    const Outcome r = RunConfirmed(
        this, [this](const Confirmations& answers) { return m_entry.Delete(answers.any()); },
        [this](const QString& field) { return controlOf(field); });
    if (r.ok()) {
        edtCodigo->clear();
        memXml->clear();
        pgcDados->setCurrentIndex(0);
    }
    applyState();
}

// The insert or edit must have been started on the item dataset before this is called; both
// callers do so through m_entry and stop when it is turned down.
void TFrmDriveBuy::runItemEditor()
{
    TFrmItemDriveBuy editor(*m_dm, *m_products, this);
    editor.exec();
}

void TFrmDriveBuy::btnInserirItemClick()
{
    const Outcome r = m_entry.StartItemInsert();
    if (!r.ok())
        return;
    runItemEditor();
}

void TFrmDriveBuy::btnAlterarClick()
{
    const Outcome r = m_entry.StartItemEdit();
    if (!r.ok()) {
        showAnswer(r);
        return;
    }
    runItemEditor();
}

void TFrmDriveBuy::BitBtn4Click()
{
    m_entry.DeleteItem();
}

void TFrmDriveBuy::btnIncluirRetClick()
{
    // The new return row is started first, and the dialog then works on it through m_entry.
    m_entry.StartReturnInsert();
    TFrmInvoiceReturnBuy dialog(m_entry, this);
    dialog.exec();
}

void TFrmDriveBuy::btnExcluirRetClick()
{
    m_entry.RemoveReturn();
}

void TFrmDriveBuy::acDefineColumnsExecute()
{
    const Session& session = CurrentSession();
    ChooseGridColumns(this, session.connection(), dbgItem, QString::fromLatin1(kGridName), QString::number(session.user().id));
}

// One button with two jobs: it prints when applyState has given it the print caption, otherwise it
// imports a supplier's XML. In the import, the dialog reads and validates the file, and the
// hand-over then turns it into an invoice that is still open for editing, so the user has to post
// it.
void TFrmDriveBuy::btnNfeClick()
{
    if (m_dm->Editing())
        return;
    if (btnNfe->text() == kPrintCaption) {
        printNfe();
        return;
    }
    // The import's registrations work on the product module the registration shows.
    if (IsFormOpen<TFrmProduct>()) {
        MsgWarning(QStringLiteral("Feche o cadastro de produto antes de iniciar a importação do XML!"));
        return;
    }
    m_entry.ImportedXmlPath.clear();
    TFrmImportXml dialog(*m_dm, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QString path = dialog.edtPathFile->text();
    m_entry.ImportedXmlPath = path;
    // The import object belongs to the dialog, so the dialog must stay alive until the hand-over
    // has finished. It is therefore a local of the whole method.
    XmlPurchaseImport& xml = dialog.import();
    if (!accepted || xml.cdsNFE->IsEmpty())
        return;
    // The braces end the splash window and the hourglass before showAnswer can open a message.
    Outcome r;
    {
        WaitCursor wait;
        TFrmSplashNfe splash(this);
        splash.setMaximum(xml.cdsIntemNFE->RecordCount());
        splash.showOver();
        ItemDriveBuyEntry items(*m_dm, *m_products);
        XmlInvoiceHandOver handOver(xml, m_entry, items);
        r = handOver.Run([&splash](int position, int maximum) {
            splash.setMaximum(maximum);
            splash.setPosition(position);
        });
    }
    // Set once more after the hand-over, so the posting gets this file whatever the hand-over did
    // to the path while building the invoice.
    m_entry.ImportedXmlPath = path;
    edtCodigo->clear();
    cbViaTransp->setCurrentIndex(-1);
    pgcDados->setCurrentIndex(0);
    showXml();
    applyState();
    showAnswer(r);
    if (m_dm->Editing() && m_entry.ItemsImported)
        FocusControl(btnInserirItem);
}

// True for a loaded invoice outside an edit that is own, has an access key and does not have
// status "C". applyState turns this into the print and cancel captions, so a change here also
// changes what both buttons do.
bool TFrmDriveBuy::ownWithKey() const
{
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    return m_dm->HasInvoice() && !m_dm->Editing() && !m_entry.OutsideDocument() && !text(h, "DVB_KEYACCESS").isEmpty() &&
           text(h, "DVB_STATUS") != QLatin1String("C");
}

// Asks whether to send the invoice just posted and reloads it by its id and company first, so the
// checks below work on stored values.
void TFrmDriveBuy::offerProcessing()
{
    if (!MsgConfirm(QStringLiteral("Deseja Processar NF-E ?")))
        return;
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    m_dm->OpenInvoice(h.FieldByName(QStringLiteral("DVB_ID"))->asInteger(), h.FieldByName(QStringLiteral("COP_ID"))->asInteger());
    if (!m_dm->HasInvoice())
        return;
    // A return names the documents it returns before it is sent.
    const int finality = h.FieldByName(QStringLiteral("TPT_FINALITY"))->asInteger();
    // With finality 3 or 18 and no returned document listed, nothing is sent. The invoice is
    // reopened on the returns page with the insert dialog up, and posting it again brings the user
    // back to this question.
    if ((finality == 3 || finality == 18) && m_dm->cdsInvoiceReturn->IsEmpty()) {
        MsgWarning(QStringLiteral("Para emitir uma NF-e de Devolução de Entrada deve ser informado uma NF-e ou ECF de Saida!"));
        btnEditClick();
        // btnEditClick may be turned down, and a return must not be added outside an edit.
        if (m_dm->Editing()) {
            pgcDados->setCurrentWidget(tsReturn);
            btnIncluirRetClick();
        }
        return;
    }
    if (issueNfe())
        MsgWarning(QStringLiteral("NF-E processada com sucesso!"));
}

// Sends the loaded invoice's NF-e. It returns true only when the service succeeded without a
// message. A success that carries a message is shown and counts as false, so offerProcessing does
// not add its own success text and printNfe does not go on to print.
bool TFrmDriveBuy::issueNfe()
{
    if (!DmConexao)
        return false;
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    // Read before the sending, because h refers to the live dataset, which may be reloaded
    // meanwhile. The id is put back into edtCodigo afterwards.
    const int id = h.FieldByName(QStringLiteral("DVB_ID"))->asInteger();
    const int company = h.FieldByName(QStringLiteral("COP_ID"))->asInteger();
    QString justification;
    // Only status "O" together with emission mode "SVCAN" needs a justification. If the text
    // dialog was not registered, the text stays empty and the sending stops here just as if the
    // user had typed nothing.
    if (text(h, "DVB_STATUS") == QLatin1String("O") && text(h, "COP_MODEEMISSION") == QLatin1String("SVCAN")) {
        const EntryNfeDialogs& dialogs = CurrentEntryNfeDialogs();
        if (dialogs.askText)
            justification = dialogs.askText(this, QStringLiteral("Modo SVCAN"), QStringLiteral("Justificatva SVCAN"));
        if (justification.isEmpty()) {
            MsgWarning(QStringLiteral("A Emissão da NF-E em modo SCAN deve ser preenchido a Justificativa"));
            return false;
        }
    }
    const Outcome sent = EntryService(*m_dm)->IssueEntryNfe(company, justification);
    edtCodigo->setText(QString::number(id));
    showXml();
    applyState();
    if (!sent.ok()) {
        showAnswer(sent);
        return false;
    }
    if (!sent.message.isEmpty()) {
        showAnswer(sent);
        return false;
    }
    return true;
}

// Prints the NF-e, sending it first when it has no protocol number yet. Status "C" and "N" end
// with a warning.
void TFrmDriveBuy::printNfe()
{
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    const QString status = text(h, "DVB_STATUS");
    if (status == QLatin1String("C")) {
        MsgWarning(QStringLiteral("NF-E Cancelada! "));
        return;
    }
    if (status == QLatin1String("N")) {
        MsgWarning(QStringLiteral("NF-E Denegada! "));
        return;
    }
    if (text(h, "DVB_NUMBERPROT").isEmpty() && !issueNfe())
        return;
    // Tested again because issueNfe may have reloaded the invoice: the DANFE dialog opens only
    // with an invoice loaded and a protocol number in it.
    if (!m_dm->HasInvoice() || text(*m_dm->cdsDriveBuy, "DVB_NUMBERPROT").isEmpty()) {
        MsgWarning(QStringLiteral("NF-e sem protocolo de transmisão"));
        return;
    }
    const EntryNfeDialogs& dialogs = CurrentEntryNfeDialogs();
    if (!dialogs.print) {
        MsgWarning(QStringLiteral("Impressão da NF-e não disponível neste programa."));
        return;
    }
    dialogs.print(this, *m_dm);
}

// Cancels in two calls to the same service. The first, with no motive and no confirmations, runs
// the checks and is expected to come back with a question; any other answer is shown and ends the
// attempt. After the user's yes and a motive, the second call carries both.
void TFrmDriveBuy::cancelNfe()
{
    if (!DmConexao)
        return;
    const std::unique_ptr<EntryNfeService> service = EntryService(*m_dm);
    const Outcome checked = service->CancelEntryInvoice(QString(), {});
    if (!checked.asks()) {
        showAnswer(checked);
        applyState();
        return;
    }
    if (!MsgConfirm(checked.message))
        return;
    const EntryNfeDialogs& dialogs = CurrentEntryNfeDialogs();
    // An unregistered text dialog gives an empty motive, which ends the cancellation in the same
    // way as a blank one.
    const QString motive = dialogs.askText ? dialogs.askText(this, QStringLiteral("Motivo de Cancelamento"), QString()) : QString();
    if (motive.isEmpty()) {
        MsgInformation(QStringLiteral("NF-E não Cancelada, informe o motivo do Cancelamento !"));
        return;
    }
    Confirmations yes;
    // The question is confirmed by its own text, so the message from the first call has to be
    // passed back unchanged.
    yes.add(checked.message);
    const Outcome cancelled = service->CancelEntryInvoice(motive, yes);
    showXml();
    applyState();
    showAnswer(cancelled);
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmDriveBuy::btnCCeClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing() || !DmConexao)
        return;
    // The print caption stands for an own invoice with a key that is not cancelled; the protocol
    // number shows that it was processed. Both are needed before a letter can be written.
    if (btnNfe->text() != kPrintCaption || text(*m_dm->cdsDriveBuy, "DVB_NUMBERPROT").isEmpty()) {
        MsgWarning(QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido processada!"));
        return;
    }
    const EntryNfeDialogs& dialogs = CurrentEntryNfeDialogs();
    if (!dialogs.correctionLetter) {
        MsgWarning(QStringLiteral("Carta de Correção não disponível neste programa."));
        return;
    }
    // The dialog calls this back with the two texts. The result tells it whether to show the
    // letter: false when the sending failed or the user declines, true after the dataset has been
    // moved to its first row, where the new letter is.
    dialogs.correctionLetter(this, *m_dm->cdsLetterCorretion, [this](const QString& fields, const QString& corrections) {
        m_entry.SearchCompanyId = m_dm->cdsDriveBuy->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        const Outcome sent = EntryService(*m_dm)->SendCorrectionLetter(fields, corrections);
        showXml();
        applyState();
        if (!sent.ok() || !sent.message.isEmpty())
            showAnswer(sent);
        if (!sent.ok() || !MsgConfirm(QStringLiteral("Deseja Visualizar a CC-e ? ")))
            return false;
        m_dm->cdsLetterCorretion->First();
        return true;
    });
}

void TFrmDriveBuy::TestServiceClick()
{
    if (!DmConexao)
        return;
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    // Company 0 stands for no invoice. The test below then stops at its first half, so the
    // environment field is not read without one.
    const int company = m_dm->HasInvoice() ? h.FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
    if (company == 0 || text(h, "COP_WEBENVIRON").isEmpty()) {
        MsgWarning(QStringLiteral("Empresa não selecionada!"));
        return;
    }
    showAnswer(EntryService(*m_dm)->TestNfeService(company));
}

// Opens the stored XML for editing. It needs an invoice with a protocol number that is not
// cancelled, then the user's yes, then a supervisor's password, and these must come before the
// text is unlocked.
void TFrmDriveBuy::dbgXmlDblClick()
{
    if (!m_dm->HasInvoice() || m_dm->Editing() || m_dm->cdsXmlBuy->IsEmpty())
        return;
    const ClientDataSet& h = *m_dm->cdsDriveBuy;
    if (text(h, "DVB_NUMBERPROT").isEmpty())
        return;
    if (text(h, "DVB_STATUS") == QLatin1String("C")) {
        MsgWarning(QStringLiteral("NF-E Cancelada! O XML não pode ser alterado."));
        return;
    }
    if (!MsgConfirm(QStringLiteral("Deseja alterar o XML ?")))
        return;
    if (!AskSupervisorPassword(this, m_dm->Connection(), CurrentSession().user().login))
        return;
    // The text before the edit is kept so memXmlEnter can tell whether anything changed, and
    // m_xmlEditing makes FormKeyDown send the next Enter in the text to that method.
    m_xmlBefore = memXml->toPlainText();
    m_xmlEditing = true;
    memXml->setReadOnly(false);
    memXml->setFocus(Qt::OtherFocusReason);
}

void TFrmDriveBuy::memXmlEnter()
{
    // Taken first, since reloading the invoice refills the text box. An unchanged text is not sent
    // to the service.
    const QString typed = memXml->toPlainText();
    m_xmlEditing = false;
    memXml->setReadOnly(true);
    if (typed != m_xmlBefore && DmConexao)
        showAnswer(EntryService(*m_dm)->ReplaceEntryNfeXml(typed.toUtf8()));
    m_xmlBefore.clear();
    // The invoice is loaded again whether or not the change was stored, so the box ends up showing
    // the stored XML and not the typed one.
    edtCodigo->setText(text(*m_dm->cdsDriveBuy, "DVB_ID"));
    loadInvoice();
}

void TFrmDriveBuy::acPrintInvoiceExecute()
{
    // The report works on the window's own module, so it waits until no edit is open there.
    if (!m_dm->HasInvoice() || m_dm->Editing())
        return;
    DriveBuyReport report(*m_dm);
    PreviewReport(report.report(), this);
}

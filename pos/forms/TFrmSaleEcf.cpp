/*
 * Lets the counter search the sales of a period, tick rows, reprint or inspect a sale, print the
 * period's reports, keep numbers for voiding, and mail the accountant's files. The filter controls
 * feed one SaleDocumentFilter, which drives the sales search, the reports, the voided-numbers list
 * and the mail subject alike. Search results land in cdsSaleEcf and numbers to void in
 * cdsInutilized; ticks live in their X field, which the export and voiding steps read back.
 * Mailing runs in a fixed order: check and prepare the folder, write the reports, write each
 * ticked sale, zip, show the mail dialog, then clean the folder. Work on a single row first gets
 * the module of that row's terminal from m_terminals.
 */
#include "pos/forms/TFrmSaleEcf.h"

#include "pos/forms/ReceiptReprintCommand.h"
#include "pos/forms/TFrmDataTicket.h"
#include "pos/PosRoutines.h"
#include "pos/forms/PosGridColumns.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/FormRegistry.h"
#include "platform/ui/PanelStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These constants are positions in the item lists that build() gives to cbType, cbVendaCancel and
// cbStatus. Reordering those items without changing the constants would silently swap the meaning
// of the filter.
constexpr int kSynthetic = 1; // "Tipo Impressão": "Analítico", "Sintético"
constexpr int kCancelledYes = 1;
constexpr int kOffLine = 1;

// Accepts nothing or up to nine ASCII digits, so the largest entry, 999999999, still fits a 32-bit
// int. An empty field is valid, and callers get an empty string. The edit is the validator's
// parent and so destroys it.
QLineEdit* digitsEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
    return e;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

// The hourglass while a handler works.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so nested instances each undo their own push.
    // Restoring in the destructor also covers early returns and exceptions.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Only collects the two texts. Ok accepts without checking them, so the caller reads edtNro and
// edtSerie after exec() and leaves the checking to AddNumberToVoid.
TFrmInutilized::TFrmInutilized(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInutilized"));
    setWindowTitle(QStringLiteral("Inutilização"));
    auto* group = new QGroupBox(QStringLiteral(" Inutilizar "), this);
    auto* form = new QFormLayout(group);
    edtNro = digitsEdit(group, "edtNro");
    edtSerie = digitsEdit(group, "edtSerie");
    form->addRow(QStringLiteral("Número"), edtNro);
    form->addRow(QStringLiteral("Série"), edtSerie);
    btnOk = new BitButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    edtNro->setFocus();
}

// Dereferences the global module at once, so DmBasicEcf must be set before this constructor is
// used.
TFrmSaleEcf::TFrmSaleEcf(QWidget* parent) : TFrmSaleEcf(*DmBasicEcf, parent) {}

// The form keeps a reference to the module, which must therefore outlive it. The dataset chains
// and their data sources are made before build(), because build() binds the grids to m_saleSource
// and m_voidSource.
TFrmSaleEcf::TFrmSaleEcf(TDmBasicEcf& ecf, QWidget* parent)
    : QDialog(parent), m_ecf(ecf), m_terminals(ecf)
{
    setObjectName(QStringLiteral("FrmSaleEcf"));
    setWindowTitle(QStringLiteral("Vendas por período / Contábeis"));
    cdsSaleEcf = MakeDataSetChain(this, ecf.Connection(), QStringLiteral("SaleEcf"), QString(), sqqSaleEcf, dspSaleEcf);
    cdsInutilized =
        MakeDataSetChain(this, ecf.Connection(), QStringLiteral("Inutilized"), QString(), sqqInutilized, dspInutilized);
    m_saleSource = new DataSource(this, cdsSaleEcf);
    m_voidSource = new DataSource(this, cdsInutilized);
    build();
}

TFrmSaleEcf::~TFrmSaleEcf() = default;

// Creates the widgets first and wires the signals last, so setting up combos, tabs and check boxes
// cannot run a handler against a half-built form. Handlers are connected through ConnectGuarded,
// which names this form as the context.
void TFrmSaleEcf::build()
{
    auto* venda = new QGroupBox(QStringLiteral(" Venda "), this);
    auto* filters = new QGridLayout(venda);
    dtStartEcf = new DBDateEdit(venda);
    dtStartEcf->setObjectName(QStringLiteral("dtStartEcf"));
    dtEndEcf = new DBDateEdit(venda);
    dtEndEcf->setObjectName(QStringLiteral("dtEndEcf"));
    cbType = combo(venda, "cbType", {QStringLiteral("Analítico"), QStringLiteral("Sintético")});
    cbVendaCancel = combo(venda, "cbVendaCancel", {QStringLiteral("Não"), QStringLiteral("Sim")});
    cbStatus = combo(venda, "cbStatus", {QStringLiteral("Processado"), QStringLiteral("Off Line")});
    edtCodigo = digitsEdit(venda, "edtCodigo");
    edtSerie = digitsEdit(venda, "edtSerie");
    cbXmlZip = new QCheckBox(QStringLiteral("Compactado"), venda);
    cbXmlZip->setObjectName(QStringLiteral("cbXmlZip"));
    cbXmlZip->setChecked(true);
    // The list order is the screen order: entry n gets its label in row 0 and its control in row 1
    // of column n. With seven entries, col ends at 7, which is where the zip check box goes. The
    // labels hold accented UTF-8 text, hence fromUtf8.
    const QList<QPair<const char*, QWidget*>> controls{
        {"Inicial", dtStartEcf},        {"Final", dtEndEcf},      {"Tipo Impressão", cbType},
        {"Venda Cancelada", cbVendaCancel}, {"Status da Venda", cbStatus}, {"Nro Venda", edtCodigo},
        {"Série", edtSerie}};
    int col = 0;
    for (const auto& [label, control] : controls) {
        filters->addWidget(new QLabel(QString::fromUtf8(label), venda), 0, col);
        filters->addWidget(control, 1, col);
        ++col;
    }
    filters->addWidget(cbXmlZip, 1, col);

    btnSeach = new BitButton(QStringLiteral("&Pesquisar"), this);
    btnSeach->setObjectName(QStringLiteral("btnSeach"));
    btnImprimir = new BitButton(QStringLiteral("&Imprimir"), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnSendEmail = new BitButton(QStringLiteral("Enviar E-mail"), this);
    btnSendEmail->setObjectName(QStringLiteral("btnSendEmail"));
    // Stays hidden until showEvent() has looked at the terminal kind.
    btnSendEmail->setVisible(false);
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    cbMarca = new QCheckBox(QStringLiteral("Marca Todos"), this);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbMarca);
    buttons->addStretch(1);
    // Push buttons in a QDialog are auto-default, so Enter in a field could click one of them.
    // Switching that off leaves Enter to the event filter on the date fields.
    for (BitButton* b : {btnSeach, btnImprimir, btnSendEmail, btnSair}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    pgNfce = new QTabWidget(this);
    pgNfce->setObjectName(QStringLiteral("pgNfce"));
    auto* dados = new QWidget(pgNfce);
    dados->setObjectName(QStringLiteral("tsDados"));
    auto* voided = new QWidget(pgNfce);
    voided->setObjectName(QStringLiteral("tsInutilizada"));
    pgNfce->addTab(dados, QStringLiteral(" Dados "));
    pgNfce->addTab(voided, QStringLiteral("Inutilizada(s)"));

    auto* dadosLayout = new QVBoxLayout(dados);
    dbgConsultEcf = new DBGrid(dados);
    dbgConsultEcf->setObjectName(QStringLiteral("dbgConsultEcf"));
    dbgConsultEcf->setDataSource(m_saleSource);
    // The grid's own title sorting is off because titleClicked is routed to SortOnTitleClick
    // further down, for both grids.
    dbgConsultEcf->setSortOnTitleClick(false);
    dbgConsultEcf->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgConsultEcf->setColumns({PosGridColumn("X", " X "), PosGridColumn("PST_ID", "Terminal"), PosGridColumn("POS_NUMBER", "Nro Nota"),
                               PosGridColumn("POS_SERIE", "Série"), PosGridColumn("PEO_NAME", "Consumidor"),
                               PosGridColumn("SYS_DATE", "Data"), PosGridColumn("POS_CANCEL", "Cancelada"),
                               PosGridColumn("VALOR_TOTAL", "Vlr Cupom", ",0.00"),
                               PosGridColumn("POS_VLRRECEBIDO", "Vlr Recebido", ",0.00"),
                               PosGridColumn("POS_VLRRTROCO", "Vlr Troco", ",0.00"), PosGridColumn("POS_KEYACCESS", "Chave"),
                               PosGridColumn("POS_CANCEL", "Cancel"), PosGridColumn("POS_DATEHRCANCEL", "Data Cancelamento"),
                               PosGridColumn("POS_INUTILIZED", "Aut."), PosGridColumn("POS_NUMBERINUTIL", "NFC-e Inut"),
                               PosGridColumn("POS_SERIEINUTIL", "Série Inut"), PosGridColumn("POS_DATEHRINUTIL", "Data Inut"),
                               PosGridColumn("POS_ID", "PosId")});
    dadosLayout->addWidget(dbgConsultEcf);

    auto* voidedLayout = new QVBoxLayout(voided);
    dbgInutilizada = new DBGrid(voided);
    dbgInutilizada->setObjectName(QStringLiteral("dbgInutilizada"));
    dbgInutilizada->setDataSource(m_voidSource);
    dbgInutilizada->setSortOnTitleClick(false);
    dbgInutilizada->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgInutilizada->setColumns({PosGridColumn("X", " X "), PosGridColumn("POS_NUMBER", "Nro Nota"), PosGridColumn("POS_SERIE", "Série"),
                                PosGridColumn("SYS_DATE", "Data"), PosGridColumn("POS_MESSAGE", "Rejeição")});
    voidedLayout->addWidget(dbgInutilizada);
    auto* voidButtons = new QHBoxLayout;
    btnAdicionar = new BitButton(QStringLiteral("Adicionar"), voided);
    btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
    BtnInutilizar = new BitButton(QStringLiteral("&Inutilizar"), voided);
    BtnInutilizar->setObjectName(QStringLiteral("BtnInutilizar"));
    voidButtons->addStretch(1);
    for (BitButton* b : {btnAdicionar, BtnInutilizar}) {
        b->setAutoDefault(false);
        voidButtons->addWidget(b);
    }
    voidedLayout->addLayout(voidButtons);

    // Panel 0 takes the sale count text and panel 1 the amounts; btnSeachClick() addresses them by
    // these indexes.
    StatusBar1 = new PanelStatusBar({420, -1}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(venda);
    layout->addLayout(buttons);
    layout->addWidget(pgNfce, 1);
    layout->addWidget(StatusBar1);

    pmConsultEcf = new QMenu(this);
    pmConsultEcf->setObjectName(QStringLiteral("pmConsultEcf"));
    QAction* data = pmConsultEcf->addAction(QStringLiteral("Dados do Cupom"));
    data->setObjectName(QStringLiteral("DadosdoCupom1"));
    data->setShortcut(Qt::Key_F10);
    data->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the form as well as the menu, so that F10 works while the menu is
    // closed.
    addAction(data);
    dbgConsultEcf->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgConsultEcf, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmConsultEcf->popup(dbgConsultEcf->mapToGlobal(at)); });

    ConnectGuarded(data, &QAction::triggered, this, &TFrmSaleEcf::DadosdoCupom1Click);
    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmSaleEcf::btnSeachClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmSaleEcf::btnImprimirClick);
    ConnectGuarded(btnSendEmail, &QPushButton::clicked, this, &TFrmSaleEcf::btnSendEmailClick);
    ConnectGuarded(dbgConsultEcf, &QAbstractItemView::doubleClicked, this, &TFrmSaleEcf::dbgConsultEcfDblClick);
    ConnectGuarded(btnAdicionar, &QPushButton::clicked, this, &TFrmSaleEcf::btnAdicionarClick);
    ConnectGuarded(BtnInutilizar, &QPushButton::clicked, this, &TFrmSaleEcf::BtnInutilizarClick);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmSaleEcf::cbMarcaClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] {
        m_ecf.cdsPointSale->Close();
        accept();
    });
    // The event filter brings Space presses to eventFilter(). The lambda copies the pointer g, so
    // each connection sorts its own grid after the loop variable is gone.
    for (DBGrid* g : {dbgConsultEcf, dbgInutilizada}) {
        g->installEventFilter(this);
        ConnectGuarded(g, &DBGrid::titleClicked, this, [g](int c) { SortOnTitleClick(g, c); });
    }
    ConnectGuarded(dbgInutilizada, &QAbstractItemView::doubleClicked, this, [this] { toggle(*cdsInutilized); });
    // Turning to the voided page loads it with the filter as it stands at that moment; returning
    // to page 0 reloads nothing.
    ConnectGuarded(pgNfce, &QTabWidget::currentChanged, this, [this](int page) {
        if (page != 0)
            LoadInutilizedNumbers();
    });
    dtStartEcf->installEventFilter(this);
    dtEndEcf->installEventFilter(this);
    // The filter's refusals name the fields these controls carry.
    const QList<QPair<QWidget*, const char*>> fields{
        {dtStartEcf, "DATE_START"}, {dtEndEcf, "DATE_END"}, {edtCodigo, "POS_NUMBER"}, {edtSerie, "POS_SERIE"}};
    for (const auto& [control, field] : fields)
        control->setProperty("field", QString::fromLatin1(field));
    resize(1000, 620);
}

// The name depends only on the day, for example email/05032024 on 5 March 2024. That is how the
// export, the PDF report and the mail step meet in one folder although each asks for the path
// itself.
QString TFrmSaleEcf::MailFolder()
{
    return ProgramDir() + QStringLiteral("/email/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

void TFrmSaleEcf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Leaving here keeps the dates and page the user had chosen; only a show made by the
    // program resets them to today and to the first page.
    if (event->spontaneous())
        return;
    dtStartEcf->setDate(QDate::currentDate());
    dtEndEcf->setDate(QDate::currentDate());
    // Terminals of kind 'E' get no mail button. The kind is read on each show made by the program,
    // not once at construction.
    btnSendEmail->setVisible(m_ecf.TerminalKind() != QLatin1Char('E'));
    pgNfce->setCurrentIndex(0);
    dtStartEcf->setFocus();
}

// Returning true swallows the key. Enter therefore moves from the start date to the end date and
// then searches, and Space ticks the current row instead of reaching the grid's own key handling.
// These calls do not come through ConnectGuarded, so they are wrapped in RunGuarded here.
bool TFrmSaleEcf::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == dtStartEcf) {
            dtEndEcf->setFocus();
            return true;
        }
        if (enter && watched == dtEndEcf) {
            RunGuarded(this, QStringLiteral("btnSeachClick"), [this] { btnSeachClick(); });
            return true;
        }
        if (key == Qt::Key_Space && (watched == dbgConsultEcf || watched == dbgInutilizada)) {
            RunGuarded(this, QStringLiteral("dbgKeyDown"),
                       [this, watched] { toggle(watched == dbgConsultEcf ? *cdsSaleEcf : *cdsInutilized); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Reads the controls afresh on each call, so reports, the voided list and the mail subject follow
// what the controls show now, not the values of the last search. Number and series are passed as
// typed, possibly empty, and the dates are not checked here.
SaleDocumentFilter TFrmSaleEcf::filter() const
{
    SaleDocumentFilter f;
    f.start = dtStartEcf->value();
    f.end = dtEndEcf->value();
    f.cancelled = cbVendaCancel->currentIndex() == kCancelledYes;
    f.offLine = cbStatus->currentIndex() == kOffLine;
    f.number = edtCodigo->text();
    f.series = edtSerie->text();
    return f;
}

// Gives 0 when the operator dataset is closed or empty, so callers need no check of their own
// before passing it on.
int TFrmSaleEcf::operatorId() const
{
    ClientDataSet& op = *m_ecf.cdsUserxPointSale;
    return op.Active() && !op.IsEmpty() ? op.FieldByName(QStringLiteral("USU_ID"))->asInteger() : 0;
}

void TFrmSaleEcf::btnSeachClick()
{
    // The page is switched first because cbMarcaClick() works on the list of the visible page.
    // Setting the check box from code does not emit clicked(), so the handler has to be called by
    // hand.
    pgNfce->setCurrentIndex(0);
    cbMarca->setChecked(false);
    cbMarcaClick();
    WaitCursor wait;
    // Cleared before the query so that an empty result or a refusal does not leave the previous
    // search's amounts on screen.
    StatusBar1->setPanelText(1, QString());
    const SaleDocumentFilter f = filter();
    const Outcome opened = OpenSaleDocuments(*cdsSaleEcf, f);
    if (!opened.ok()) {
        ShowOutcome(this, opened);
        return;
    }
    if (!cdsSaleEcf->IsEmpty()) {
        const SaleDocumentTotals t = SumSaleDocuments(*cdsSaleEcf);
        StatusBar1->setPanelText(0, SaleCountPanelText(t, f.cancelled));
        StatusBar1->setPanelText(1, SaleAmountsPanelText(t));
    }
    // Puts the cursor on the top row, the one that F10, Space and a double click act on until the
    // user moves.
    cdsSaleEcf->First();
}

ClientDataSet& TFrmSaleEcf::activeList() const
{
    return pgNfce->currentIndex() == 0 ? *cdsSaleEcf : *cdsInutilized;
}

// Flips the mark of the current row only. A closed or empty dataset is ignored, since there would
// be no row to edit.
void TFrmSaleEcf::toggle(ClientDataSet& rows)
{
    if (!rows.Active() || rows.IsEmpty())
        return;
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    rows.Edit();
    x->setAsString(ToggleSelection(x->asString().trimmed()));
    rows.Post();
}

// Applies the check box to the list of the visible page. With no rows the box is unticked again,
// so it does not claim a selection that does not exist.
void TFrmSaleEcf::cbMarcaClick()
{
    ClientDataSet& rows = activeList();
    if (!rows.Active() || rows.IsEmpty()) {
        cbMarca->setChecked(false);
        return;
    }
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    // The loop leaves the cursor at the end of the data, so the user's row is remembered here and
    // restored afterwards. The bookmark is tested before use.
    const auto mark = rows.GetBookmark();
    rows.First();
    while (!rows.Eof()) {
        rows.Edit();
        // When the box is ticked, each row passes the same empty mark to ToggleSelection, so all
        // rows end up alike whether or not they were ticked before. Otherwise the row's own mark
        // is passed.
        x->setAsString(ToggleSelection(all ? QString() : x->asString().trimmed()));
        rows.Post();
        rows.Next();
    }
    if (rows.BookmarkValid(mark))
        rows.GotoBookmark(mark);
}

void TFrmSaleEcf::DadosdoCupom1Click()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    // The row may belong to another terminal than this counter, so the dialog is opened on the
    // module for the row's PST_ID. If that module cannot be had, the reason is shown and nothing
    // opens.
    const int terminalId = cdsSaleEcf->FieldByName(QStringLiteral("PST_ID"))->asInteger();
    const OutcomeWith<TDmBasicEcf*> module = m_terminals.of(terminalId);
    if (!module.ok()) {
        ShowOutcome(this, module);
        return;
    }
    const bool refresh =
        ShowSaleData(this, *module.value, cdsSaleEcf->FieldByName(QStringLiteral("POS_ID"))->asInteger(), terminalId,
                     cdsSaleEcf->FieldByName(QStringLiteral("COP_ID"))->asInteger(), DataTicketProgram::Counter,
                     m_dataTicketHook);
    if (refresh)
        btnSeachClick();
}

void TFrmSaleEcf::btnImprimirClick()
{
    PrintPeriodReport(true);
}

// The report kind comes from cbType, which is why ExportAccountantFiles() sets that combo before
// each call. Rows are loaded from the database by the current filter, not from the grid, so
// neither a prior search nor the ticks matter.
bool TFrmSaleEcf::PrintPeriodReport(bool toScreen)
{
    const PeriodReportKind kind = cbType->currentIndex() == kSynthetic ? PeriodReportKind::Synthetic
                                                                        : PeriodReportKind::Analytic;
    PeriodReport report(kind, m_ecf.TerminalKind(), filter());
    const Outcome loaded = report.Load(m_ecf.Connection());
    // A period without data returns false without a message; other failures are shown.
    if (loaded.kind == Outcome::Nothing)
        return false;
    if (!loaded.ok()) {
        ShowOutcome(this, loaded);
        return false;
    }
    if (toScreen)
        return PrintReport(report.report(), {.device = ReportDevice::Screen, .parent = this});
    const QString folder = MailFolder();
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        MsgError(QStringLiteral("Não foi possível criar a pasta ") + QDir::toNativeSeparators(folder));
        return false;
    }
    m_lastReportFile = folder + QLatin1Char('/') + PeriodReportFileName(kind);
    // A failed write is reported and caught here, so during an export the other report and the
    // sales still get their turn. The stored name is cleared so that lastReportFile() does not
    // point at the failed PDF.
    try {
        return PrintReport(report.report(), {.device = ReportDevice::Pdf, .fileName = m_lastReportFile, .parent = this});
    } catch (const std::exception& e) {
        MsgError(QStringLiteral("Erro ao gravar o relatório ") + QDir::toNativeSeparators(m_lastReportFile) +
                 QLatin1Char('\n') + QString::fromUtf8(e.what()));
        m_lastReportFile.clear();
        return false;
    }
}

// Called on turning to the voided page and again after adding or voiding numbers. Refused is the
// only outcome kind that brings up a message here.
void TFrmSaleEcf::LoadInutilizedNumbers()
{
    const Outcome o = LoadVoidedNumbers(*cdsInutilized, filter());
    if (o.kind == Outcome::Refused)
        ShowOutcome(this, o);
}

void TFrmSaleEcf::btnAdicionarClick()
{
    TFrmInutilized dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog is a local object that lives until this method returns, so its fields can still
    // be read after exec(). The list is reloaded only when the number was accepted.
    const Outcome added = AddNumberToVoid(m_ecf, dialog.edtNro->text(), dialog.edtSerie->text(), operatorId());
    if (!added.ok()) {
        ShowOutcome(this, added);
        return;
    }
    LoadInutilizedNumbers();
}

// Works in two passes: the ticked rows are first copied into plain NumberToVoid values, then each
// is voided through its own terminal's module. The voiding loop therefore does not depend on the
// dataset, which is reloaded once at the end.
void TFrmSaleEcf::BtnInutilizarClick()
{
    ClientDataSet& rows = *cdsInutilized;
    if (!rows.Active() || rows.IsEmpty())
        return;
    QStringList shown;
    {
        // Bound to the inner block, so the normal cursor is back before the closing message waits
        // for the user.
        WaitCursor wait;
        QList<NumberToVoid> ticked;
        const auto fieldOf = [&rows](const char* name) { return rows.FieldByName(QString::fromLatin1(name))->index(); };
        const int x = fieldOf("X");
        for (int r = 0; r < rows.VisibleRowCount(); ++r) {
            if (rows.ValueRefAt(r, x).toString().trimmed() != QLatin1String("X"))
                continue;
            NumberToVoid n;
            n.psiId = rows.ValueRefAt(r, fieldOf("PSI_ID")).toInt();
            n.posId = rows.ValueRefAt(r, fieldOf("POS_ID")).toInt();
            n.terminalId = rows.ValueRefAt(r, fieldOf("PST_ID")).toInt();
            n.number = rows.ValueRefAt(r, fieldOf("POS_NUMBER")).toInt();
            n.series = rows.ValueRefAt(r, fieldOf("POS_SERIE")).toInt();
            ticked << n;
        }
        for (const NumberToVoid& n : ticked) {
            const OutcomeWith<TDmBasicEcf*> module = m_terminals.of(n.terminalId);
            // A terminal whose module is not available becomes an ordinary outcome, so its text
            // joins the others and the remaining numbers are still processed.
            const Outcome o = module.ok() ? VoidNumber(*module.value, n) : Outcome(module);
            const QString text = o.text();
            const QString number = QStringLiteral("[ %1 ]").arg(n.number);
            // Makes sure each message names its number. For number 57, a text already containing
            // "[ 57 ]" is kept, while any other gets " [ 57 ]" appended. Outcomes without text add
            // no line.
            if (!text.isEmpty())
                shown << (text.contains(number) ? text : text + QLatin1Char(' ') + number);
        }
        LoadInutilizedNumbers();
    }
    if (!shown.isEmpty())
        MsgWarning(shown.join(QLatin1Char('\n')));
}

// Returns how many sales were ticked, not how many were written: a sale that fails is reported and
// skipped but still counted. With nothing ticked the reports, and the zip if chosen, are still
// made and the result is 0.
int TFrmSaleEcf::ExportAccountantFiles()
{
    DbConnection& db = m_ecf.Connection();
    if (m_ecf.TerminalKind() == QLatin1Char('N')) {
        // Only terminals of kind 'N' are held back by pending sales. The count is padded to three
        // digits, so 7 shows as 007, while 1234 appears in full.
        if (const int pending = CountOffLineSales(db, m_ecf.TerminalId()); pending > 0) {
            MsgWarning(QStringLiteral("Há [ %1 ] Venda(s) não transmitida(s) ! ]").arg(pending, 3, 10, QLatin1Char('0')));
            return -1;
        }
    }
    const QString folder = MailFolder();
    // Has to come before the reports, because PrintPeriodReport(false) writes into this same
    // folder.
    if (const Outcome ready = PrepareMailFolder(folder); !ready.ok()) {
        ShowOutcome(this, ready);
        return -1;
    }
    WaitCursor wait;
    // PrintPeriodReport() takes the kind from the combo, so it is set before each of the two calls
    // and stays on "Sintético" afterwards.
    cbType->setCurrentIndex(0);
    PrintPeriodReport(false);
    cbType->setCurrentIndex(kSynthetic);
    PrintPeriodReport(false);

    const bool cancelled = cbVendaCancel->currentIndex() == kCancelledYes;
    const QList<MailedSale> ticked = TickedSales(*cdsSaleEcf);
    // Starts empty on each export, so the mail lists only the keys of this run.
    m_mailedKeys.clear();
    for (const MailedSale& sale : ticked) {
        // The sale's files with its own terminal's settings.
        const OutcomeWith<TDmBasicEcf*> module = m_terminals.of(sale.terminalId);
        if (!module.ok()) {
            ShowOutcome(this, module);
            continue;
        }
        const OutcomeWith<ReceiptMailFiles> files =
            WriteReceiptMailFiles(*module.value, {{sale.posId, sale.terminalId}}, folder,
                                  [](const Report& report, const QString& name) { RenderReportPdf(report, name); });
        // Logged before the success check, so the skip reasons are kept even when the sale as a
        // whole fails.
        for (const QString& skipped : files.value.skipped)
            WriteLog(skipped);
        if (!files.ok()) {
            WriteLog(QStringLiteral("Erro ao carregar XML NFC-E %1: ").arg(sale.number) + files.text());
            MsgError(QStringLiteral("Erro ao carregar XML NFC-E %1").arg(sale.number) + QLatin1Char('\n') + files.reason);
            continue;
        }
        m_mailedKeys << files.value.keys;
        // With "Venda Cancelada" on "Sim", a file such as <key>-Processado.xml becomes
        // <key>-Cancelado.xml. The choice is read once before the loop and applies to each ticked
        // sale. It must happen before zipping so that the archive holds the new names.
        if (cancelled)
            for (const QString& key : files.value.keys)
                QFile::rename(folder + QLatin1Char('/') + key + QStringLiteral("-Processado.xml"),
                              folder + QLatin1Char('/') + key + QStringLiteral("-Cancelado.xml"));
    }
    // Comes last because the archive is built from the finished folder. A zip failure is shown,
    // and the count is returned either way.
    if (cbXmlZip->isChecked()) {
        const Outcome zipped = ZipMailFolder(folder, AccountantZipName(m_ecf.TerminalKind(), QDate::currentDate()));
        if (!zipped.ok())
            ShowOutcome(this, zipped);
    }
    return int(ticked.size());
}

void TFrmSaleEcf::dbgConsultEcfDblClick()
{
    ReprintListRow(this, m_ecf, *cdsSaleEcf);
}

void TFrmSaleEcf::btnSendEmailClick()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    const int ticked = ExportAccountantFiles();
    // Covers both a stopped export (-1) and one with no ticked sale (0); in either case no mail
    // dialog opens.
    if (ticked <= 0)
        return;
    const QString folder = MailFolder();
    const SaleDocumentFilter f = filter();
    // The parentheses around the conditional are needed because + binds tighter than ?:. Kind 'S'
    // gets the Sat CF-e wording and other kinds the NFC-e one. A March 2024 search ends in
    // "01/03/2024 à 31/03/2024".
    const QString subject = m_ecf.Setting("COP_FANTASY").trimmed() +
                            (m_ecf.TerminalKind() == QLatin1Char('S')
                                 ? QStringLiteral("- Relação [ Sat CF-e ] Consumidor Final do Período ")
                                 : QStringLiteral("- Relação [ NFC-e ] Consumidor Final do Período ")) +
                            f.start.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" à ") +
                            f.end.toString(QStringLiteral("dd/MM/yyyy"));
    // The terminal's company is the account; what was written goes, sent or not.
    try {
        // The mail type follows the same check box that decided whether ExportAccountantFiles()
        // made a zip, so the two must keep reading the same control. The attachment is the folder,
        // not single files.
        ShowCounterMail(this, m_ecf,
                        {.TypeEmail = cbXmlZip->isChecked() ? cmZippedReceipts : cmReceipts,
                         .PathAttach = folder,
                         .KeyAccess = m_mailedKeys.join(QStringLiteral(", ")),
                         .UseAccountant = true,
                         .subject = subject});
    } catch (...) {
        // The folder is emptied on this path too, and the exception then goes on to the guard
        // around the handler.
        CleanMailFolder(folder);
        throw;
    }
    CleanMailFolder(folder);
}

void ProvideDocumentList()
{
    // The module is tested when the list is opened, not at registration, so this may run before
    // DmBasicEcf exists. Without a module the factory gives nullptr; otherwise the form is created
    // without a parent and handed to the caller.
    FormRegistry::add(QStringLiteral("TFrmSaleEcf"), []() -> QWidget* {
        if (!DmBasicEcf)
            return nullptr;
        return new TFrmSaleEcf(*DmBasicEcf);
    });
}

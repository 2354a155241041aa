/*
 * Lists purchase documents by a filter and lets the user print the list, print or save the marked
 * documents, mail XML files or recover the XML of one. A search fills cdsConsultBuy of the form's
 * own data module, and the other actions work on that list; marking, document printing, mailing
 * and recovery return at once while it is closed or empty. Marks live in the column X of the rows
 * themselves: double click, Space and the check box set them, and document printing and recovery
 * read them.
 */
#include "invoicing/forms/TFrmNfeEmitidaEntrada.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "core/maintenance/EmailComposer.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/system/FileHelpers.h"
#include "invoicing/DocumentRecovery.h"
#include "invoicing/IssuedDocuments.h"
#include "invoicing/ReceivedDocuments.h"
#include "invoicing/forms/BrowserLookups.h"
#include "invoicing/forms/IssuedDocumentList.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "purchasing/DriveBuyReport.h"
#include "purchasing/TDmDriveBuy.h"
#include "sales/printing/OrderPrintSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>
#include <iterator>

namespace {

// Pairs of dataset field name and column title. The first must match the fields of cdsConsultBuy,
// as X, Codigo, NF-E, Valor Total and Empresa are also read by name further down; the title is
// free, as with Valor Produto, shown as Total Produto(s).
const char* const kColumns[][2] = {
    {"X", "X"},
    {"Codigo", "Código"},
    {"Compra", "Compra"},
    {"Entrega", "Entrega"},
    {"Fornecedor", "Fornecedor"},
    {"CNPJ/CPF", "CNPJ/CPF"},
    {"NF-E", "NF-E"},
    {"Forma Pgto", "Forma de Pgto"},
    {"Valor Total", "Valor Total"},
    {"Valor Produto", "Total Produto(s)"},
    {"Valor ICMS", "Valor ICMS"},
    {"Valor ICMS ST", "Valor ICMS ST"},
    {"Valor IPI", "Valor IPI"},
    {"Empresa", "Empresa"},
};

// Applying and choosing the columns both pass this name with the user's id; the two calls must
// agree, or a layout chosen in the menu would not be the one applied at the next opening.
const QString kGridName = QStringLiteral("GRIDCONSULTSALE");

QLineEdit* edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    return e;
}

DBDateEdit* date(QWidget* parent, const char* name)
{
    auto* d = new DBDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, bool on)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
}

} // namespace

// The data module is made in the initialiser list because the data source, and through it the
// grid, is tied to its dataset. Each form makes a module of its own, so two open forms share
// neither list nor marks.
TFrmNfeEmitidaEntrada::TFrmNfeEmitidaEntrada(QWidget* parent)
    : TFrmPadrao(parent)
    , DataFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
    , m_dm(std::make_unique<TDmDriveBuy>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmNfeEmitidaEntrada"));
    setWindowTitle(QStringLiteral("Movimentação Entrada -> NF-e"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_source = new DataSource(this, m_dm->cdsConsultBuy);

    auto* layout = new QVBoxLayout(pnDados);
    auto* filters = new QWidget(pnDados);
    filters->setObjectName(QStringLiteral("pnConsulta"));
    auto* grid = new QGridLayout(filters);
    edtEmpId = edit(filters, "edtEmpId");
    edtDescEmp = edit(filters, "edtDescEmp", true);
    edtCodigo = edit(filters, "edtCodigo");
    edtPessoaDesc = edit(filters, "edtPessoaDesc", true);
    edtCodTypeOperation = edit(filters, "edtCodTypeOperation");
    edtTypeOperationDesc = edit(filters, "edtTypeOperationDesc", true);
    lblSupplier = new QLabel(QStringLiteral("Fornecedor"), filters);
    lblSupplier->setObjectName(QStringLiteral("lblSupplier"));
    const struct {
        QWidget* label;
        QLineEdit* code;
        QLineEdit* description;
    } lines[] = {{new QLabel(QStringLiteral("Empresa"), filters), edtEmpId, edtDescEmp},
                 {lblSupplier, edtCodigo, edtPessoaDesc},
                 {new QLabel(QStringLiteral("Tipo de Operação"), filters), edtCodTypeOperation, edtTypeOperationDesc}};
    int row = 0;
    for (const auto& l : lines) {
        grid->addWidget(l.label, row, 0);
        l.code->setMaximumWidth(90);
        grid->addWidget(l.code, row, 1);
        grid->addWidget(l.description, row, 2, 1, 3);
        ++row;
    }
    auto* kind = new QGroupBox(QStringLiteral(" Tipo "), filters);
    kind->setObjectName(QStringLiteral("rgStatus"));
    auto* kindLayout = new QHBoxLayout(kind);
    rbThird = new QRadioButton(QStringLiteral("Terceiro"), kind);
    rbThird->setObjectName(QStringLiteral("rbThird"));
    rbOwn = new QRadioButton(QStringLiteral("Própria"), kind);
    rbOwn->setObjectName(QStringLiteral("rbOwn"));
    rbThird->setChecked(true);
    kindLayout->addWidget(rbThird);
    kindLayout->addWidget(rbOwn);
    auto* issue = new QGroupBox(QStringLiteral("  Emissão "), filters);
    auto* issueLayout = new QHBoxLayout(issue);
    // The dtBuy pair is the issue period and the dtSale pair below the entry period, whatever the
    // names suggest; filter() maps them the same way.
    dtBuyIni = date(issue, "dtBuyIni");
    dtBuyFin = date(issue, "dtBuyFin");
    issueLayout->addWidget(dtBuyIni);
    issueLayout->addWidget(dtBuyFin);
    auto* entry = new QGroupBox(QStringLiteral(" Entrada "), filters);
    auto* entryLayout = new QHBoxLayout(entry);
    dtSaleIni = date(entry, "dtSaleIni");
    dtSaleFin = date(entry, "dtSaleFin");
    entryLayout->addWidget(dtSaleIni);
    entryLayout->addWidget(dtSaleFin);
    auto* numbers = new QGroupBox(filters);
    auto* numbersLayout = new QGridLayout(numbers);
    edtNfe = edit(numbers, "edtNfe");
    edtOrder = edit(numbers, "edtOrder");
    numbersLayout->addWidget(new QLabel(QStringLiteral("NF-E"), numbers), 0, 0);
    numbersLayout->addWidget(edtNfe, 0, 1);
    numbersLayout->addWidget(new QLabel(QStringLiteral("Pedido"), numbers), 1, 0);
    numbersLayout->addWidget(edtOrder, 1, 1);
    cbPrint = check(filters, "cbPrint", QStringLiteral("Imprimir"), true);
    cbXmlZip = check(filters, "cbXmlZip", QStringLiteral("Compactado"), true);
    grid->addWidget(kind, row, 0, 1, 2);
    grid->addWidget(issue, row, 2);
    grid->addWidget(entry, row, 3);
    grid->addWidget(numbers, row, 4);
    ++row;
    grid->addWidget(cbPrint, row, 0);
    grid->addWidget(cbXmlZip, row, 1);
    layout->addWidget(filters);

    dbgConsultBuy = new DBGrid(pnDados);
    dbgConsultBuy->setObjectName(QStringLiteral("dbgConsultBuy"));
    dbgConsultBuy->setDataSource(m_source);
    // Title clicks are sorted by SortOnTitleClick, connected below; with the grid's own sorting on
    // as well, one click would sort twice.
    dbgConsultBuy->setSortOnTitleClick(false);
    dbgConsultBuy->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgConsultBuy->installEventFilter(this);
    QList<DBGridColumn> columns;
    for (const auto& c : kColumns) {
        DBGridColumn column;
        column.fieldName = QString::fromUtf8(c[0]);
        column.title = QString::fromUtf8(c[1]);
        columns << column;
    }
    dbgConsultBuy->setColumns(columns);
    layout->addWidget(dbgConsultBuy, 1);
    auto* totals = new QWidget(pnDados);
    totals->setObjectName(QStringLiteral("pnTotals"));
    auto* totalsLayout = new QHBoxLayout(totals);
    lblMarkedTotal = new QLabel(MarkedTotalText(Money()), totals);
    lblMarkedTotal->setObjectName(QStringLiteral("lblMarkedTotal"));
    ProgressBar1 = new QProgressBar(totals);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    lblTotals = new QLabel(totals);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    totalsLayout->addWidget(lblMarkedTotal);
    totalsLayout->addWidget(ProgressBar1, 1);
    totalsLayout->addWidget(lblTotals);
    layout->addWidget(totals);
    cbMarca = check(pnDados, "cbMarca", QStringLiteral("Marca Todos"), false);
    layout->addWidget(cbMarca);

    pmConsultBuy = new QMenu(this);
    pmConsultBuy->setObjectName(QStringLiteral("pmConsultBuy"));
    RecuperarXML1 = pmConsultBuy->addAction(QStringLiteral("Recuperar XML"));
    RecuperarXML1->setObjectName(QStringLiteral("RecuperarXML1"));
    Colunas1 = pmConsultBuy->addAction(QStringLiteral("Definir Colunas"));
    Colunas1->setObjectName(QStringLiteral("Colunas1"));
    ConnectGuarded(Colunas1, &QAction::triggered, this, [this] {
        ChooseGridColumns(this, CurrentSession().connection(), dbgConsultBuy, kGridName,
                          QString::number(CurrentSession().user().id));
    });
    dbgConsultBuy->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgConsultBuy, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmConsultBuy->popup(dbgConsultBuy->mapToGlobal(at)); });

    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnSendEmail = addButton(QStringLiteral("btnSendEmail"), QStringLiteral("Enviar e-mail"));
    btnNfe = addButton(QStringLiteral("btnNfe"), QStringLiteral("&Imprimir Danfe"));
    btnNfe->setVisible(false);
    btnImprimir = addButton(QStringLiteral("btnImprimir"), QStringLiteral("Im&primir"));

    const QList<QPair<QLineEdit*, const char*>> fields{
        {edtEmpId, "COP_ID"}, {edtCodigo, "SUP_ID"}, {edtCodTypeOperation, "TPT_ID"}, {edtNfe, "DVB_NUMBER"}};
    // At most nine digits: 999999999 still fits an int, whose limit is 2147483647, so a later
    // conversion cannot overflow. An empty field passes too.
    for (const auto& [code, field] : fields) {
        code->setProperty("field", QString::fromLatin1(field));
        code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), code));
    }
    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmNfeEmitidaEntrada::btnSeachClick);
    ConnectGuarded(btnSendEmail, &QPushButton::clicked, this, &TFrmNfeEmitidaEntrada::btnSendEmailClick);
    ConnectGuarded(btnNfe, &QPushButton::clicked, this, &TFrmNfeEmitidaEntrada::btnNfeClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmNfeEmitidaEntrada::btnImprimirClick);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmNfeEmitidaEntrada::cbMarcaClick);
    ConnectGuarded(RecuperarXML1, &QAction::triggered, this, &TFrmNfeEmitidaEntrada::RecuperarXML1Click);
    ConnectGuarded(dbgConsultBuy, &QAbstractItemView::doubleClicked, this, [this] { toggle(); });
    ConnectGuarded(dbgConsultBuy, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(dbgConsultBuy, column); });
    // A change fires toggled on both buttons, the one going off and the one going on. The handler
    // reads rbOwn instead of the signal's value, so both runs give the same label.
    for (QRadioButton* b : {rbThird, rbOwn})
        connect(b, &QRadioButton::toggled, this, [this] {
            lblSupplier->setText(rbOwn->isChecked() ? QStringLiteral("Cliente") : QStringLiteral("Fornecedor"));
        });
    // Typing a new code wipes the description of the old one. textEdited stays silent when the
    // text is set by code, so a description just found by a search survives.
    connect(edtCodigo, &QLineEdit::textEdited, edtPessoaDesc, &QLineEdit::clear);
    connect(edtCodTypeOperation, &QLineEdit::textEdited, edtTypeOperationDesc, &QLineEdit::clear);
}

TFrmNfeEmitidaEntrada::~TFrmNfeEmitidaEntrada() = default;

void TFrmNfeEmitidaEntrada::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // The flag limits the set-up to the first show, so minimising and restoring the form keeps the
    // user's company and focus. It is set before the work, so a failure is not tried again at each
    // show.
    if (m_shown)
        return;
    m_shown = true;
    Guarded(this, QStringLiteral("FormShow"), [this] {
        dtBuyIni->setFocus(Qt::OtherFocusReason);
        ShowShopCompany(edtEmpId, edtDescEmp);
        ApplyGridColumns(CurrentSession().connection(), dbgConsultBuy, kGridName, QString::number(CurrentSession().user().id));
    })();
}

void TFrmNfeEmitidaEntrada::closeEvent(QCloseEvent* event)
{
    // The list is closed while the grid and the data source still exist, before the base class
    // goes on with a close that ends in deletion.
    m_dm->cdsConsultBuy->Close();
    TFrmPadrao::closeEvent(event);
}

bool TFrmNfeEmitidaEntrada::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgConsultBuy && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Guarded(this, QStringLiteral("toggle"), [this] { toggle(); })();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// F9 opens the search for the code field that has the focus and consumes the key; F9 anywhere else
// goes to the base class. Enter fills in the description and still goes on to the base class, so
// the lookup adds to what Enter does there and does not replace it.
void TFrmNfeEmitidaEntrada::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F9) {
        const QWidget* at = focusWidget();
        if (at == edtEmpId)
            SearchCode(this, edtEmpId, edtDescEmp, "SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID",
                       QStringLiteral("Consulta Empresa"), skCompany);
        else if (at == edtCodigo)
            SearchCode(this, edtCodigo, edtPessoaDesc, "SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :ID",
                       rbOwn->isChecked() ? QStringLiteral("Consulta Cliente") : QStringLiteral("Consulta Fornecedor"),
                       skSupplier);
        else if (at == edtCodTypeOperation)
            SearchCode(this, edtCodTypeOperation, edtTypeOperationDesc,
                       "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND TPT_STATUS = 'A'",
                       QStringLiteral("Consulta Tipo de Operação"), skTypeOperation, QStringLiteral("-1,1"));
        else {
            TFrmPadrao::FormKeyDown(key, shift);
            return;
        }
        key = 0;
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        DescribeFocused(focusWidget(),
                        {{edtEmpId, edtDescEmp, "SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"},
                         {edtCodigo, edtPessoaDesc, "SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :ID"},
                         {edtCodTypeOperation, edtTypeOperationDesc,
                          "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND TPT_STATUS = 'A'"}});
    TFrmPadrao::FormKeyDown(key, shift);
}

// Takes a snapshot of the controls, so a search works on fixed values. Nothing is converted or
// checked here: codes go as text and dates as they stand, and CheckReceivedFilter judges them
// before the search.
ReceivedFilter TFrmNfeEmitidaEntrada::filter() const
{
    ReceivedFilter f;
    f.own = rbOwn->isChecked();
    f.company = edtEmpId->text();
    f.supplier = edtCodigo->text();
    f.typeOperation = edtCodTypeOperation->text();
    f.nfeNumber = edtNfe->text();
    f.issueFrom = dtBuyIni->value();
    f.issueTo = dtBuyFin->value();
    f.entryFrom = dtSaleIni->value();
    f.entryTo = dtSaleFin->value();
    return f;
}

void TFrmNfeEmitidaEntrada::btnSeachClick()
{
    const ReceivedFilter f = filter();
    // A refused filter returns before anything is reset, so the old list and its marks and totals
    // stay on screen.
    if (const Outcome checked = CheckReceivedFilter(f); !checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    // The marks belong to the rows about to be replaced, so the check box and the running total
    // start over. setChecked() does not emit clicked, so cbMarcaClick does not run.
    cbMarca->setChecked(false);
    cbMarca->setText(QStringLiteral("Marca Todos"));
    lblTotals->clear();
    m_markedTotal = Money();
    lblMarkedTotal->setText(MarkedTotalText(m_markedTotal));
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);
    ClientDataSet& list = *m_dm->cdsConsultBuy;
    // Remembers the row so that a repeated search returns to it. Row numbers start at 1: from row
    // 7, a result of 20 rows goes back to row 7, while one of 5 rows is left where the search put
    // it.
    const int recNo = list.Active() && !list.IsEmpty() ? list.RecNo() : 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on each way out, so the grid cannot stay disabled nor the wait cursor stay on after an
    // error.
    const auto restore = qScopeGuard([this] {
        dbgConsultBuy->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
    dbgConsultBuy->setEnabled(false);
    try {
        const OutcomeWith<ReceivedSummary> found = SearchReceived(*m_dm, f);
        if (found.ok()) {
            lblTotals->setText(ReceivedTotalsText(found.value));
            if (!list.IsEmpty() && recNo <= list.RecordCount())
                list.SetRecNo(recNo);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Search NFE Emitidas: ") + QString::fromUtf8(e.what()));
    }
    // Follows the filter that was searched, not the radio buttons, which the user may change
    // afterwards.
    btnNfe->setVisible(f.own);
}

// Flips the mark of the current row and moves the running total by that row's value alone, without
// walking the list: with 150.00 marked, marking a row of 50.00 gives 200.00 and unmarking it gives
// 150.00 again.
void TFrmNfeEmitidaEntrada::toggle()
{
    ClientDataSet& rows = *m_dm->cdsConsultBuy;
    if (!rows.Active() || rows.IsEmpty())
        return;
    const bool marked = ToggleRowMark(rows);
    // One row changed by hand means the box no longer speaks for all rows; this call does not emit
    // clicked, so the other marks stay.
    cbMarca->setChecked(false);
    const Money value = rows.FieldByName(QStringLiteral("Valor Total"))->asMoney();
    m_markedTotal = marked ? m_markedTotal + value : m_markedTotal - value;
    lblMarkedTotal->setText(MarkedTotalText(m_markedTotal));
}

void TFrmNfeEmitidaEntrada::cbMarcaClick()
{
    ClientDataSet& rows = *m_dm->cdsConsultBuy;
    if (!rows.Active() || rows.IsEmpty()) {
        cbMarca->setChecked(false);
        return;
    }
    // clicked arrives after the box has changed, so this is the new state; the caption then names
    // what the next click will do.
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    MarkAllRows(rows, all);
}

// Collects code and company of each marked row into a list of its own, so the caller can load
// invoices into the module without stepping through the dataset meanwhile. A closed or empty list
// gives an empty result, and any non-blank X counts as a mark.
QList<QPair<int, int>> TFrmNfeEmitidaEntrada::markedRows()
{
    QList<QPair<int, int>> out;
    ClientDataSet& rows = *m_dm->cdsConsultBuy;
    if (!rows.Active() || rows.IsEmpty())
        return out;
    ForEachListRow(rows, [&] {
        if (!rows.FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
            out << qMakePair(rows.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                             rows.FieldByName(QStringLiteral("Empresa"))->asInteger());
    });
    return out;
}

void TFrmNfeEmitidaEntrada::btnImprimirClick()
{
    TextDocument doc;
    if (PrintDocumentList(doc, *m_dm->cdsConsultBuy, ReceivedListTitle(rbOwn->isChecked()), ReceivedListColumns()))
        PreviewTextDocument(doc, this, [](const QString& message) { MsgError(message); });
}

// Prints each marked document, or saves it as a PDF when cbPrint is off. Marked rows and their
// numbers are gathered before the first invoice is opened, so the loop works from those copies and
// not from the list's cursor.
void TFrmNfeEmitidaEntrada::btnNfeClick()
{
    ClientDataSet& list = *m_dm->cdsConsultBuy;
    if (!list.Active() || list.IsEmpty())
        return;
    // The button shows after a search for own documents, but the radio buttons can have been
    // changed since, so the choice is tested again.
    if (!rbOwn->isChecked()) {
        MsgWarning(QStringLiteral("Reimpressão de NF-E somente Própria!"));
        return;
    }
    // The folder is named after the start of the issue period, else of the entry period, else
    // today. Year, month and day come in that order with leading zeros, so folders sort by date.
    const QDate day = dtBuyIni->value().isValid()   ? dtBuyIni->value()
                      : dtSaleIni->value().isValid() ? dtSaleIni->value()
                                                     : QDate::currentDate();
    const QString folder = QDir(DataFolder).filePath(QStringLiteral("NfeEmitida_") + day.toString(QStringLiteral("yyyy.MM.dd")));
    const bool toPrinter = cbPrint->isChecked();
    QMap<int, QString> numbers;
    ForEachListRow(list, [&] {
        numbers.insert(list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                       list.FieldByName(QStringLiteral("NF-E"))->asString().trimmed());
    });
    for (const auto& [id, company] : markedRows()) {
        // mkpath() also succeeds when the folder exists, so repeating it per document does no
        // harm; it stands in the loop, so no folder is made when nothing is marked.
        if (!toPrinter && !QDir().mkpath(folder)) {
            MsgError(QStringLiteral("Erro ao criar diretorio para salvar a(s) NF-E "));
            return;
        }
        // The report reads the module, so the invoice has to be opened before the report is built.
        // A document that does not load is skipped and the rest go on.
        m_dm->OpenInvoice(id, company);
        if (!m_dm->HasInvoice())
            continue;
        DriveBuyReport report(*m_dm);
        if (toPrinter)
            PrintReport(report.report(), {.device = ReportDevice::Printer, .parent = this});
        else
            PrintReport(report.report(),
                        {.device = ReportDevice::Pdf, .fileName = QDir(folder).filePath(numbers.value(id) + QStringLiteral(".pdf")),
                         .parent = this});
    }
    if (!toPrinter)
        MsgWarning(QStringLiteral("NF-E Salva no Diretório: ") + folder);
}

void TFrmNfeEmitidaEntrada::btnSendEmailClick()
{
    ClientDataSet& list = *m_dm->cdsConsultBuy;
    if (!list.Active() || list.IsEmpty() || !DmConexao)
        return;
    const QString folder = MailFolderOf(QDate::currentDate());
    // Files left from an earlier run would lie in the folder the mail dialog is given as
    // attachment path, so they are removed first. A failure is logged and does not stop the mail.
    if (!ClearFolderFiles(folder))
        WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
    QDir().mkpath(folder);
    // Deletes the written files on each return below. It is declared before the dialog, and exec()
    // blocks until the dialog closes, so the files are there for as long as it needs them.
    const auto clean = qScopeGuard([folder] {
        QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.zip")}, QDir::Files))
            dir.remove(name);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressBar1->setVisible(true);
    ProgressBar1->setMaximum(list.RecordCount());
    const OutcomeWith<QStringList> written = WriteMarkedXml(*m_dm, folder, cbXmlZip->isChecked(), QDate::currentDate());
    ProgressBar1->setValue(list.RecordCount());
    ProgressBar1->setVisible(false);
    QApplication::restoreOverrideCursor();
    if (!written.ok()) {
        if (written.kind != Outcome::Nothing)
            ShowOutcome(this, written);
        return;
    }
    if (written.value.isEmpty())
        return;
    DmConexao->LoadCompanyMail(CurrentSession().company().id);
    const ClientDataSet& company = *DmConexao->cdsCompany;
    const QString fantasy = company.IsEmpty() ? QString() : company.FieldByName(QStringLiteral("COP_FANTASY"))->asString().trimmed();
    TFrmSendEmail dialog(this);
    dialog.TypeEmail = cbXmlZip->isChecked() ? ekNfeReceivedZip : ekNfeReceivedList;
    dialog.PathAttach = folder;
    dialog.edtSubject->setText(fantasy + QStringLiteral("- Relação de Nf-e de Entrada do Período ") +
                               dtBuyIni->text() + QStringLiteral(" à ") + dtBuyFin->text());
    if (dialog.exec() == QDialog::Accepted)
        MsgWarning(QStringLiteral("E-mail enviado com sucesso!"));
}

// Recovers the XML of the current row only, and only if that row is marked; other marked rows are
// left alone. The company typed in the filter goes along besides the row's own, as 0 when the
// field is empty.
void TFrmNfeEmitidaEntrada::RecuperarXML1Click()
{
    ClientDataSet& list = *m_dm->cdsConsultBuy;
    if (!list.Active() || list.IsEmpty() || !DmConexao ||
        list.FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DocumentRecovery recovery(*DmConexao);
    const Outcome done = recovery.RecoverPurchaseXml(*m_dm, list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                                                     list.FieldByName(QStringLiteral("Empresa"))->asInteger(),
                                                     edtEmpId->text().trimmed().toInt());
    QApplication::restoreOverrideCursor();
    ShowOutcome(this, done);
}

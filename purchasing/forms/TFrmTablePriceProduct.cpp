/*
 * Drives the product price table: the filter fields are gathered into a PriceTableFilter, the
 * product data module opens the matching rows in cdsSearchTablePrice, and the grid shows them.
 * Ticks and label counts are kept in that data set, and the price table, labels, bulk price change
 * and scale file all start from its ticked rows, so a search has to come first. The company set by
 * edtIdCompanyReturn feeds the search, the parameters and the printed headings. Label printing
 * runs as a task beside the window: printOnLabelPrinter locks the buttons and printFinished frees
 * them again.
 */
#include "purchasing/forms/TFrmTablePriceProduct.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/logon/UserRights.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/label/LabelPrintTask.h"
#include "platform/devices/label/LabelPrinter.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "purchasing/PriceTableList.h"
#include "purchasing/ProductExport.h"
#include "purchasing/ScaleLoadFile.h"
#include "purchasing/ShelfLabelSheets.h"
#include "purchasing/forms/TFrmQtdeTicket.h"
#include "purchasing/forms/TFrmSettignsEtq.h"
#include "purchasing/forms/TFrmUpdatePriceProduct.h"
#include "registrations/TDmProduct.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kMarkAll = QStringLiteral("Marcar Todos");
const QString kUnmarkAll = QStringLiteral("Desmarcar Todos");

DBGridColumn column(const char* field, const char* title, bool tick = false)
{
    // Titles hold accented letters, so the literals are read as UTF-8. The tick column alone gets
    // a width, 24; the others keep the default of DBGridColumn.
    DBGridColumn c;
    c.fieldName = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    c.tick = tick;
    if (tick)
        c.width = 24;
    return c;
}

QList<DBGridColumn> gridColumns()
{
    QList<DBGridColumn> columns = {column("X", "", true),
                                   column("PRD_ID", "Código"),
                                   column("PRD_CODFISCAL", "Cód. Fiscal"),
                                   column("PRD_BARCODE", "EAN"),
                                   column("PRD_DESCRIPTION", "Descrição "),
                                   column("PRD_EMBSALE", "Und"),
                                   column("PRD_NCM", "NCM"),
                                   column("TYPEDISCOUNT", "Dscto em"),
                                   column("VALUEDISCOUNT", "Dscto Máximo"),
                                   column("PRP_PRICESALE", "Valor Venda"),
                                   column("ESTOQUE", "Estoque"),
                                   column("PRD_PRPROMOTION", "Oferta"),
                                   column("PRD_DTPROMOTION", "Validade Oferta"),
                                   column("ETIQUETA", "Etiqueta(s)")};
    // The two discount and price masks show two fixed decimals, while the stock mask shows up to
    // three and drops trailing zeros. Columns are matched by field name, so their order can change
    // freely.
    for (DBGridColumn& c : columns)
        if (c.fieldName == QLatin1String("VALUEDISCOUNT") || c.fieldName == QLatin1String("PRP_PRICESALE")
            || c.fieldName == QLatin1String("PRD_PRPROMOTION"))
            c.displayFormat = QStringLiteral(",0.00");
        else if (c.fieldName == QLatin1String("ESTOQUE"))
            c.displayFormat = QStringLiteral(",0.###");
    // These columns share a title of one space, so the field name is the only thing that tells
    // them apart.
    for (const char* other : {"Figura Fiscal", "Pesado", "PRD_DESCRIPRED", "Dias Validade", "Marca", "Conferido"})
        columns << column(other, " ");
    return columns;
}

QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 0)
{
    // A maxLength of 0 leaves the limit QLineEdit has by default.
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLineEdit* readOnly(QWidget* parent, const char* name)
{
    QLineEdit* e = edit(parent, name);
    e->setReadOnly(true);
    // Without a focus policy the field is passed over by Tab and by mouse clicks, so the focus
    // goes only to fields that can be filled in.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

// The widgets are made in the order they appear, and the handlers are connected last, when every
// widget they use exists. Nothing is searched here; FormShow sets the starting company. Exports go
// to the program's folder unless m_exportDir is changed.
TFrmTablePriceProduct::TFrmTablePriceProduct(QWidget* parent)
    : TFrmPadrao(parent)
    , m_products(DmProduct())
    , m_exportDir(ProgramDir())
{
    setObjectName(QStringLiteral("FrmTablePriceProduct"));
    setWindowTitle(QStringLiteral("Tabela de Produto(s) "));
    resize(1150, 650);

    auto* filters = new QGridLayout;
    int col = 0;
    const auto place = [&](int row, const char* caption, QWidget* w, int span = 1) {
        filters->addWidget(new QLabel(QString::fromUtf8(caption), pnDados), row * 2, col, 1, span);
        filters->addWidget(w, row * 2 + 1, col, 1, span);
        col += span;
    };
    edtCodProduct = edit(pnDados, "edtCodProduct", 8);
    InstallCodeField(edtCodProduct);
    place(0, "Cód. Produto", edtCodProduct);
    edtDescription = edit(pnDados, "edtDescription");
    MakeUpperCase(edtDescription);
    place(0, "Descrição", edtDescription, 3);
    edtBarcode = edit(pnDados, "edtBarcode", 14);
    place(0, "Cód. de Barra", edtBarcode);
    edtIdCompany = edit(pnDados, "edtIdCompany", 2);
    // The search behind this field runs from a key press, not from a guarded connection, so it is
    // wrapped in Guarded itself.
    InstallCodeField(edtIdCompany, Guarded(this, QStringLiteral("edtIdCompany"), [this] { btnCompanyClick(); }));
    place(0, "Empresa", edtIdCompany);
    btnCompany = new BitButton(QStringLiteral("..."), pnDados);
    btnCompany->setObjectName(QStringLiteral("btnCompany"));
    place(0, "", btnCompany);
    edtCompanyName = readOnly(pnDados, "edtCompanyName");
    place(0, "", edtCompanyName, 2);
    edtCompanyCity = readOnly(pnDados, "edtCompanyCity");
    place(0, "", edtCompanyCity);
    edtCompanyState = readOnly(pnDados, "edtCompanyState");
    place(0, "", edtCompanyState);
    cbOrder = new QComboBox(pnDados);
    cbOrder->setObjectName(QStringLiteral("cbOrder"));
    // btnPesquisarClick casts the index to PriceTableFilter::Order, so the items must stay in the
    // order of that enum. Index 2 makes the description the starting order.
    cbOrder->addItems({QStringLiteral("Código"), QStringLiteral("EAN"), QStringLiteral("Descrição")});
    cbOrder->setCurrentIndex(2);
    place(0, "Ordem", cbOrder);

    col = 0;
    edtNote = edit(pnDados, "edtNote");
    InstallCodeField(edtNote);
    place(1, "Nro da Nota", edtNote);
    edtOrderBuy = edit(pnDados, "edtOrderBuy");
    place(1, "Pedido", edtOrderBuy);
    edtCodFiscal = edit(pnDados, "edtCodFiscal", 8);
    place(1, "Cod. Fiscal", edtCodFiscal);
    edtCodRef = edit(pnDados, "edtCodRef");
    place(1, "Cod. Ref.", edtCodRef);
    btnCodRef = new BitButton(QStringLiteral("..."), pnDados);
    btnCodRef->setObjectName(QStringLiteral("btnCodRef"));
    place(1, "", btnCodRef);
    cbEmbalagem = new QComboBox(pnDados);
    cbEmbalagem->setObjectName(QStringLiteral("cbEmbalagem"));
    cbEmbalagem->addItems({QStringLiteral("CXA"), QStringLiteral("UND"), QStringLiteral("PCT"), QStringLiteral("KLG"), QStringLiteral("FRD"),
                           QStringLiteral("SCO"), QStringLiteral("DZA"), QStringLiteral("PCA"), QStringLiteral("MT¹"), QStringLiteral("MT²"),
                           QStringLiteral("MT³"), QStringLiteral("DRA"), QStringLiteral("BRA"), QStringLiteral("PTE"), QStringLiteral("VID"),
                           QStringLiteral("BLD"), QStringLiteral("LTR"), QStringLiteral("GRM"), QStringLiteral("RLO"), QStringLiteral("DZE"),
                           QStringLiteral("TON"), QString()});
    // Starts on the last entry. The search takes the text of this combo, not its index, so units
    // can be added or moved without touching the filter.
    cbEmbalagem->setCurrentIndex(cbEmbalagem->count() - 1);
    place(1, "Embalgem", cbEmbalagem);
    edtMark = edit(pnDados, "edtMark");
    place(1, "Marca", edtMark);
    cbChecked = new QComboBox(pnDados);
    cbChecked->setObjectName(QStringLiteral("cbChecked"));
    // Cast by index to PriceTableFilter::Checked, so here too the item order is fixed by the enum.
    cbChecked->addItems({QStringLiteral("Todos"), QStringLiteral("Sim "), QStringLiteral("Não")});
    place(1, "Conferido", cbChecked);

    auto* boxes = new QHBoxLayout;
    const auto box = [&](const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, pnDados);
        c->setObjectName(QString::fromLatin1(name));
        boxes->addWidget(c);
        return c;
    };
    ckMarkAll = box(kMarkAll, "ckMarkAll");
    ckStock = box(QStringLiteral("Produto(s) em Estoque"), "ckStock");
    ckPesado = box(QStringLiteral("Pesado"), "ckPesado");
    ckTicket = box(QStringLiteral("Etiqueta / Conferência"), "ckTicket");
    boxes->addStretch(1);

    dsTablePrice = new DataSource(this, m_products.cdsSearchTablePrice);
    dsTablePrice->setObjectName(QStringLiteral("dsTablePrice"));
    // Typing in the grid does not start an edit of the row; ticks and counts are changed by
    // ToggleTick, TickAll and SetLabelCount.
    dsTablePrice->setAutoEdit(false);
    dbgProducts = new DBGrid(pnDados);
    dbgProducts->setObjectName(QStringLiteral("dbgProducts"));
    dbgProducts->setDataSource(dsTablePrice);
    dbgProducts->setColumns(gridColumns());
    // The grid's own sorting is off because dbgProductsTitleClick sorts on the same click.
    dbgProducts->setSortOnTitleClick(false);
    dbgProducts->setContextMenuPolicy(Qt::ActionsContextMenu);
    actLocateBarcode = new QAction(QStringLiteral("Localizar Por Codigo de Barra"), dbgProducts);
    actLocateBarcode->setObjectName(QStringLiteral("actLocateBarcode"));
    actLocateBarcode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    actExport = new QAction(QStringLiteral("Exportar Produto(s)"), dbgProducts);
    actExport->setObjectName(QStringLiteral("actExport"));
    actExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    for (QAction* a : {actLocateBarcode, actExport}) {
        // With the window as context Ctrl+L and Ctrl+E also work while a filter field has the
        // focus. Being actions of the grid, they make up its context menu too.
        a->setShortcutContext(Qt::WindowShortcut);
        dbgProducts->addAction(a);
    }

    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(filters);
    layout->addLayout(boxes);
    layout->addWidget(dbgProducts, 1);

    btnPesquisar = addButton(QStringLiteral("btnPesquisar"), QStringLiteral("&Pesquisar"));
    btnEtiqueta = addButton(QStringLiteral("btnEtiqueta"), QStringLiteral("&Etiqueta"));
    btnTabela = addButton(QStringLiteral("btnTabela"), QStringLiteral("&Tabela"));
    btnCancelPrint = addButton(QStringLiteral("btnCancelPrint"), QStringLiteral("Cancelar"));
    btnCancelPrint->hide();
    // Wraps a button in a frame that starts hidden. FormShow shows the frame when the user's
    // rights or the company's parameter allow it.
    const auto panelButton = [this](const char* panel, const char* name, const QString& caption, QFrame*& frame) {
        frame = new QFrame(pnBotoes);
        frame->setObjectName(QString::fromLatin1(panel));
        auto* l = new QHBoxLayout(frame);
        l->setContentsMargins(0, 0, 0, 0);
        auto* b = new BitButton(caption, frame);
        b->setObjectName(QString::fromLatin1(name));
        l->addWidget(b);
        pnBotoes->layout()->addWidget(frame);
        frame->hide();
        return b;
    };
    btnUpdatePrice = panelButton("pnUpdatePrice", "btnUpdatePrice", QStringLiteral("At&ualiza Preço / Desconto"), pnUpdatePrice);
    btnBalance = panelButton("pnBalance", "btnBalance", QStringLiteral("Carga p/ Balança"), pnBalance);

    ConnectGuarded(btnPesquisar, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnPesquisarClick);
    ConnectGuarded(btnEtiqueta, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnEtiquetaClick);
    ConnectGuarded(btnTabela, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnTabelaClick);
    ConnectGuarded(btnCancelPrint, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnCancelPrintClick);
    ConnectGuarded(btnUpdatePrice, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnUpdatePriceClick);
    ConnectGuarded(btnBalance, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnBalanceClick);
    ConnectGuarded(btnCompany, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnCompanyClick);
    ConnectGuarded(btnCodRef, &QPushButton::clicked, this, &TFrmTablePriceProduct::btnCodRefClick);
    ConnectGuarded(ckMarkAll, &QCheckBox::clicked, this, &TFrmTablePriceProduct::ckMarkAllClick);
    ConnectGuarded(dbgProducts, &DBGrid::titleClicked, this, &TFrmTablePriceProduct::dbgProductsTitleClick);
    ConnectGuarded(dbgProducts, &QAbstractItemView::doubleClicked, this, &TFrmTablePriceProduct::ToggleCurrentRow);
    ConnectGuarded(actLocateBarcode, &QAction::triggered, this, &TFrmTablePriceProduct::actLocateBarcodeClick);
    ConnectGuarded(actExport, &QAction::triggered, this, &TFrmTablePriceProduct::actExportClick);
    // Emptying the field drops the company at once, without Enter. Other text changes do nothing
    // here: m_company takes a new code only in edtIdCompanyReturn.
    ConnectGuarded(edtIdCompany, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            m_company = 0;
            for (QLineEdit* e : {edtCompanyName, edtCompanyCity, edtCompanyState})
                e->clear();
        }
    });
}

TFrmTablePriceProduct::~TFrmTablePriceProduct()
{
    // A print under way stops before the printer goes.
    m_task.reset();
    m_printer.reset();
    // The data set belongs to the product data module and not to the window, so it has to be
    // closed by hand.
    m_products.cdsSearchTablePrice->Close();
}

// The handlers that work on the list ask this first. Before the first search the data set is not
// open, so Active is tested before IsEmpty.
bool TFrmTablePriceProduct::listHasRows() const
{
    const ClientDataSet* list = m_products.cdsSearchTablePrice;
    return list->Active() && !list->IsEmpty();
}

void TFrmTablePriceProduct::showTotals()
{
    // Panel 0 holds the totals of the list; panel 1 is kept for the progress of a label print.
    StatusBar1->setPanelText(0, PriceTableTotals(*m_products.cdsSearchTablePrice));
}

// The order matters: the default company is looked up first, because the scale parameter is read
// for m_company. With no valid company that is 0. The stock box starts ticked, so the first search
// is limited to products in stock.
void TFrmTablePriceProduct::FormShow()
{
    TFrmPadrao::FormShow();
    lblForm->setText(windowTitle());
    ckStock->setChecked(true);
    DbConnection& db = m_products.connection();
    edtIdCompany->setText(GetSystemParameter(db, QStringLiteral("COMPANY"), QString()).trimmed());
    edtIdCompanyReturn();
    const Session& session = CurrentSession();
    pnUpdatePrice->setVisible(MayChangeProductPrices(db, session.user().id));
    const QString balance = GetSystemParameter(db, QStringLiteral("FILEBALANCE"), QString::number(m_company)).trimmed();
    pnBalance->setVisible(!balance.isEmpty() && balance != QLatin1String("0"));
}

void TFrmTablePriceProduct::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    // A scroll area's focus can lie on one of its children, so both the grid and its descendants
    // count as the grid.
    const bool inGrid = focus && (focus == dbgProducts || dbgProducts->isAncestorOf(focus));
    if (inGrid && key == Qt::Key_Space) {
        key = 0;
        ToggleCurrentRow();
        return;
    }
    // This field is a plain edit without InstallCodeField, so its F9 is handled here.
    if (key == Qt::Key_F9 && focus == edtCodRef) {
        key = 0;
        btnCodRefClick();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focus == edtIdCompany) {
            key = 0;
            edtIdCompanyReturn();
            return;
        }
        if (focus == edtBarcode && !edtBarcode->text().trimmed().isEmpty()) {
            key = 0;
            btnPesquisarClick();
            return;
        }
        if (focus == edtCodRef && !edtCodRef->text().trimmed().isEmpty()) {
            key = 0;
            // The filter has no field for a reference, so the code is searched as a barcode. It
            // goes through edtBarcode, which btnPesquisarClick reads and clears again when exactly
            // one product is found.
            edtBarcode->setText(edtCodRef->text().trimmed());
            btnPesquisarClick();
            return;
        }
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Turns the typed code into the current company. m_company and the three shown fields are reset
// before the lookup, so after an empty or unknown code the search does not run for the company
// chosen before. A hit also stores the phones and trade name for the printed sheets and moves the
// focus to the product code.
void TFrmTablePriceProduct::edtIdCompanyReturn()
{
    const QString code = edtIdCompany->text().trimmed();
    m_company = 0;
    for (QLineEdit* e : {edtCompanyName, edtCompanyCity, edtCompanyState})
        e->clear();
    if (code.isEmpty())
        return;
    // The left join keeps a company without a city in the result; its city and state then come
    // back null and show as empty text.
    const DbResult found = m_products.connection().query(
        QStringLiteral("SELECT COP.COP_NAME, CIT.CIT_NAME, CIT.CIT_UF, COP.COP_TELEPHONE1, COP.COP_MOBILE, COP.COP_FANTASY "
                       "FROM COMPANY COP LEFT JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :COP_ID"),
        {{QStringLiteral("COP_ID"), code.toInt()}});
    if (found.isEmpty()) {
        MsgWarning(QStringLiteral("O campo Empresa é inválido"));
        FocusControl(edtIdCompany);
        return;
    }
    m_company = code.toInt();
    edtCompanyName->setText(found.value(0, 0).toString().trimmed());
    edtCompanyCity->setText(found.value(0, 1).toString().trimmed());
    edtCompanyState->setText(found.value(0, 2).toString().trimmed());
    m_phone = found.value(0, 3).toString().trimmed();
    m_mobile = found.value(0, 4).toString().trimmed();
    m_tradeName = found.value(0, 5).toString().trimmed();
    FocusControl(edtCodProduct);
}

void TFrmTablePriceProduct::btnCompanyClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
    // An empty map means nothing was picked, and the present company stays as it is.
    if (row.isEmpty())
        return;
    edtIdCompany->setText(row.value(QStringLiteral("Codigo")).toString());
    edtIdCompanyReturn();
}

void TFrmTablePriceProduct::btnCodRefClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Referência"), skProductReference);
    if (row.isEmpty())
        return;
    edtCodRef->setText(row.value(QStringLiteral("Codigo")).toString().trimmed());
    // The search is not started here: Enter in the field does that, and the focus is set so that
    // it can follow directly.
    FocusControl(edtCodRef);
}

void TFrmTablePriceProduct::btnPesquisarClick()
{
    // New rows come without the earlier mark, so the box and its caption go back to the start.
    // setChecked does not emit clicked, so ckMarkAllClick does not run on the old list.
    ckMarkAll->setChecked(false);
    ckMarkAll->setText(kMarkAll);
    PriceTableFilter f;
    // Empty or non-numeric text gives product 0.
    f.productId = edtCodProduct->text().trimmed().toInt();
    f.description = edtDescription->text().trimmed();
    f.fiscalCode = edtCodFiscal->text().trimmed();
    f.brand = edtMark->text().trimmed();
    f.weighedOnly = ckPesado->isChecked();
    f.checked = PriceTableFilter::Checked(std::max(cbChecked->currentIndex(), 0));
    f.companyId = m_company;
    f.invoiceNumber = edtNote->text().trimmed();
    f.orderNumber = edtOrderBuy->text().trimmed();
    f.barcode = edtBarcode->text().trimmed();
    f.saleUnit = cbEmbalagem->currentText();
    f.inStockOnly = ckStock->isChecked();
    f.order = PriceTableFilter::Order(std::max(cbOrder->currentIndex(), 0));
    ClientDataSet* list = m_products.cdsSearchTablePrice;
    try {
        // Logged before the search runs, so the statement is in the day log even when opening it
        // fails.
        WriteLog(BuildPriceTableStatement(f).sql);
        m_products.OpenSearchTablePrice(f);
    } catch (const std::exception& e) {
        // A failed search is the day log's; the list stays as it was left.
        WriteLog(QStringLiteral("Erro ao executar TablePrice [") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    // The barcode is cleared only when it led to a single row. With no row or several it stays, so
    // the clerk can see what was searched.
    if (list->Active() && list->RecordCount() == 1 && !edtBarcode->text().isEmpty())
        edtBarcode->clear(); // ready for the next scan
    showTotals();
}

// Changes the tick of the current row and, in label mode, asks how many labels it gets. A false
// from ToggleTick ends the work before the question. Cancelling sets the count to 0 and leaves the
// tick. On OK the product is first stamped as checked in the database, and the count is written
// only when that worked.
void TFrmTablePriceProduct::ToggleCurrentRow()
{
    if (!listHasRows())
        return;
    ClientDataSet* list = m_products.cdsSearchTablePrice;
    if (!ToggleTick(*list) || !ckTicket->isChecked())
        return;
    TFrmQtdeTicket dialog(this);
    // The stock is a fixed-point amount; dividing its units by UnitsPerOne and casting to int
    // drops the fraction, so a stock of 12.750 presets 12 labels.
    dialog.Start(int(list->FieldByName(QStringLiteral("ESTOQUE"))->asMoney().units() / Money::UnitsPerOne));
    if (dialog.exec() != QDialog::Accepted) {
        SetLabelCount(*list, 0);
        return;
    }
    const Outcome stamped = StampProductChecked(m_products.connection(), list->FieldByName(QStringLiteral("PRD_ID"))->asInteger());
    if (!stamped.ok()) {
        MsgError(stamped.message);
        return;
    }
    SetLabelCount(*list, dialog.Count());
}

// Runs on a user's click only. The caption always names the next action, even while the list is
// empty.
void TFrmTablePriceProduct::ckMarkAllClick()
{
    const bool on = ckMarkAll->isChecked();
    ckMarkAll->setText(on ? kUnmarkAll : kMarkAll);
    if (!listHasRows())
        return;
    // With the data source disabled the grid does not follow the change of each row. It must be
    // enabled on the way out in either case, or the grid would stay detached, so the exception is
    // caught, the source enabled and the exception passed on.
    dsTablePrice->setEnabled(false);
    try {
        TickAll(*m_products.cdsSearchTablePrice, on);
    } catch (...) {
        dsTablePrice->setEnabled(true);
        throw;
    }
    dsTablePrice->setEnabled(true);
}

void TFrmTablePriceProduct::dbgProductsTitleClick(int column)
{
    SortOnTitleClick(dbgProducts, column, true);
}

void TFrmTablePriceProduct::actLocateBarcodeClick()
{
    if (!listHasRows())
        return;
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("Localizar"));
    input.setLabelText(QStringLiteral("Codigo de barra"));
    if (input.exec() != QDialog::Accepted || input.textValue().trimmed().isEmpty())
        return;
    // PartialKey accepts the beginning of a code: 789 finds the first row whose barcode starts
    // with 789. The result is not looked at, so a miss gives no message.
    m_products.cdsSearchTablePrice->Locate(QStringLiteral("PRD_BARCODE"), input.textValue().trimmed(), LocateOption::PartialKey);
}

void TFrmTablePriceProduct::btnTabelaClick()
{
    // The "Etiqueta / Conferência" box splits the two outputs: ticked, btnEtiquetaClick does the
    // work and this button does nothing; unticked, it is the other way round.
    if (ckTicket->isChecked())
        return;
    if (!listHasRows()) {
        MsgWarning(QStringLiteral("Erro ao Gerar Tabela!!!"));
        return;
    }
    const std::vector<ShelfLabel> labels = BuildPrintTicket(*m_products.cdsSearchTablePrice, m_tradeName);
    if (labels.empty()) {
        MsgWarning(QStringLiteral("Não há registro(s) marcado(s)!!!"));
        return;
    }
    // The sheet owns the report, so it is held in a local until PreviewReport has returned.
    const ShelfLabelSheet sheet = BuildPriceTableReport(labels, {m_tradeName, m_phone, m_mobile});
    PreviewReport(*sheet.report, this);
}

// Collects the ticked rows, shows their totals in the settings dialog and prints when that closes
// with OK. A chosen printer model goes to printOnLabelPrinter; LabelLanguage::None previews a
// sheet instead. A set m_task means a print is still running, and a second one must not start
// beside it.
void TFrmTablePriceProduct::btnEtiquetaClick()
{
    if (m_task || !listHasRows() || !ckTicket->isChecked())
        return;
    int products = 0;
    int labels = 0;
    const std::vector<ShelfLabel> ticket = BuildPrintTicket(*m_products.cdsSearchTablePrice, m_tradeName, &products, &labels);
    if (ticket.empty()) {
        MsgWarning(QStringLiteral("Não há registro(s) marcado(s)!!!"));
        return;
    }
    // Made at the first use and then kept. The window is its Qt parent as well, but members are
    // destroyed before the QObject base deletes children, so the dialog is freed just once.
    if (!m_settings)
        m_settings = std::make_unique<TFrmSettignsEtq>(m_products, this);
    m_settings->Start(m_company, edtCompanyName->text(), products, labels);
    if (m_settings->exec() != QDialog::Accepted)
        return;
    // Read from the controls as they stand, so settings changed in the dialog but not saved still
    // apply to this print.
    const StoredLabelSettings chosen = m_settings->Values();
    if (chosen.model != LabelLanguage::None) {
        printOnLabelPrinter(chosen);
        return;
    }
    // No label printer: the sheet layout of the company's parameter, the price as saved.
    const OutcomeWith<StoredLabelSettings> saved = LoadLabelSettings(m_products, m_company);
    // The saved choice about the price wins over the one on screen; the latter counts only when no
    // settings could be loaded.
    const bool withPrice = saved.ok() ? saved.value.withPrice : chosen.withPrice;
    const QString layout = GetSystemParameter(m_products.connection(), QStringLiteral("PRINTTIKETOLD"), QString::number(m_company)).trimmed();
    const OutcomeWith<ShelfLabelSheet> sheet = BuildShelfLabelSheet(layout.isEmpty() ? QStringLiteral("0") : layout, withPrice, ticket);
    if (!sheet.ok()) {
        ShowOutcome(this, sheet);
        return;
    }
    PreviewReport(*sheet.value.report, this);
}

// Prepares everything that can be refused before the window changes state: the jobs are built
// first, then the printer is opened, and only then are the members set and the buttons locked. An
// early return therefore leaves the screen as it was.
void TFrmTablePriceProduct::printOnLabelPrinter(const StoredLabelSettings& stored)
{
    ClientDataSet* list = m_products.cdsSearchTablePrice;
    const ShelfLabelOptions options{stored.layout, stored.withPrice, stored.reduced, stored.font};
    // The gondola layout prints every ticked row with its count as copies.
    const std::vector<ShelfLabel> labels =
        stored.layout == ShelfLayout::Gondola ? GondolaLabels(*list, m_tradeName) : BuildPrintTicket(*list, m_tradeName);
    const LabelSettings settings = PrinterSettingsFor(stored);
    OutcomeWith<std::vector<LabelPrintJob>> jobs = BuildShelfLabelJobs(settings, options, labels);
    if (!jobs.ok()) {
        ShowOutcome(this, jobs);
        return;
    }
    auto printer = std::make_unique<LabelPrinter>(settings);
    try {
        printer->activate();
    } catch (const LabelPrinterError& e) {
        WriteLog(QStringLiteral("Erro ao imprimir etiqueta(s) [") + e.message() + QStringLiteral("]"));
        MsgWarning(e.message());
        return;
    }
    // Handed to the member only after activate has succeeded. The task refers to this printer, so
    // m_printer must stay in place while the task works.
    m_printer = std::move(printer);
    // Counted before the jobs are moved into the task, since the vector cannot be relied on
    // afterwards.
    const int prints = int(jobs.value.size());
    m_task = std::make_unique<LabelPrintTask>(*m_printer, std::move(jobs.value));
    // The layouts of three across search again once printed, as the clerk expects
    // fresh stock; the labels already went out as bytes, so nothing changes them.
    const bool searchAgain = stored.layout == ShelfLayout::Three || stored.layout == ShelfLayout::ThreeAdhesive;
    connect(m_task.get(), &LabelPrintTask::progress, this,
            [this](int, int, const QString& text) { StatusBar1->setPanelText(1, text); });
    // Connected before start, so no signal is missed. searchAgain is captured by value because the
    // handler runs after this method and its argument are gone.
    connect(m_task.get(), &LabelPrintTask::finished, this,
            Guarded(this, QStringLiteral("printTask"), [this, searchAgain] { printFinished(searchAgain); }));
    // These actions stay locked during the print, which also keeps a new search from replacing the
    // list. printFinished enables the same five, so both lists must change together.
    for (QWidget* w : std::initializer_list<QWidget*>{btnEtiqueta, btnTabela, btnPesquisar, btnUpdatePrice, btnBalance})
        w->setEnabled(false);
    btnCancelPrint->show();
    StatusBar1->setPanelText(1, QStringLiteral("Imprimindo etiquetas (0 de %1)").arg(prints));
    m_task->start();
}

// Ends a print in any case: done, cancelled or failed. The outcome is read from the task first,
// because m_task is null after the release; that null also lets btnEtiquetaClick start the next
// print. The printer is closed and the buttons come back before a message is shown.
void TFrmTablePriceProduct::printFinished(bool searchAgain)
{
    const QString error = m_task->error();
    const bool cancelled = m_task->cancelled();
    const int printed = m_task->printed();
    // Deleted later: the signal that brought us here is still being delivered.
    m_task.release()->deleteLater();
    m_printer->deactivate();
    m_printer.reset();
    btnCancelPrint->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{btnEtiqueta, btnTabela, btnPesquisar, btnUpdatePrice, btnBalance})
        w->setEnabled(true);
    // Only a cancelled print leaves a text, with the number already printed; otherwise the
    // progress text is cleared.
    StatusBar1->setPanelText(1, cancelled ? QStringLiteral("Impressão cancelada (%1 impressa(s))").arg(printed) : QString());
    if (!error.isEmpty()) {
        WriteLog(QStringLiteral("Erro ao imprimir etiqueta(s) [") + error + QStringLiteral("]"));
        MsgWarning(error);
    }
    // Depends on the layout alone, so the search also runs after a cancelled or failed print.
    if (searchAgain)
        btnPesquisarClick();
}

void TFrmTablePriceProduct::btnCancelPrintClick()
{
    // Only passes the request on; the printer and the buttons are put back by printFinished.
    if (m_task)
        m_task->cancel();
}

// Applies one price or discount change to the ticked products and then searches again to show the
// stored values. The ticked rows are copied out first, so the update does not depend on the list.
// Cancelling the dialog leaves the list as it is, while answering no to the final question still
// reloads it.
void TFrmTablePriceProduct::btnUpdatePriceClick()
{
    if (!listHasRows())
        return;
    ClientDataSet* list = m_products.cdsSearchTablePrice;
    const std::vector<TickedProduct> ticked = TickedPriceRows(*list);
    if (ticked.empty())
        return;
    // With one product ticked its code is put in the filter, so the reload narrows to it: product
    // 152 gives "152" in the code field. With several ticked the code field is emptied.
    const int remembered = ticked.size() == 1 ? ticked.front().id : 0;
    const int position = list->RecNo();
    dsTablePrice->setEnabled(false);
    const auto reload = [&] {
        edtCodProduct->setText(remembered > 0 ? QString::number(remembered) : QString());
        btnPesquisarClick();
        dsTablePrice->setEnabled(true);
        // Goes back to the old row number if the new list reaches that far: from row 40 a reload
        // with 60 rows returns there, while one with 35 stays where the search left it.
        if (list->Active() && list->RecordCount() > 1 && position <= list->RecordCount())
            list->SetRecNo(position);
    };
    TFrmUpdatePriceProduct dialog(m_products.connection(), this);
    dialog.setProductCount(int(ticked.size()));
    if (dialog.exec() != QDialog::Accepted) {
        dsTablePrice->setEnabled(true);
        return;
    }
    const BulkPriceChange change = dialog.Values();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        for (const QString& notice : BulkPriceChangeNotices(change))
            MsgWarning(notice);
        if (MsgConfirm(BulkPriceChangeQuestion())) {
            const Outcome applied = ApplyBulkPriceChange(m_products.connection(), ticked, change);
            if (!applied.ok()) {
                // Qt stacks override cursors, so the wait cursor is taken off for the message and
                // put back, which keeps the restore after the block matched.
                QApplication::restoreOverrideCursor();
                ShowOutcome(this, applied);
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        // Reloads before passing the exception on, which also enables the data source that was
        // disabled above.
        reload();
        throw;
    }
    QApplication::restoreOverrideCursor();
    reload();
}

// Writes the scale's load file from the ticked rows. It does nothing unless the weighed box is
// ticked, and the file settings are loaded for the current company before the screen is locked.
void TFrmTablePriceProduct::btnBalanceClick()
{
    if (!listHasRows() || !ckPesado->isChecked())
        return;
    const std::vector<ScaleProduct> rows = TickedScaleRows(*m_products.cdsSearchTablePrice);
    if (rows.empty())
        return;
    DbConnection& db = m_products.connection();
    const OutcomeWith<ScaleFileSettings> settings = LoadScaleFileSettings(db, m_company);
    if (!settings.ok()) {
        ShowOutcome(this, settings);
        return;
    }
    // The file is dated by the database server; text that does not parse falls back to the
    // workstation's date when the file is written.
    const QDate today = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    dsTablePrice->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Outcome written;
    try {
        written = WriteScaleLoadFile(db, settings.value, rows, today.isValid() ? today : QDate::currentDate());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        dsTablePrice->setEnabled(true);
        throw;
    }
    // The cursor and the grid are put back before the outcome is shown, so the message does not
    // appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    dsTablePrice->setEnabled(true);
    ShowOutcome(this, written);
}

void TFrmTablePriceProduct::actExportClick()
{
    if (!listHasRows())
        return;
    DbConnection& db = m_products.connection();
    // Rows and date are fixed before RunConfirmed, so each call of the function passed to it
    // exports the same data. That function captures locals by reference and is valid only until
    // this method returns; answers.any() tells the export whether a confirmation was given.
    const std::vector<ExportProduct> rows = ExportRows(*m_products.cdsSearchTablePrice);
    const QDate today = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    const QDate date = today.isValid() ? today : QDate::currentDate();
    RunConfirmed(this, [&](const Confirmations& answers) { return ExportProductList(db, m_exportDir, rows, date, answers.any()); });
}

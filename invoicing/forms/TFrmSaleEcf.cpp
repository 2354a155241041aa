/*
 * Lists counter sales by running a query built from the filter fields and showing the result in a
 * grid. A search goes from filter() through CheckCounterSaleFilter and CounterSalesSql into
 * cdsSaleEcf, which WalkCounterSales then sums up for the status bar. That dataset is the shared
 * state: marking and printing work on it directly, and both first check that it is open and has
 * rows. Marks are therefore made on the dataset and not on the grid.
 */
#include "invoicing/forms/TFrmSaleEcf.h"

#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "invoicing/CounterSales.h"
#include "invoicing/IssuedDocuments.h"
#include "invoicing/forms/BrowserLookups.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Field name and title of each grid column, in display order. The constructor also derives the
// alignment and number format from the field name.
const char* const kColumns[][2] = {
    {"X", " X "},
    {"POS_ID", "Código"},
    {"PST_ID", "Terminal"},
    {"POS_CCF", "Nro ECF"},
    {"PEO_NAME", "Consumidor"},
    {"POS_DATEHOUR", "Data Hora"},
    {"VALOR_TOTAL", "Vlr Cupom"},
    {"POS_VLRRECEBIDO", "Vlr Recebido"},
    {"POS_VLRRTROCO", "Vlr Troco"},
    {"POS_CANCEL", "Cancelado "},
    {"POS_DATEHRCANCEL", "Data Cancelamento"},
    {"ODS_ID", "Pré Venda"},
};

// An editable box accepts zero to nine digits, so it may be left empty, and the largest entry,
// 999999999, still fits a 32-bit int. A read-only box takes no focus, which keeps Tab from
// stopping on a description.
QLineEdit* codeEdit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    else
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
    return e;
}

} // namespace

namespace invoicing {

// Builds the dataset chain before the grid that shows it, and connects the signals last, when the
// widgets they use exist.
TFrmSaleEcf::TFrmSaleEcf(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSaleEcf"));
    setWindowTitle(QStringLiteral("Vendas ECF"));
    setAttribute(Qt::WA_DeleteOnClose);
    QVariantMap none;
    // Today's period merely gives the chain a first command text. The parameters returned in none
    // are dropped, since btnSeachClick sets both text and parameters again before it opens the
    // dataset.
    cdsSaleEcf = MakeDataSetChain(this, CurrentSession().connection(), QStringLiteral("SaleEcf"),
                                  CounterSalesSql({QDate::currentDate(), QDate::currentDate()}, none), sqqSaleEcf,
                                  dspSaleEcf);
    m_source = new DataSource(this, cdsSaleEcf);

    auto* layout = new QVBoxLayout(pnDados);
    auto* filters = new QWidget(pnDados);
    auto* grid = new QGridLayout(filters);
    edtCodPos = codeEdit(filters, "edtCodPos");
    edtDescPointSale = codeEdit(filters, "edtDescPointSale", true);
    edtIdOperador = codeEdit(filters, "edtIdOperador");
    edtDescOperador = codeEdit(filters, "edtDescOperador", true);
    edtCash = codeEdit(filters, "edtCash");
    edtNumberEcf = codeEdit(filters, "edtNumberEcf");
    // Names the database column that belongs to the box. filter() does not use this property; it
    // reads each box through its member.
    edtIdOperador->setProperty("field", QStringLiteral("UPS_ID"));
    edtCash->setProperty("field", QStringLiteral("PST_ID"));
    edtNumberEcf->setProperty("field", QStringLiteral("POS_CCF"));
    grid->addWidget(new QLabel(QStringLiteral("Ponto de Venda"), filters), 0, 0);
    grid->addWidget(edtCodPos, 0, 1);
    grid->addWidget(edtDescPointSale, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Operador"), filters), 1, 0);
    grid->addWidget(edtIdOperador, 1, 1);
    grid->addWidget(edtDescOperador, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Terminal"), filters), 2, 0);
    grid->addWidget(edtCash, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Nro ECF"), filters), 2, 2);
    grid->addWidget(edtNumberEcf, 2, 3);
    auto* period = new QGroupBox(QStringLiteral(" Venda "), filters);
    auto* periodLayout = new QHBoxLayout(period);
    dtStartEcf = new DBDateEdit(period);
    dtStartEcf->setObjectName(QStringLiteral("dtStartEcf"));
    dtEndEcf = new DBDateEdit(period);
    dtEndEcf->setObjectName(QStringLiteral("dtEndEcf"));
    periodLayout->addWidget(dtStartEcf);
    periodLayout->addWidget(dtEndEcf);
    auto* cancelled = new QGroupBox(QStringLiteral(" Cancelado(s)"), filters);
    cancelled->setObjectName(QStringLiteral("rgCancelado"));
    auto* cancelledLayout = new QHBoxLayout(cancelled);
    rbCancelYes = new QRadioButton(QStringLiteral("Sim"), cancelled);
    rbCancelNo = new QRadioButton(QStringLiteral("Não"), cancelled);
    // Radio buttons with the same parent exclude each other in Qt, so one of the two stays chosen
    // and filter() needs to look at rbCancelYes alone.
    rbCancelNo->setChecked(true);
    cancelledLayout->addWidget(rbCancelYes);
    cancelledLayout->addWidget(rbCancelNo);
    cbSat = new QCheckBox(QStringLiteral("Sat / CF-e"), filters);
    cbSat->setObjectName(QStringLiteral("cbSat"));
    grid->addWidget(period, 3, 0, 1, 2);
    grid->addWidget(cancelled, 3, 2);
    grid->addWidget(cbSat, 3, 3);
    layout->addWidget(filters);

    dbgConsultEcf = new DBGrid(pnDados);
    dbgConsultEcf->setObjectName(QStringLiteral("dbgConsultEcf"));
    dbgConsultEcf->setDataSource(m_source);
    // The grid's own sorting is turned off because titleClicked is connected to SortOnTitleClick
    // below; otherwise one click would have two handlers.
    dbgConsultEcf->setSortOnTitleClick(false);
    dbgConsultEcf->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets eventFilter see the Space key before the grid handles it.
    dbgConsultEcf->installEventFilter(this);
    QList<DBGridColumn> columns;
    for (const auto& c : kColumns) {
        DBGridColumn column;
        column.fieldName = QString::fromUtf8(c[0]);
        column.title = QString::fromUtf8(c[1]);
        if (column.fieldName == QLatin1String("X"))
            column.alignment = Qt::AlignCenter;
        // The two prefixes catch VALOR_TOTAL, POS_VLRRECEBIDO and POS_VLRRTROCO. A new money
        // column has to start with one of them to get two decimals.
        if (column.fieldName.startsWith(QLatin1String("VALOR")) || column.fieldName.startsWith(QLatin1String("POS_VLR")))
            column.displayFormat = QStringLiteral(",0.00");
        columns << column;
    }
    dbgConsultEcf->setColumns(columns);
    layout->addWidget(dbgConsultEcf, 1);
    auto* bottom = new QHBoxLayout;
    cbMarca = new QCheckBox(QStringLiteral("Marcar Todos"), pnDados);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    ProgressBar1 = new QProgressBar(pnDados);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    bottom->addWidget(cbMarca);
    bottom->addWidget(ProgressBar1, 1);
    layout->addLayout(bottom);

    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnImprimir = addButton(QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir"));
    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmSaleEcf::btnSeachClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmSaleEcf::btnImprimirClick);
    // Connected to clicked and not to toggled, because btnSeachClick and toggle uncheck this box
    // from code. setChecked does not emit clicked, so those calls leave the row marks alone.
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmSaleEcf::cbMarcaClick);
    ConnectGuarded(dbgConsultEcf, &QAbstractItemView::doubleClicked, this, [this] { toggle(); });
    ConnectGuarded(dbgConsultEcf, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(dbgConsultEcf, column); });
}

TFrmSaleEcf::~TFrmSaleEcf() = default;

// Focus and the user's column layout are set on the first show only, so hiding and showing the
// window again keeps later changes. The flag is set before the guarded work, which means a failure
// there is not retried.
void TFrmSaleEcf::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Guarded(this, QStringLiteral("FormShow"), [this] {
        dtStartEcf->setFocus(Qt::OtherFocusReason);
        ApplyGridColumns(CurrentSession().connection(), dbgConsultEcf, QStringLiteral("GRIDCONSULTECF"),
                         QString::number(CurrentSession().user().id));
    })();
}

// Space toggles the current row, and returning true keeps the grid from also acting on the key.
// Guarded returns a callable, hence the extra pair of parentheses that runs it.
bool TFrmSaleEcf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgConsultEcf && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Guarded(this, QStringLiteral("toggle"), [this] { toggle(); })();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// The key comes in by reference, and setting it to 0 marks it as used. Keys not handled here go on
// to the base class unchanged.
void TFrmSaleEcf::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F9 && (focusWidget() == edtCodPos || focusWidget() == edtIdOperador)) {
        if (focusWidget() == edtCodPos)
            SearchCode(this, edtCodPos, edtDescPointSale, "SELECT PST_DESCRIPTION FROM POSXSETTIGNS WHERE PST_ID = :ID",
                       QStringLiteral("Consulta Ponto de Venda"), skPointSale);
        else
            SearchCode(this, edtIdOperador, edtDescOperador, "SELECT UPS_NAME FROM USERSXPOINTSALE WHERE UPS_ID = :ID",
                       QStringLiteral("Consulta Operador"), skUsersPointSale);
        key = 0;
        return;
    }
    // Enter in a code box looks up the description and moves on: point of sale, then operator,
    // then terminal. In other fields it falls through to the base class.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focusWidget() == edtCodPos) {
            DescribeCode(edtCodPos, edtDescPointSale, QStringLiteral("SELECT PST_DESCRIPTION FROM POSXSETTIGNS WHERE PST_ID = :ID"));
            key = 0;
            edtIdOperador->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (focusWidget() == edtIdOperador) {
            DescribeCode(edtIdOperador, edtDescOperador, QStringLiteral("SELECT UPS_NAME FROM USERSXPOINTSALE WHERE UPS_ID = :ID"));
            key = 0;
            edtCash->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Copies the fields as they stand, without checking them. The caller has to pass the result
// through CheckCounterSaleFilter before building SQL from it.
CounterSaleFilter TFrmSaleEcf::filter() const
{
    CounterSaleFilter f;
    f.from = dtStartEcf->value();
    f.to = dtEndEcf->value();
    f.operatorId = edtIdOperador->text();
    f.terminal = edtCash->text();
    f.ecfNumber = edtNumberEcf->text();
    f.cancelled = rbCancelYes->isChecked();
    f.sat = cbSat->isChecked();
    return f;
}

// The mark box and the amounts panel are reset before the filter is checked. A refused filter then
// returns early and leaves the rows already listed in place.
void TFrmSaleEcf::btnSeachClick()
{
    cbMarca->setChecked(false);
    cbMarca->setText(QStringLiteral("Marcar Todos"));
    StatusBar1->setPanelText(1, QString());
    const CounterSaleFilter f = filter();
    if (const Outcome checked = CheckCounterSaleFilter(f); !checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    // Remembers the row to return to after the reload, with 1 standing in when nothing is listed.
    // For example, position 7 is restored when the new result has 20 rows and is skipped when it
    // has 5.
    const int recNo = cdsSaleEcf->Active() && !cdsSaleEcf->IsEmpty() ? cdsSaleEcf->RecNo() : 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dbgConsultEcf->setEnabled(false);
    // Runs on an exception too, so a failing query cannot leave the grid disabled or the wait
    // cursor on.
    const auto restore = qScopeGuard([this] {
        dbgConsultEcf->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
    QVariantMap params;
    // The dataset is closed before its text changes, and old parameters are cleared because
    // another filter may need a different set. CounterSalesSql fills params as it builds the text,
    // so it has to come before the loop.
    cdsSaleEcf->Close();
    cdsSaleEcf->ClearParams();
    cdsSaleEcf->SetCommandText(CounterSalesSql(f, params));
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        cdsSaleEcf->SetParam(it.key(), it.value());
    cdsSaleEcf->Open();
    // The walk moves through the same dataset that the grid shows, which is why the position is
    // restored after it. Both panels are blanked when there are no rows.
    const CounterSaleSummary s = WalkCounterSales(*cdsSaleEcf);
    StatusBar1->setPanelText(0, s.rows > 0 ? CounterSaleCountText(s) : QString());
    StatusBar1->setPanelText(1, s.rows > 0 ? CounterSaleAmountsText(s) : QString());
    if (recNo < cdsSaleEcf->RecordCount())
        cdsSaleEcf->SetRecNo(recNo);
}

// Acts on the dataset's current row. The box for all rows is then unchecked, as it no longer
// describes the list after a single change.
void TFrmSaleEcf::toggle()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    ToggleRowMark(*cdsSaleEcf);
    cbMarca->setChecked(false);
}

// Qt has already flipped the box when clicked arrives, so isChecked gives the wanted new state.
// With nothing listed, the tick is taken back.
void TFrmSaleEcf::cbMarcaClick()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty()) {
        cbMarca->setChecked(false);
        return;
    }
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    MarkAllRows(*cdsSaleEcf, all);
}

// Prints the rows of the last search, even if the filter fields have been edited since. The
// session's company is loaded first because the report is built on cdsCompany.
void TFrmSaleEcf::btnImprimirClick()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty() || !DmConexao)
        return;
    DmConexao->LoadCompanyMail(CurrentSession().company().id);
    CounterSalesReport report(*cdsSaleEcf, *DmConexao->cdsCompany);
    PrintReport(report.ppReport1, {.device = ReportDevice::Screen, .parent = this});
}

} // namespace invoicing

/*
 * Builds a modal dialog over a SalePicker that the caller owns. The grid shows the picker's
 * dataset, and the handlers pass the user's gestures on to the picker, which answers for the
 * marks, the totals and the acceptance. Only a reference to it is kept here, so the picker has to
 * outlive the dialog. Changes come back through totalsChanged, which refills the two total boxes.
 */
#include "invoicing/forms/TFrmDriveSalexPointSale.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "invoicing/DriveSaleImports.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ProgramLocale.h"
#include "registrations/forms/FieldPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmDriveSalexPointSale::TFrmDriveSalexPointSale(SalePicker& picker, QWidget* parent)
    : QDialog(parent)
    , m_picker(picker)
{
    setObjectName(QStringLiteral("FrmDriveSalexPointSale"));
    setModal(true);
    resize(640, 420);
    dsSaleOrderxEcf = new DataSource(this, picker.cdsSaleOrderxEcf);
    dsSaleOrderxEcf->setObjectName(QStringLiteral("dsSaleOrderxEcf"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Código"), this));
    edtCodigo = new QLineEdit(this);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    top->addWidget(edtCodigo);
    btnSearch = new BitButton(QStringLiteral("Pesquisar"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // A QPushButton in a QDialog is auto-default, so Enter typed in an edit could press it. That
    // is switched off because the KeyPreview below decides what Enter does.
    btnSearch->setAutoDefault(false);
    top->addWidget(btnSearch);
    top->addStretch(1);
    cbMarca = new QCheckBox(QStringLiteral("Marcar Todos"), this);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    top->addWidget(cbMarca);
    layout->addLayout(top);

    dbgSaleEcfxOrder = new DBGrid(this);
    dbgSaleEcfxOrder->setObjectName(QStringLiteral("dbgSaleEcfxOrder"));
    dbgSaleEcfxOrder->setDataSource(dsSaleOrderxEcf);
    // The grid's own title sort stays off because titleClicked is connected to SortOnTitleClick
    // below; otherwise one click would have two sort handlers.
    dbgSaleEcfxOrder->setSortOnTitleClick(false);
    dbgSaleEcfxOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSaleEcfxOrder->setColumns(GridColumns(
        {{"X", "X"}, {"Codigo", "Codigo"}, {"Data Venda", "Data Venda"}, {"Valor", "Valor"}, {"Terminal", "Terminal"}}));
    layout->addWidget(dbgSaleEcfxOrder, 1);

    auto* bottom = new QHBoxLayout;
    const auto total = [this, bottom](const char* name, const char* caption) {
        bottom->addWidget(new QLabel(QString::fromUtf8(caption), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(e);
        return e;
    };
    rcVlrTot = total("rcVlrTot", "Valor Total");
    rcTotMarcado = total("rcTotMarcado", "Total Marcados");
    bottom->addStretch(1);
    SpeedButton1 = new BitButton(QStringLiteral("&Importar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoDefault(false);
    bottom->addWidget(SpeedButton1);
    layout->addLayout(bottom);

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmDriveSalexPointSale::btnSearchClick);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmDriveSalexPointSale::cbMarcaClick);
    ConnectGuarded(SpeedButton1, &QPushButton::clicked, this, &TFrmDriveSalexPointSale::SpeedButton1Click);
    ConnectGuarded(dbgSaleEcfxOrder, &QAbstractItemView::doubleClicked, this,
                   &TFrmDriveSalexPointSale::dbgSaleEcfxOrderDblClick);
    ConnectGuarded(dbgSaleEcfxOrder, &DBGrid::titleClicked, this,
                   [this](int column) { SortOnTitleClick(dbgSaleEcfxOrder, column); });
    // Marks change through double click, Space and cbMarca, so the totals follow the picker's
    // signal instead of being refreshed in each handler.
    connect(&m_picker, &SalePicker::totalsChanged, this, [this] { showTotals(); });
    dbgSaleEcfxOrder->installEventFilter(this);
    // Enter in edtCodigo runs the search; other keys and other controls go to EnterMovesFocus. The
    // search test has to come first, or Enter would be treated as a plain move out of the code
    // field.
    new KeyPreview(this, [this](QKeyEvent* e) {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && focusWidget() == edtCodigo)
            return RunGuarded(this, QStringLiteral("edtCodigoKeyDown"), [this] { btnSearchClick(); });
        return EnterMovesFocus(this, e);
    });
    // The signal reports later changes, so the boxes are filled once here with what the picker
    // already holds.
    showTotals();
}

int TFrmDriveSalexPointSale::MarkedCount() const
{
    return m_picker.MarkedCount();
}

void TFrmDriveSalexPointSale::showTotals()
{
    rcVlrTot->setText(FormatAmount(m_picker.Total(), 2));
    rcTotMarcado->setText(FormatAmount(m_picker.MarkedTotal(), 2));
}

void TFrmDriveSalexPointSale::dbgSaleEcfxOrderDblClick()
{
    m_picker.ToggleCurrent();
}

void TFrmDriveSalexPointSale::cbMarcaClick()
{
    const bool on = cbMarca->isChecked();
    if (!m_picker.MarkAll(on)) {
        cbMarca->setChecked(false);
        return;
    }
    cbMarca->setText(on ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
}

void TFrmDriveSalexPointSale::btnSearchClick()
{
    if (m_picker.Locate(edtCodigo->text()))
        dbgSaleEcfxOrder->setFocus(Qt::OtherFocusReason);
    else
        MsgWarning(QStringLiteral("Pedido não encontrado!"));
}

// The dialog closes only when the picker's outcome passes ShowOutcome; otherwise it stays open
// with the marks as they were left.
void TFrmDriveSalexPointSale::SpeedButton1Click()
{
    if (ShowOutcome(this, m_picker.Accept()))
        accept();
}

// The filter sees the key before the grid does. Returning true for Space keeps the grid from also
// applying its own selection behaviour to it.
bool TFrmDriveSalexPointSale::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgSaleEcfxOrder && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        RunGuarded(this, QStringLiteral("dbgSaleEcfxOrderKeyDown"), [this] { m_picker.ToggleCurrent(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

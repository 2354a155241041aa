/*
 * Lets the cashier pick the sale item to cancel. The grid and the search work on one dataset of
 * the data module, and its current row is the choice: the search moves it, accepting leaves it in
 * place, and ChosenItem reads it afterwards. Enter is caught in an event filter and means search
 * in the number edit, choose in the grid.
 */
#include "pos/forms/TFrmCancelItem.h"

#include "pos/TDmBasicEcf.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmCancelItem::TFrmCancelItem(TDmBasicEcf& ecf, QWidget* parent) : QDialog(parent), m_ecf(ecf)
{
    setObjectName(QStringLiteral("FrmCancelItem"));
    setWindowTitle(QStringLiteral("Cancela Item"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint);
    edtCodigo = new QLineEdit(this);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    btnSearch = new QPushButton(QStringLiteral(" Pesquisar "), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // A QDialog presses an auto-default button on Enter; switched off, because Enter already has
    // its own meaning in each control.
    btnSearch->setAutoDefault(false);
    m_items = new DataSource(this);
    m_items->setDataSet(ecf.cdsItemSaleCancel);
    dbgCancelItem = new DBGrid(this);
    dbgCancelItem->setObjectName(QStringLiteral("dbgCancelItem"));
    dbgCancelItem->setDataSource(m_items);
    dbgCancelItem->setColumns({{QStringLiteral("IPS_ID"), QStringLiteral("Item")},
                               {QStringLiteral("PRD_ID"), QStringLiteral("Código")},
                               {QStringLiteral("PRD_BARCODE"), QStringLiteral("Cod. Barra")},
                               {QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("Descrição")},
                               {QStringLiteral("IPS_VALUEUNIT"), QStringLiteral("Valor Unitário")},
                               {QStringLiteral("IPS_VALUETOT"), QStringLiteral("Valor Total")}});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Item"), this));
    top->addWidget(edtCodigo);
    top->addWidget(btnSearch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dbgCancelItem, 1);
    resize(640, 320);
    edtCodigo->setFocus();

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmCancelItem::btnSearchClick);
    // An empty list cannot be accepted, here or by Enter in the grid, so an accepted dialog has a
    // row to read.
    connect(dbgCancelItem, &QAbstractItemView::doubleClicked, this, [this] {
        if (!m_ecf.cdsItemSaleCancel->IsEmpty())
            accept();
    });
    // The program's key hook moves the focus on Enter before a control sees the key:
    // the controls' own Enter is read where the key arrives.
    edtCodigo->installEventFilter(this);
    dbgCancelItem->installEventFilter(this);
}

// Returns 0 when the dataset is closed or empty, so callers can take 0 as no item.
int TFrmCancelItem::ChosenItem() const
{
    ClientDataSet* items = m_ecf.cdsItemSaleCancel;
    return items->Active() && !items->IsEmpty() ? items->FieldByName(QStringLiteral("IPS_ID"))->asInteger() : 0;
}

void TFrmCancelItem::btnSearchClick()
{
    const QString typed = edtCodigo->text().trimmed();
    if (typed.isEmpty())
        return;
    // A hit makes the item the current row and moves the focus to the grid. Typing 3 and pressing
    // Enter twice therefore finds item 3 and then accepts it; after a miss the focus stays in the
    // edit for another number.
    if (m_ecf.cdsItemSaleCancel->Locate(QStringLiteral("IPS_ID"), typed, LocateOption::CaseInsensitive))
        dbgCancelItem->setFocus();
    else
        edtCodigo->setFocus();
}

bool TFrmCancelItem::eventFilter(QObject* watched, QEvent* event)
{
    // Everything but an Enter press takes the normal way, Esc included, which QDialog turns into a
    // rejection.
    if (!IsEnterKeyPress(event))
        return QDialog::eventFilter(watched, event);
    RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
        if (watched == dbgCancelItem) {
            if (!m_ecf.cdsItemSaleCancel->IsEmpty())
                accept();
        } else {
            // The number typed is looked for at once.
            btnSearchClick();
        }
    });
    // Enter is consumed even when nothing was found or the list is empty, so neither the control
    // nor the dialog acts on it a second time.
    return true;
}

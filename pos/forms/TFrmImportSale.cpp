/*
 * Builds the order list dialog and passes the cashier's actions on to the borrowed OrderImport,
 * which holds the data. A search rebinds the list to dsImportSale; a change of its current row
 * then makes dsImportSaleDataChange bind that order's payments to the lower grid. m_shownOrder
 * remembers whose payments are shown, so repeated signals for one row cost nothing. The buyer's
 * document and the ticks go straight to OrderImport, and the dialog ends with Accepted only once
 * CheckConfirm has agreed.
 */
#include "pos/forms/TFrmImportSale.h"

#include "pos/OrderImport.h"
#include "pos/forms/TFrmDocPeople.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

TFrmImportSale::TFrmImportSale(OrderImport& import, QWidget* parent) : QDialog(parent), m_import(import)
{
    setObjectName(QStringLiteral("FrmImportSale"));
    setWindowTitle(QStringLiteral("Importa Venda"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint);

    edtNroPedido = new QLineEdit(this);
    edtNroPedido->setObjectName(QStringLiteral("edtNroPedido"));
    dtPedido = new DBDateEdit(this);
    dtPedido->setObjectName(QStringLiteral("dtPedido"));
    // The refusals name the list's fields.
    edtNroPedido->setProperty("field", QStringLiteral("ODS_ID"));
    dtPedido->setProperty("field", QStringLiteral("ODS_DATE"));
    btnSearch = new QPushButton(QStringLiteral(" Pesquisar "), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAutoDefault(false);
    auto* dateCaption = new QLabel(QStringLiteral("Data Pedido"), this);
    QPalette red = dateCaption->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    dateCaption->setPalette(red);

    dsImportSale = new DataSource(this);
    dsImportSale->setDataSet(m_import.List());
    dbgImporSale = new DBGrid(this);
    dbgImporSale->setObjectName(QStringLiteral("dbgImporSale"));
    dbgImporSale->setProperty("field", QStringLiteral("X"));
    // The grid's own sorting is off so that a title click passes through dbgImporSaleTitleClick,
    // which declines it in consultation mode.
    dbgImporSale->setSortOnTitleClick(false);
    dbgImporSale->setDataSource(dsImportSale);
    DBGridColumn tick{QStringLiteral("X"), QStringLiteral("X"), 17};
    tick.alignment = Qt::AlignCenter;
    tick.tick = true;
    dbgImporSale->setColumns({tick,
                              {QStringLiteral("ODS_ID"), QStringLiteral("Pedido")},
                              {QStringLiteral("ODS_DATE"), QStringLiteral("Data Pedido")},
                              {QStringLiteral("PEO_DOC"), QStringLiteral("CPF")},
                              {QStringLiteral("PEO_NAME"), QStringLiteral("Cliente")},
                              {QStringLiteral("ODS_VALUETOTUNIT"), QStringLiteral("Valor Venda")},
                              {QStringLiteral("ODS_VALUEDISCOUNT"), QStringLiteral("Desconto")}});
    // Starts without a data set; the first dsImportSaleDataChange binds one, and tests for this
    // null to know that it still has to.
    dsImpSalexPayment = new DataSource(this);
    dbgPayment = new DBGrid(this);
    dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
    dbgPayment->setDataSource(dsImpSalexPayment);
    dbgPayment->setColumns({{QStringLiteral("PAY_ID"), QStringLiteral("Código")},
                            {QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Descrição")},
                            {QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("Parcela")},
                            {QStringLiteral("OSP_VALUEBUY"), QStringLiteral("Valor")}});

    btnDoc = new QPushButton(QStringLiteral("F10 - CPF Consumidor"), this);
    btnDoc->setObjectName(QStringLiteral("btnDoc"));
    btnPrintEcf = new QPushButton(QStringLiteral("&Transmitir"), this);
    btnPrintEcf->setObjectName(QStringLiteral("btnPrintEcf"));
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit would
    // click one of them. With btnSearch treated the same way above, Enter starts neither a search
    // nor the confirmation.
    for (QPushButton* b : {btnDoc, btnPrintEcf, btnSair})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Nro Pedido"), this));
    top->addWidget(edtNroPedido);
    top->addWidget(dateCaption);
    top->addWidget(dtPedido);
    top->addWidget(btnSearch);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnDoc);
    bottom->addStretch();
    bottom->addWidget(btnPrintEcf);
    bottom->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Stretch 3 to 1: of 400 pixels of height to share, about 300 go to the orders and 100 to the
    // payments.
    layout->addWidget(dbgImporSale, 3);
    layout->addWidget(dbgPayment, 1);
    layout->addLayout(bottom);
    resize(760, 480);

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmImportSale::btnSearchClick);
    ConnectGuarded(btnDoc, &QPushButton::clicked, this, &TFrmImportSale::acCpfExecute);
    ConnectGuarded(btnPrintEcf, &QPushButton::clicked, this, &TFrmImportSale::btnPrintEcfClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(dbgImporSale, &QAbstractItemView::doubleClicked, this, [this] { dbgImporSaleDblClick(); });
    ConnectGuarded(dbgImporSale, &DBGrid::titleClicked, this, &TFrmImportSale::dbgImporSaleTitleClick);
    // Moving to another row and replacing the data both end in the same handler; its check on the
    // order number absorbs the signals that change nothing.
    ConnectGuarded(dsImportSale, &DataSource::scrolled, this, [this] { dsImportSaleDataChange(); });
    ConnectGuarded(dsImportSale, &DataSource::dataSetChanged, this, [this] { dsImportSaleDataChange(); });
    dbgImporSale->installEventFilter(this);
    // Returning true marks the key as handled. F10 needs its own RunGuarded because this callback
    // is not connected through ConnectGuarded.
    new KeyPreview(this, [this](QKeyEvent* key) {
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key->key() == Qt::Key_F10) {
            RunGuarded(this, QStringLiteral("acCpfExecute"), [this] { acCpfExecute(); });
            return true;
        }
        return false;
    });
}

// Passes the date and the number to OrderImport as they stand in the edits, with no check here.
void TFrmImportSale::btnSearchClick()
{
    const Outcome found = m_import.Search(dtPedido->value(), edtNroPedido->text());
    // A failed search is in the day log only; the list stays as it was.
    if (found.kind == Outcome::Refused)
        ShowOutcome(this, found);
    dsImportSale->setDataSet(m_import.List());
    // Forgets the order shown, so that its payments are read again when the new list opens on the
    // same number; otherwise the handler below would take it for unchanged.
    m_shownOrder = -1;
    dsImportSaleDataChange();
}

void TFrmImportSale::dbgImporSaleDblClick()
{
    m_import.ToggleTick();
}

void TFrmImportSale::dbgImporSaleTitleClick(int column)
{
    if (m_import.ConsultationMode())
        return;
    SortOnTitleClick(dbgImporSale, column);
}

// Keeps the payment grid in step with the current order. Going from order 120 to 121 reloads the
// payments; a second signal while on 121 returns early.
void TFrmImportSale::dsImportSaleDataChange()
{
    ClientDataSet* list = m_import.List();
    // -1 stands for no current order. Active() is tested first, so that a closed list is never
    // asked for its rows or its field.
    const int order = list->Active() && !list->IsEmpty() ? list->FieldByName(QStringLiteral("ODS_ID"))->asInteger() : -1;
    // The data set test matters on the first call: with no order, -1 equals the initial
    // m_shownOrder, yet the payment grid still has to be bound.
    if (order == m_shownOrder && dsImpSalexPayment->dataSet())
        return;
    m_shownOrder = order;
    dsImpSalexPayment->setDataSet(m_import.RefreshPayments());
}

// Does nothing without a row to attach the buyer to. Cancelling the document dialog leaves the
// order's buyer untouched, since SetBuyer is called only after Accepted.
void TFrmImportSale::acCpfExecute()
{
    ClientDataSet* list = m_import.List();
    if (!list->Active() || list->IsEmpty())
        return;
    // Caught here rather than left to the guard around the handler, so that the cashier sees the
    // message with this step's own wording.
    try {
        TFrmDocPeople dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            m_import.SetBuyer(dialog.Document(), dialog.Name());
    } catch (const std::exception& e) {
        MsgError(QStringLiteral("Erro ao executar ImportSale[") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

void TFrmImportSale::btnPrintEcfClick()
{
    // The lambda lets AnswerQuestions hand the cashier's answers to CheckConfirm. Success closes
    // the dialog; a refusal is shown and leaves it open for correction; another kind of outcome
    // also leaves it open, without a message from here.
    const Outcome confirmed =
        AnswerQuestions(this, [this](const Confirmations& answers) { return m_import.CheckConfirm(answers); });
    if (confirmed.ok()) {
        accept();
        return;
    }
    if (confirmed.kind == Outcome::Refused)
        ShowOutcome(this, confirmed);
}

// Sees the grid's keys before the grid does. Space toggles the tick just as a double click does,
// and returning true keeps the grid from acting on it too; all other events go on to QDialog.
bool TFrmImportSale::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgImporSale && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Exceptions must not escape from a Qt event handler, hence the guard around this direct
        // call.
        RunGuarded(this, QStringLiteral("dbgImporSaleKeyDown"), [this] { dbgImporSaleDblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

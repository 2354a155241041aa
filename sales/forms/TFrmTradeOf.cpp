/*
 * Builds an exchange voucher from searched products on one page and finds, marks and prints
 * vouchers on a second. The edits are handed to TradeVoucher, which does the work, while the grids
 * show its datasets directly, so nothing is copied back from them. Generating ends the dialog with
 * OK when the voucher is for a pre-sale and otherwise leads to the print page. Edits to a product
 * line and marks act on the current row of the dataset, so the row selected in the grid decides
 * what they touch.
 */
#include "sales/forms/TFrmTradeOf.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmTradeQtde.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Auto-default is off because Enter in an edit of a QDialog would otherwise click one of the
// buttons, while here it starts a search or moves on.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Keeps the voucher by reference, so it must outlive the dialog. Widgets and data sources belong
// to the dialog through their Qt parents.
TFrmTradeOf::TFrmTradeOf(TradeVoucher& trade, QWidget* parent)
    : QDialog(parent)
    , m_trade(trade)
{
    setObjectName(QStringLiteral("FrmTradeOf"));
    setWindowTitle(QStringLiteral("Troca de Mercadoria"));
    setModal(true);
    m_products = new DataSource(this, trade.ProductList());
    m_vouchers = new DataSource(this, trade.sale().cdsPrintTrade);

    pgTroca = new QTabWidget(this);
    pgTroca->setObjectName(QStringLiteral("pgTroca"));
    // Without the bar the clerk has no tabs to click: the dialog opens on the first page and
    // generate moves it to the second.
    pgTroca->tabBar()->hide();
    auto* exchangePage = new QWidget;
    exchangePage->setObjectName(QStringLiteral("tsTroca"));
    auto* printPage = new QWidget;
    printPage->setObjectName(QStringLiteral("tsImpressao"));
    pgTroca->addTab(exchangePage, QStringLiteral("Troca"));
    pgTroca->addTab(printPage, QStringLiteral("Impressão"));

    edtEmpId = edit(exchangePage, "edtEmpId");
    InstallCodeField(edtEmpId);
    edtDescEmp = edit(exchangePage, "edtDescEmp");
    edtDescEmp->setReadOnly(true);
    // The name follows from the company code, so the box is passed over when the focus moves with
    // Tab.
    edtDescEmp->setFocusPolicy(Qt::NoFocus);
    edtEan = edit(exchangePage, "edtEan");
    edtCodigo = edit(exchangePage, "edtCodigo");
    InstallCodeField(edtCodigo);
    btnPesquisar = button(exchangePage, "btnPesquisar", QStringLiteral("Pesquisar "));
    dbgTroca = new DBGrid(exchangePage);
    dbgTroca->setObjectName(QStringLiteral("dbgTroca"));
    dbgTroca->setDataSource(m_products);
    dbgTroca->setColumns({{QStringLiteral("PRD_ID"), QStringLiteral("Código"), 60},
                          {QStringLiteral("PRD_BARCODE"), QStringLiteral("EAN"), 110},
                          {QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("Descrição"), 220},
                          {QStringLiteral("IOS_QUANTIDY"), QStringLiteral("Qtde"), 60},
                          {QStringLiteral("IOS_VALUEUNIT"), QStringLiteral("Vlr Unit"), 70},
                          {QStringLiteral("IOS_VALUETOT"), QStringLiteral("Valor Total"), 80}});
    btnGerarTroca = button(exchangePage, "btnGerarTroca", QStringLiteral("Gerar Troca"));
    btnSair = button(exchangePage, "btnSair", QStringLiteral("&Sair"));
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Empresa"), exchangePage), 0, 0);
    top->addWidget(edtEmpId, 0, 1);
    top->addWidget(edtDescEmp, 0, 2, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("EAN"), exchangePage), 1, 0);
    top->addWidget(edtEan, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Código"), exchangePage), 1, 2);
    top->addWidget(edtCodigo, 1, 3);
    top->addWidget(btnPesquisar, 1, 4);
    auto* exchangeButtons = new QHBoxLayout;
    exchangeButtons->addStretch();
    exchangeButtons->addWidget(btnGerarTroca);
    exchangeButtons->addWidget(btnSair);
    auto* exchangeLayout = new QVBoxLayout(exchangePage);
    exchangeLayout->addLayout(top);
    exchangeLayout->addWidget(dbgTroca);
    exchangeLayout->addLayout(exchangeButtons);

    edtNroTroca = edit(printPage, "edtNroTroca");
    InstallCodeField(edtNroTroca);
    btnPesquisarTroca = button(printPage, "btnPesquisarTroca", QStringLiteral("Pesquisar "));
    dbgPrintTrade = new DBGrid(printPage);
    dbgPrintTrade->setObjectName(QStringLiteral("dbgPrintTrade"));
    dbgPrintTrade->setDataSource(m_vouchers);
    dbgPrintTrade->setColumns({{QStringLiteral("X"), QStringLiteral("X"), 24},
                               {QStringLiteral("ODB_ID"), QStringLiteral("Troca"), 70},
                               {QStringLiteral("SYS_DATE"), QStringLiteral("Data"), 90},
                               {QStringLiteral("VALOR"), QStringLiteral("Valor"), 90}});
    btnImprimir = button(printPage, "btnImprimir", QStringLiteral("&Imprimir"));
    btnSair2 = button(printPage, "btnSair2", QStringLiteral("&Sair"));
    auto* printTop = new QHBoxLayout;
    printTop->addWidget(new QLabel(QStringLiteral("Nro Troca"), printPage));
    printTop->addWidget(edtNroTroca);
    printTop->addWidget(btnPesquisarTroca);
    printTop->addStretch();
    auto* printButtons = new QHBoxLayout;
    printButtons->addStretch();
    printButtons->addWidget(btnImprimir);
    printButtons->addWidget(btnSair2);
    auto* printLayout = new QVBoxLayout(printPage);
    printLayout->addLayout(printTop);
    printLayout->addWidget(dbgPrintTrade);
    printLayout->addLayout(printButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgTroca);

    // Delete on the product list and Space on the vouchers are handled in eventFilter.
    dbgTroca->installEventFilter(this);
    dbgPrintTrade->installEventFilter(this);
    // Enter means something different in each control, so the particular cases come first and
    // moving the focus is what remains. A focused button is left out of that, so Enter does not
    // move away from it.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            QWidget* focus = focusWidget();
            if (key->key() == Qt::Key_Escape) {
                reject();
                used = true;
            } else if (enter && focus == edtEmpId) {
                companyEntered();
                used = true;
            } else if (enter && (focus == edtEan || focus == edtCodigo)) {
                searchProducts();
                used = true;
            } else if (enter && focus == edtNroTroca) {
                searchVouchers();
                used = true;
            } else if (enter && focus == dbgTroca) {
                // Enter ends the work on the list and leads to the generate button; a line is
                // changed by double click.
                btnGerarTroca->setFocus(Qt::OtherFocusReason);
                used = true;
            } else if (enter && qobject_cast<QPushButton*>(focus) == nullptr) {
                used = EnterMovesFocus(this, key);
            }
        });
        return used;
    });
    ConnectGuarded(btnPesquisar, &QPushButton::clicked, this, &TFrmTradeOf::searchProducts);
    ConnectGuarded(btnGerarTroca, &QPushButton::clicked, this, &TFrmTradeOf::generate);
    ConnectGuarded(btnPesquisarTroca, &QPushButton::clicked, this, &TFrmTradeOf::searchVouchers);
    // The dialog stays open after printing, so further vouchers can be searched and marked.
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, [this] { ShowOutcome(this, m_trade.PrintMarked()); });
    ConnectGuarded(dbgTroca, &QAbstractItemView::doubleClicked, this, &TFrmTradeOf::changeLine);
    ConnectGuarded(dbgPrintTrade, &QAbstractItemView::doubleClicked, this, [this] { m_trade.ToggleMark(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnSair2, &QPushButton::clicked, this, [this] { reject(); });
}

// The voucher is opened at the first show and not in the constructor, so the caller can still
// prepare it in between. Later show events, as after a restore, must not open it again over a list
// in progress, hence the flag.
void TFrmTradeOf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        pgTroca->setCurrentIndex(0);
        m_trade.Open();
        // An id of 0 or below means no company and leaves the box blank instead of showing a
        // number; an id of 3 shows "3". The focus then goes to the bar code.
        edtEmpId->setText(m_trade.CompanyId() > 0 ? QString::number(m_trade.CompanyId()) : QString());
        edtDescEmp->setText(m_trade.CompanyName());
        edtEan->setFocus(Qt::OtherFocusReason);
    });
}

// Blank or non-numeric text reaches the voucher as company 0, since toInt gives 0 for both. For a
// blank box the name is cleared here, without asking the voucher for one.
void TFrmTradeOf::companyEntered()
{
    const QString typed = edtEmpId->text().trimmed();
    m_trade.CompanyEntered(typed.toInt());
    edtDescEmp->setText(typed.isEmpty() ? QString() : m_trade.CompanyName());
    edtEan->setFocus(Qt::OtherFocusReason);
}

// With both boxes empty nothing is searched and the list stays as it is. Otherwise both texts go
// to the voucher, and the boxes are emptied with the focus back on the bar code, so the next
// product can be scanned at once.
void TFrmTradeOf::searchProducts()
{
    const QString ean = edtEan->text().trimmed();
    const QString code = edtCodigo->text().trimmed();
    if (ean.isEmpty() && code.isEmpty())
        return;
    m_trade.SearchProducts(ean, code);
    edtEan->clear();
    edtCodigo->clear();
    edtEan->setFocus(Qt::OtherFocusReason);
}

void TFrmTradeOf::generate()
{
    // Products without a company: nothing is generated and no message appears. With an empty list
    // the call goes on, and what Generate answers is shown.
    if (edtEmpId->text().trimmed().isEmpty() && !m_trade.ProductList()->IsEmpty())
        return;
    // The company is passed again because companyEntered runs on Enter alone: a code typed and
    // left with the mouse or Tab would otherwise not reach the voucher.
    m_trade.CompanyEntered(edtEmpId->text().trimmed().toInt());
    // An outcome that ShowOutcome does not report as good keeps the exchange page and its lines as
    // they are, so the clerk can correct them and try again.
    if (!ShowOutcome(this, m_trade.Generate()))
        return;
    // For a pre-sale the caller is waiting for this voucher, so the dialog closes with OK and the
    // print page is not shown.
    if (m_trade.MadeForPreSale()) {
        accept();
        return;
    }
    pgTroca->setCurrentIndex(1);
    // Puts the number of the current voucher in the search box. The dataset is checked for being
    // open before it is asked for rows or fields, and with no rows the box keeps its text.
    if (ClientDataSet* made = m_trade.sale().cdsPrintTrade; made->Active() && !made->IsEmpty())
        edtNroTroca->setText(made->FieldByName(QStringLiteral("ODB_ID"))->asString());
}

// Hands the line's texts to the quantity dialog and, if that is accepted, writes both numbers to
// the current line. The list has to stay on the same row while the dialog is open, since the
// change names no line.
void TFrmTradeOf::changeLine()
{
    ClientDataSet* list = m_trade.ProductList();
    if (!list->Active() || list->IsEmpty())
        return;
    const auto text = [list](const char* n) { return list->FieldByName(QString::fromLatin1(n))->asString(); };
    TFrmTradeQtde dialog(text("PRD_DESCRIPTION"), text("IOS_QUANTIDY"), text("IOS_VALUEUNIT"), this);
    // Both results are dereferenced without a test, which relies on the dialog accepting only when
    // quantity and value are present. After Cancel they are not touched.
    if (dialog.exec() == QDialog::Accepted)
        m_trade.ChangeCurrentLine(*dialog.quantity(), *dialog.value());
    dbgTroca->setFocus(Qt::OtherFocusReason);
}

// Unlike the product search, an empty number is passed on too, and the voucher decides what it
// finds.
void TFrmTradeOf::searchVouchers()
{
    m_trade.SearchVouchers(edtNroTroca->text().trimmed());
}

// Both keys are consumed with true, so the grid does not act on them as well, even if the guarded
// action fails. Removing a line goes through RunConfirmed, which carries the clerk's answers to
// the voucher; marking does the same as a double click. All other keys and events pass on.
bool TFrmTradeOf::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == dbgTroca && key == Qt::Key_Delete) {
            RunGuarded(this, QStringLiteral("dbgTrocaKeyDown"), [this] {
                RunConfirmed(this, [this](const Confirmations& answers) { return m_trade.RemoveCurrentLine(answers); });
            });
            return true;
        }
        if (watched == dbgPrintTrade && key == Qt::Key_Space) {
            RunGuarded(this, QStringLiteral("dbgPrintTradeKeyDown"), [this] { m_trade.ToggleMark(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter and Esc that reach the dialog itself stop here: QDialog would use Enter to click a default
// button and Esc to reject, and both keys are the key preview's to handle.
void TFrmTradeOf::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

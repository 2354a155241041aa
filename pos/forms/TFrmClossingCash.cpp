/*
 * Shows a cash day's takings and balance, books withdrawals and supplies, closes the day and
 * prints the tickets. One CashClosing object holds the loaded day: btnVendasClick refreshes it
 * from the date and operator typed, and show(day) copies it to the controls, so the screen follows
 * the object and not the other way round. Booking and closing act on that object, so the date
 * typed must have been loaded first; the closing handler sees to this itself.
 */
#include "pos/forms/TFrmClossingCash.h"

#include "pos/TDmBasicEcf.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/forms/TFrmSangriaReforco.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/TivraError.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/ProgramLocale.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Read-only because the amounts come from the cash day; show(day) rewrites them on every redraw.
QLineEdit* amountEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

BitButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new BitButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Prints a ticket on the terminal's receipt printer with the model's counter cut,
// and the drawer when asked; the error goes to the day log.
void printTicket(int model, int bufferLines, const QString& port, const QStringList& lines, bool drawer)
{
    // Errors stop here and do not reach the caller. By then the movement is booked or the day
    // closed, and printMovement still has to restore the cursor and take down its wait window.
    try {
        PosPrinter printer;
        // ShowOutcome reports the activation and also tells whether it succeeded; after a failure
        // nothing is sent to the printer.
        if (!ShowOutcome(nullptr, ActivatePosPrinter(printer, model, bufferLines, port)))
            return;
        // The join puts breaks only between lines; the added one ends the last line before the
        // cut.
        printer.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        printer.cutCounterReceipt();
        if (drawer)
            printer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
        printer.deactivate();
    } catch (const std::exception& e) {
        // A TivraError carries its text as a QString; any other exception has only what(), read as
        // UTF-8.
        const auto* t = dynamic_cast<const TivraError*>(&e);
        WriteLog(QStringLiteral("Erro a imprimir[ ") + (t ? t->message() : QString::fromUtf8(e.what())) +
                 QStringLiteral("]"));
    }
}

} // namespace

TFrmClossingCash::TFrmClossingCash(TDmBasicEcf& ecf, QWidget* parent) : QDialog(parent), m_ecf(ecf), m_day(ecf)
{
    setObjectName(QStringLiteral("FrmClossingCash"));
    setWindowTitle(QStringLiteral("Fechamento Caixa"));
    dtMovimentacao = new QLineEdit(this);
    dtMovimentacao->setObjectName(QStringLiteral("dtMovimentacao"));
    // The mask keeps the slashes in the text even when no digit is typed, so an unfilled date is
    // recognised by date() being invalid and not by an empty string.
    dtMovimentacao->setInputMask(QStringLiteral("99/99/9999"));
    edtOperador = new QLineEdit(this);
    edtOperador->setObjectName(QStringLiteral("edtOperador"));
    edtOperador->setReadOnly(true);
    btnVendas = button(this, "btnVendas", QStringLiteral("..."));
    dbgTotalVenda = new QTableWidget(0, 4, this);
    dbgTotalVenda->setObjectName(QStringLiteral("dbgTotalVenda"));
    dbgTotalVenda->setHorizontalHeaderLabels(
        {QStringLiteral("Forma de Pagamento"), QStringLiteral("Valor Total"), QStringLiteral("Movimentacao"),
         QStringLiteral("Operador")});
    dbgTotalVenda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgTotalVenda->horizontalHeader()->setStretchLastSection(true);
    rcValueCaixa = amountEdit(this, "rcValueCaixa");
    rcValueSangria = amountEdit(this, "rcValueSangria");
    rcValueReforco = amountEdit(this, "rcValueReforco");
    // The fields the cash day's refusals name.
    edtOperador->setProperty("field", QStringLiteral("USU_LOGIN"));
    rcValueSangria->setProperty("field", QStringLiteral("PCC_VALUESANGRIA"));
    rcValueReforco->setProperty("field", QStringLiteral("PCC_VALUEREFORCO"));
    btnSangria = button(this, "btnSangria", QStringLiteral("San&gria"));
    btnReforco = button(this, "btnReforco", QStringLiteral("&Reforço"));
    btnFechamento = button(this, "btnFechamento", QStringLiteral("&Fechamento"));
    btnSair = button(this, "btnSair", QStringLiteral("&Sair"));
    // Keeps QDialog from pressing a button on Enter, which keyPressEvent uses to load the day and
    // move the focus.
    for (BitButton* b : {btnVendas, btnSangria, btnReforco, btnFechamento, btnSair})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Movimentação"), this), 0, 0);
    grid->addWidget(dtMovimentacao, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Operador"), this), 0, 2);
    grid->addWidget(edtOperador, 0, 3);
    grid->addWidget(btnVendas, 0, 4);
    grid->addWidget(dbgTotalVenda, 1, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Saldo em Caixa"), this), 2, 0);
    grid->addWidget(rcValueCaixa, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sangria"), this), 2, 2);
    grid->addWidget(rcValueSangria, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Reforço"), this), 3, 2);
    grid->addWidget(rcValueReforco, 3, 3);
    grid->addWidget(btnSangria, 4, 0);
    grid->addWidget(btnReforco, 4, 1);
    grid->addWidget(btnFechamento, 4, 2);
    grid->addWidget(btnSair, 4, 3);

    ConnectGuarded(btnVendas, &QPushButton::clicked, this, &TFrmClossingCash::btnVendasClick);
    ConnectGuarded(btnSangria, &QPushButton::clicked, this, &TFrmClossingCash::btnSangriaClick);
    ConnectGuarded(btnReforco, &QPushButton::clicked, this, &TFrmClossingCash::btnReforcoClick);
    ConnectGuarded(btnFechamento, &QPushButton::clicked, this, &TFrmClossingCash::btnFechamentoClick);
    // Leaving gives Accepted, as Esc does in keyPressEvent, so the dialog's result does not tell
    // whether the day was closed.
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmClossingCash::setDate(const QDate& d)
{
    dtMovimentacao->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
}

// Invalid when the text is incomplete or names no real day, such as 31/02/2024; callers test
// isValid() before using it.
QDate TFrmClossingCash::date() const
{
    return QDate::fromString(dtMovimentacao->text(), QStringLiteral("dd/MM/yyyy"));
}

void TFrmClossingCash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loads the day as the dialog appears, so the date and the operator have to be set before it
    // is shown. With no valid date the load does nothing and the lists stay as they are.
    RunGuarded(this, QStringLiteral("FormShow"), [this] { btnVendasClick(); });
}

void TFrmClossingCash::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the date loads that day and then moves on like Enter elsewhere. The key is not
        // passed to QDialog, so it cannot trigger a button.
        if (focusWidget() == dtMovimentacao)
            RunGuarded(this, QStringLiteral("dtMovimentacaoKeyDown"), [this] { btnVendasClick(); });
        focusNextChild();
        return;
    case Qt::Key_Escape:
        accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Reads the day afresh for the typed date and operator. An invalid date leaves both the object and
// the screen as they were; a failed refresh is reported, and the screen is still redrawn from
// whatever the object now holds.
void TFrmClossingCash::btnVendasClick()
{
    if (!date().isValid())
        return;
    const Outcome r = m_day.Refresh(date(), edtOperador->text());
    if (!r.ok())
        ShowOutcome(this, r);
    // The overload that fills the controls from a day, not the one that makes the window visible.
    show(m_day);
}

// The list, the amounts and the buttons of the day as it stands: a closed day reprints
// and takes no more withdrawals or supplies.
void TFrmClossingCash::show(const CashClosing& day)
{
    const QList<CashTaking>& takings = day.Takings();
    // Sets the exact count, so rows left from a longer day disappear; with no takings the table is
    // empty.
    dbgTotalVenda->setRowCount(int(takings.size()));
    for (int row = 0; row < takings.size(); ++row) {
        const CashTaking& t = takings[row];
        // The order must match the header labels set in the constructor, as the cells are placed
        // by position.
        const QStringList cells = {t.description, FormatAmount(t.value), t.date.toString(QStringLiteral("dd/MM/yyyy")),
                                   t.login};
        for (int col = 0; col < cells.size(); ++col)
            dbgTotalVenda->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    rcValueSangria->setText(FormatAmount(day.Withdrawals()));
    rcValueReforco->setText(FormatAmount(day.Supplies()));
    rcValueCaixa->setText(FormatAmount(day.Balance()));
    // Set in both directions on each redraw, because the same dialog can go from a closed day to
    // an open one when another date is loaded.
    const bool closed = day.Closed();
    btnFechamento->setText(closed ? QStringLiteral("&Reimprimir") : QStringLiteral("&Fechamento"));
    btnSangria->setEnabled(!closed);
    btnReforco->setEnabled(!closed);
}

void TFrmClossingCash::btnSangriaClick()
{
    book(CashMovement::Withdrawal);
}

void TFrmClossingCash::btnReforcoClick()
{
    book(CashMovement::Supply);
}

// Both buttons come here, and the kind decides the title, the booking and the ticket. Cancelling
// the amount dialog books nothing. The ticket is printed only after the booking has succeeded, so
// a refused movement leaves no paper.
void TFrmClossingCash::book(CashMovement kind)
{
    TFrmSangriaReforco dialog(this);
    dialog.setWindowTitle(kind == CashMovement::Withdrawal ? QStringLiteral("Sangria de Caixa")
                                                           : QStringLiteral("Reforço de Caixa"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Money amount = dialog.value();
    const Outcome r = kind == CashMovement::Withdrawal ? m_day.BookWithdrawal(amount) : m_day.BookSupply(amount);
    if (!r.ok()) {
        ShowOutcome(this, r);
        // A refused booking is only redrawn from the object, not loaded again as it is after a
        // success.
        show(m_day);
        return;
    }
    // Terminals of kind E get no movement ticket from this dialog.
    if (m_ecf.TerminalKind() != QLatin1Char('E'))
        printMovement(kind, amount);
    // Loads the day again, so the balance and the totals shown include the movement just booked.
    btnVendasClick();
}

// The wait window and cursor are set up before printing and removed after it. printTicket keeps
// its errors to itself, so a printer failure still reaches the two closing calls.
void TFrmClossingCash::printMovement(CashMovement kind, Money amount)
{
    ShowProcessMessage(QStringLiteral("Aguarde, imprimindo..."), false, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The line buffer is 0 here, whereas the closing ticket takes it from PST_LINEBUFFER. The
    // drawer opens only when PST_OPENBOX is exactly S after trimming; an empty setting leaves it
    // shut.
    printTicket(CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()), 0, m_ecf.Setting("PST_PORT").trimmed(),
                CashMovementTicket(m_day.TicketData(), kind, amount, QDateTime::currentDateTime()),
                m_ecf.Setting("PST_OPENBOX").trimmed() == QLatin1String("S"));
    QApplication::restoreOverrideCursor();
    FreeProcessMessage();
}

// Closes the loaded day and prints its ticket; under the reprint caption the same path runs. There
// is no separate branch for a closed day: Close() is called again, and the ticket follows only if
// it returns ok.
void TFrmClossingCash::btnFechamentoClick()
{
    if (!date().isValid()) {
        MsgWarning(QStringLiteral("Informe a Data de Fechamento!"));
        dtMovimentacao->setFocus();
        return;
    }
    // The date may have been edited without loading it. If the object holds the 10th and the edit
    // says the 11th, closing straight away would close the 10th, so the 11th is loaded first. An
    // empty day is loaded again too, in case takings have come in since.
    if (m_day.Date() != date() || m_day.Takings().isEmpty())
        btnVendasClick();
    // A day still without takings is not closed, and no message says so.
    if (m_day.Takings().isEmpty())
        return;
    const Outcome r = m_day.Close();
    // Redrawn before the result is looked at, so the caption and the buttons match the day whether
    // the closing succeeded or was refused.
    show(m_day);
    if (!r.ok()) {
        ShowOutcome(this, r);
        return;
    }
    PrintClosingTicket();
}

// Terminals of kind E print the ticket as a management report on the fiscal printer; the others
// use the receipt printer. Errors in building the ticket or from the fiscal printer end in a
// message box, while those of the receipt printer are caught in printTicket and go to the day log.
void TFrmClossingCash::PrintClosingTicket()
{
    try {
        const QStringList lines = ClosingTicket(m_day.TicketData(), QDateTime::currentDateTime());
        if (m_ecf.TerminalKind() == QLatin1Char('E')) {
            m_ecf.Devices.AcbrEcf.RelatorioGerencial(lines, 1);
            return;
        }
        const int model = m_ecf.Setting("PST_SATMODELPRINT").toInt();
        // With no printer model set, meaning 0 or text that is not a number, the day stays closed
        // and the ticket is left out silently.
        if (model <= 0)
            return;
        // The closing ticket never asks for the drawer, whatever PST_OPENBOX holds.
        printTicket(CounterPrinterModel(model), m_ecf.Setting("PST_LINEBUFFER").toInt(), m_ecf.Setting("PST_PORT").trimmed(),
                    lines, false);
    } catch (const std::exception& e) {
        const auto* t = dynamic_cast<const TivraError*>(&e);
        MsgError(t ? t->message() : QString::fromUtf8(e.what()));
    }
}

/*
 * Shows the titles received on one cash day and drives the day's closing, slip reprint, supplies,
 * withdrawals and reopening. LoadCashDay is the centre: it takes the date and the filter fields,
 * fills the grid's data set and the received total, sets the caption of btnFechamento and then
 * reloads supplies and withdrawals. That caption also serves as the window's record of whether the
 * day is closed, so a load must come before btnFechamentoClick or movement can decide correctly.
 * Changes go through the cash object of m_dm and come back as an Outcome. Closing and reopening
 * then reload the whole day, while a movement reloads just the supply and withdrawal amounts.
 */
#include "finance/forms/TFrmClosingCash.h"

#include "finance/TDmCash.h"
#include "finance/forms/CashDialogs.h"
#include "finance/forms/ClosingSlipPrint.h"
#include "finance/forms/MarkedList.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using finance::WaitCursor;

namespace {

// The two captions double as state: LoadCashDay picks one from IsClosed, and btnFechamentoClick
// and movement compare the button's text with kClose. Text set on the button from elsewhere would
// change which action runs.
const QString kClose = QStringLiteral("&Fechamento");
const QString kReprint = QStringLiteral("&Reimprimir");
const QString kUnexpected = QStringLiteral("Erro Inesperado, contate o administrador do sistema!!!");

DbConnection& connection()
{
    return CurrentSession().connection();
}

QLineEdit* totalEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The id arrives as typed text; toInt turns text that is not a number into 0, so the lookup then
// runs for user 0.
QString userLogin(const QString& id)
{
    return Description(connection(), QStringLiteral("USERS"), QStringLiteral("USU_LOGIN"), QStringLiteral("USU_ID"),
                       id.toInt(), QString());
}

} // namespace

// m_source is built on a data set of m_dm, so m_dm must stay declared before it in the class. The
// slip printer set here is a default that SetSlipPrinter can replace.
TFrmClosingCash::TFrmClosingCash(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(std::make_unique<TDmCash>(connection(), CurrentSession().user().id))
    , m_source(new DataSource(this, m_dm->CdsSeachCredit))
    , m_lookups(this)
    , m_printSlip([](TFrmClosingCash& form, const QDate& day) { PrintClosingSlip(form, day); })
{
    setObjectName(QStringLiteral("frmClosingCash"));
    setWindowTitle(QStringLiteral("Fechamento de Caixa"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Data"), pnDados), 0, 0);
    dtClosing = new DBDateEdit(pnDados);
    dtClosing->setObjectName(QStringLiteral("dtClosing"));
    grid->addWidget(dtClosing, 0, 1);
    btnSearch = new BitButton(QStringLiteral("&Pesquisar"), pnDados);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAutoDefault(false);
    grid->addWidget(btnSearch, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Usuário"), pnDados), 1, 0);
    edtLogin = new QLineEdit(pnDados);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setMaxLength(10);
    InstallCodeField(edtLogin);
    // Qt runs the filter installed last first, so the window's handling of Delete comes ahead of
    // filters put on this field earlier.
    edtLogin->installEventFilter(this);
    grid->addWidget(edtLogin, 1, 1);
    edtUsuario = new QLineEdit(pnDados);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setReadOnly(true);
    grid->addWidget(edtUsuario, 1, 2, 1, 2);
    CodeRow& pay = m_lookups.add(pnDados, grid, 2,
                                 {"F de Pagto", "edtIdPagamento", "btnPayment", "edtDescPagamento", "PAY_ID",
                                  "Consulta Forma de Pagamento", skPayment},
                                 [](const QString& code) {
                                     return Description(connection(), QStringLiteral("PAYMENT"),
                                                        QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("PAY_ID"),
                                                        code.toInt(), QString());
                                 });
    edtIdPagamento = pay.code;
    btnPayment = pay.button;
    edtDescPagamento = pay.description;
    // textEdited fires for typing but not for setText, so a lookup may write the code without
    // wiping its description. Typing clears the old description at once, and FormKeyDown relies on
    // an empty one meaning that no payment form was found.
    connect(edtIdPagamento, &QLineEdit::textEdited, edtDescPagamento, &QLineEdit::clear);
    cbBoxOpen = new QCheckBox(QStringLiteral("Verifica Caixa Aberto"), pnDados);
    cbBoxOpen->setObjectName(QStringLiteral("cbBoxOpen"));
    grid->addWidget(cbBoxOpen, 3, 1, 1, 2);

    // Puts a caption in row 0 and its read-only amount under it in row 1, so the totals stand
    // beside the filter fields.
    const auto total = [&](const char* label, const char* name, int column) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), 0, column);
        QLineEdit* e = totalEdit(pnDados, name);
        grid->addWidget(e, 1, column);
        return e;
    };
    rxTotRecebido = total("Total Recebido(s)", "rxTotRecebido", 5);
    rcValueReforco = total("Reforço", "rcValueReforco", 6);
    rcValueSangria = total("Sangria", "rcValueSangria", 7);
    rcValueCaixa = total("Saldo em Caixa", "rcValueCaixa", 8);

    DBGrid1 = new DBGrid(pnDados);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(m_source);
    // Title clicks are sorted by the titleClicked handler connected below; with the grid's own
    // sorting left on, one click would be handled twice.
    DBGrid1->setSortOnTitleClick(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const char* const columns[][2] = {
        {"ACR_DATEVENCTO", "Vencimento"}, {"PAY_DESCRIPTION", "Forma de Pagto"}, {"PEO_NAME", "Cliente"},
        {"ACR_VALUEDOWNLOADED", "Valor"}, {"PARCELA", "Parcela"}, {"ACR_DATEPAYMENT", "Pagamento"},
        {"ODS_TIMEPRINT", "Horário"},
    };
    QList<DBGridColumn> gridColumns;
    for (const auto& c : columns) {
        DBGridColumn column;
        column.fieldName = QString::fromLatin1(c[0]);
        column.title = QString::fromUtf8(c[1]);
        gridColumns << column;
    }
    DBGrid1->setColumns(gridColumns);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ReabrirCaixaPerodo1 = PopupMenu1->addAction(QStringLiteral("Reabrir Caixa Período"));
    ReabrirCaixaPerodo1->setObjectName(QStringLiteral("ReabrirCaixaPerodo1"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(DBGrid1)})
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(grid);
    layout->addWidget(DBGrid1, 1);

    btnFechamento = addButton(QStringLiteral("btnFechamento"), kClose);
    btnReforco = addButton(QStringLiteral("btnReforco"), QStringLiteral("&Reforço"));
    btnSangria = addButton(QStringLiteral("btnSangria"), QStringLiteral("&Sangria"));

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, [this] {
        if (dtClosing->value().isValid() && !LoadCashDay())
            MsgError(kUnexpected);
    });
    // editingFinished comes on Enter and on leaving the field, so tabbing out of the date reloads
    // the day without the search button. An invalid date loads nothing and gives no message.
    ConnectGuarded(dtClosing, &QAbstractSpinBox::editingFinished, this, [this] {
        if (dtClosing->value().isValid() && !LoadCashDay())
            MsgError(kUnexpected);
    });
    ConnectGuarded(btnFechamento, &QPushButton::clicked, this, &TFrmClosingCash::btnFechamentoClick);
    ConnectGuarded(btnReforco, &QPushButton::clicked, this, &TFrmClosingCash::btnReforcoClick);
    ConnectGuarded(btnSangria, &QPushButton::clicked, this, &TFrmClosingCash::btnSangriaClick);
    ConnectGuarded(ReabrirCaixaPerodo1, &QAction::triggered, this, &TFrmClosingCash::ReabrirCaixaPerodo1Click);
    ConnectGuarded(edtLogin, &QLineEdit::editingFinished, this, &TFrmClosingCash::userLeft);
    ConnectGuarded(DBGrid1, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(DBGrid1, column); });

    // The starting day is the database server's, not the workstation's. It is read as day first:
    // 05/03 is 5 March. Text in another layout would parse to an invalid date.
    if (connection().isOpen())
        dtClosing->setDate(QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy")));
    updateCashBalance();
    resize(980, 560);
}

TFrmClosingCash::~TFrmClosingCash()
{
    // This body runs before m_dm is destroyed, while m_source, a child object, is deleted later by
    // the QObject base. Detaching here keeps the source from pointing at a data set that is
    // already gone.
    m_source->setDataSet(nullptr);
}

void TFrmClosingCash::FormShow()
{
    TFrmPadrao::FormShow();
    if (!connection().isOpen())
        return;
    // The window opens on the logged-in user's own titles. edtLogin holds the numeric id and
    // edtUsuario the login name; the id must be set before LoadCashDay, because filter() reads it
    // from the field.
    const SessionUser& user = CurrentSession().user();
    edtUsuario->setText(user.login);
    edtLogin->setText(QString::number(user.id));
    if (!LoadCashDay())
        MsgError(kUnexpected);
}

void TFrmClosingCash::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The keypad's modifier is masked out so that both Enter keys count; Enter with Ctrl, Shift or
    // Alt goes on to the base class.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (enter && focusWidget() == edtIdPagamento) {
        key = 0;
        m_lookups.enter(edtIdPagamento);
        // The day is reloaded only when the lookup left a description, so a code that finds
        // nothing keeps the present list.
        if (!edtDescPagamento->text().isEmpty() && !LoadCashDay())
            MsgError(kUnexpected);
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

bool TFrmClosingCash::eventFilter(QObject* watched, QEvent* event)
{
    // Delete empties the code and the name together, whatever the cursor position, and returning
    // true keeps the field from handling the key too. The empty code then filters as user 0.
    if (watched == edtLogin && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        edtLogin->clear();
        edtUsuario->clear();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// Refreshes the name beside the code and does not reload the list.
void TFrmClosingCash::userLeft()
{
    const QString id = edtLogin->text().trimmed();
    edtUsuario->setText(id.isEmpty() ? QString() : userLogin(id));
}

// Empty or non-numeric text becomes 0. With 12 as the user and no payment form the filter is {12,
// 0}; closeDay takes user 0 as no particular user and leaves the name out of its question.
finance::CashDayFilter TFrmClosingCash::filter() const
{
    return {edtLogin->text().trimmed().toInt(), edtIdPagamento->text().trimmed().toInt()};
}

// Returns false after a DbError, whose message has been shown by then; other exceptions pass
// through to the caller.
bool TFrmClosingCash::LoadCashDay()
{
    try {
        const QDate day = dtClosing->value();
        if (day.isValid()) {
            m_received = m_dm->LoadDay(day, filter());
            btnFechamento->setText(m_dm->cash().IsClosed(day) ? kReprint : kClose);
        }
        // Runs without a valid date as well: the list and received total then stay as they were,
        // while supplies and withdrawals go to zero.
        loadSupplyWithdrawal();
        return true;
    } catch (const DbError& e) {
        MsgError(e.message());
        return false;
    }
}

void TFrmClosingCash::loadSupplyWithdrawal()
{
    // Zeroed first so that the amounts of the previous day cannot remain when there is no valid
    // date to load.
    m_supply = m_withdrawal = Money();
    if (dtClosing->value().isValid())
        m_dm->LoadSupplyWithdrawal(dtClosing->value(), m_supply, m_withdrawal);
    updateCashBalance();
}

void TFrmClosingCash::updateCashBalance()
{
    rxTotRecebido->setText(FormatAmount(m_received));
    rcValueReforco->setText(FormatAmount(m_supply));
    rcValueSangria->setText(FormatAmount(m_withdrawal));
    // Balance() adds the three amounts as they stand, so a withdrawal lowers it when held as a
    // negative: 500 received, 100 supplied and -50 withdrawn show 550.
    rcValueCaixa->setText(FormatAmount(Balance()));
}

void TFrmClosingCash::refresh()
{
    WaitCursor wait;
    if (!LoadCashDay())
        MsgError(kUnexpected);
}

void TFrmClosingCash::btnFechamentoClick()
{
    // The destructor reloads the day on each way out, including the early returns inside closeDay.
    // It runs last, so the slip is printed before the window's figures are reloaded.
    struct Refresh {
        TFrmClosingCash* form;
        ~Refresh() { form->refresh(); }
    } refreshAfter{this};
    if (btnFechamento->text() == kClose)
        closeDay();
    else if (m_printSlip)
        m_printSlip(*this, dtClosing->value());
}

void TFrmClosingCash::closeDay()
{
    const QDate day = dtClosing->value();
    if (!day.isValid())
        return;
    // Checked only when the box is ticked. Even if the earlier days get closed, the selected day
    // is not closed in the same click; the clerk has to press the button again.
    if (cbBoxOpen->isChecked() && m_dm->HasEarlierOpenDays(day)) {
        earlierDays();
        return;
    }
    // With no titles listed there is nothing to confirm, and the click ends without a message.
    if (m_dm->CdsSeachCredit->IsEmpty())
        return;
    const int user = filter().userId;
    const QString question = user ? QStringLiteral("Confirma o Fechamento do Caixa de %1 ?").arg(edtUsuario->text().trimmed())
                                  : QStringLiteral("Confirma o Fechamento do Caixa ?");
    if (!MsgConfirm(question))
        return;
    Outcome closed;
    {
        // The inner scope ends the wait cursor before a message box opens.
        WaitCursor wait;
        closed = m_dm->cash().Close(day, user);
    }
    if (!closed.ok()) {
        ShowOutcome(this, closed);
        return;
    }
    MsgWarning(closed.message);
    // The slip follows a successful close only. The test matters because SetSlipPrinter accepts an
    // empty function, and calling one would throw.
    if (m_printSlip)
        m_printSlip(*this, day);
}

void TFrmClosingCash::earlierDays()
{
    if (MsgConfirm(QStringLiteral("Caixa(s) retroativo(s) aberto feche o(s) primeiro!\r         Deseja fazer o fechamento ? "))) {
        TFrmCashRet dialog(m_dm->cdsCashAfterMon, this);
        if (dialog.exec() == QDialog::Accepted) {
            Outcome r;
            {
                WaitCursor wait;
                r = m_dm->cash().CloseEarlierDays(m_dm->MarkedEarlierDays());
            }
            // Unticked whatever the outcome, so the next press of the close button goes straight
            // to the selected day instead of asking about earlier ones again.
            cbBoxOpen->setChecked(false);
            ShowOutcome(this, r);
        }
    }
    FocusControl(dtClosing);
}

// Shared by supply ('C') and withdrawal ('D'); the kind selects the dialog's title and is passed
// on with the posting. A day whose button no longer reads kClose refuses both.
void TFrmClosingCash::movement(char kind)
{
    if (btnFechamento->text() != kClose) {
        MsgWarning(QStringLiteral("Caixa já Fechado!"));
        return;
    }
    finance::TFrmSangriaReforco dialog(this);
    dialog.setWindowTitle(kind == 'C' ? QStringLiteral("Reforço de Caixa") : QStringLiteral("Sangria de Caixa"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Outcome r = m_dm->cash().PostCashMovement(dtClosing->value(), kind, dialog.Reason(), dialog.Value());
    if (!r.ok()) {
        ShowOutcome(this, r, [this](const QString&) { return static_cast<QWidget*>(btnFechamento); });
        return;
    }
    // A movement leaves the received titles alone, so the list and m_received are kept and only
    // the two amounts and the balance are renewed.
    loadSupplyWithdrawal();
}

void TFrmClosingCash::btnReforcoClick()
{
    movement('C');
}

void TFrmClosingCash::btnSangriaClick()
{
    movement('D');
}

void TFrmClosingCash::ReabrirCaixaPerodo1Click()
{
    // Consent comes before the period is asked for, so a refusal ends here with nothing changed.
    if (!AskSupervisorPassword(this, connection(), CurrentSession().user().login))
        return;
    TFrmPeriod period(dtClosing->value(), this);
    if (period.exec() != QDialog::Accepted)
        return;
    Outcome r;
    {
        WaitCursor wait;
        r = m_dm->cash().Reopen(period.DtInicial->value(), period.dtFinal->value());
    }
    if (r.ok())
        MsgWarning(r.message);
    else
        ShowOutcome(this, r);
    // Done after failure as well as success, so the button's caption again matches the state of
    // the day on screen.
    refresh();
}

/*
 * Builds the dialog that collects the data of a title's settlement, partial or full, and lets it
 * close as accepted only once that data passes the check. The constructor lays out the fields and
 * registers three code lookups that query through the shared connection; showEvent then locks the
 * payment form for card titles and sets the focus. Input() gathers the current field values into
 * one record, which btnPostClick hands to CheckSettlementInput. The dialog itself stores no
 * settlement: it ends with a result code and leaves the entered values readable through Input().
 */
#include "finance/forms/TFrmBaixaParcialxIntegral.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/ProgramLocale.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmBaixaParcialxIntegral::TFrmBaixaParcialxIntegral(DbConnection& connection, const ReceivableRow& title, bool partial,
                                                     CashDayClosed cashClosed, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_title(title)
    , m_cashClosed(std::move(cashClosed))
    , m_lookups(this)
{
    setObjectName(QStringLiteral("FrmBaixaParcialxIntegral"));
    setWindowTitle(QStringLiteral("Baixa Parcial"));
    auto* grid = new QGridLayout;
    lblValue = new QLabel(QStringLiteral("Valor a ser baixado"), this);
    rcValueBaixa = new QLineEdit(this);
    rcValueBaixa->setObjectName(QStringLiteral("rcValueBaixa"));
    rcValueBaixa->setProperty("field", QStringLiteral("ACR_VALUEDOWNLOADED"));
    rcValueBaixa->setAlignment(Qt::AlignRight);
    // Starts at a formatted zero, so a partial settlement left untouched reaches the check as a
    // zero amount.
    rcValueBaixa->setText(FormatAmount(Money()));
    grid->addWidget(lblValue, 0, 0);
    grid->addWidget(rcValueBaixa, 0, 1);

    SearchFilters financial;
    financial.OptionFilter = QStringLiteral("F");
    // The row builds the code field, its button and its description together. The lambda turns a
    // typed code into its description, and the extra filter goes along for the search. The
    // pointers are kept because showEvent and Input() work on these widgets directly.
    CodeRow& pay = m_lookups.add(
        this, grid, 1, {"F de Pagto", "edtCodigo", "btnPayment", "edtFormDesc", "PAY_ID", "Consulta Forma de Pagamento", skPayment},
        [this](const QString& code) { return FinancialPaymentDescription(m_connection, code); },
        QStringLiteral("Forma de Pagamento invalida!"), financial);
    edtCodigo = pay.code;
    btnPayment = pay.button;
    edtFormDesc = pay.description;

    grid->addWidget(new QLabel(QStringLiteral("Obs"), this), 2, 0);
    reObs = new QPlainTextEdit(this);
    reObs->setObjectName(QStringLiteral("reObs"));
    // Tab leaves the note instead of inserting a tab character. Enter still adds a line here,
    // since the editor consumes that key before the dialog sees it.
    reObs->setTabChangesFocus(true);
    reObs->setMaximumHeight(60);
    grid->addWidget(reObs, 2, 1, 1, 5);

    SearchFilters financialKind;
    financialKind.KeyFilter = QStringLiteral("5");
    CodeRow& tpt = m_lookups.add(this, grid, 3,
                                 {"Tipo de Operação", "edtIdTypeOperation", "btnIdTypeOperation", "edtDescTypeOperation",
                                  "TPT_ID", "Consulta Tipo de Operação", skTypeOperation},
                                 [this](const QString& code) { return FinancialOperationTypeDescription(m_connection, code); },
                                 QStringLiteral("O campo Tipo de Operação é inválido"), financialKind);
    edtIdTypeOperation = tpt.code;
    btnIdTypeOperation = tpt.button;
    edtDescTypeOperation = tpt.description;

    grid->addWidget(new QLabel(QStringLiteral("Data do Pagamento"), this), 4, 0);
    dtPgto = new DBDateEdit(this);
    dtPgto->setObjectName(QStringLiteral("dtPgto"));
    dtPgto->setProperty("field", QStringLiteral("ACR_DATEPAYMENT"));
    grid->addWidget(dtPgto, 4, 1, 1, 2);

    CodeRow& ban = m_lookups.add(
        this, grid, 5, {"Conta Bancária", "edtContBanc", "btnContBanc", "edtDescConta", "BAN_ID", "Consulta Conta", skBankAccount},
        [this](const QString& code) { return BankAccountAgency(m_connection, code); }, QStringLiteral("Conta Bancária invalida!"));
    edtContBanc = ban.code;
    btnContBanc = ban.button;
    edtDescConta = ban.description;

    pnSaldo = new QFrame(this);
    pnSaldo->setObjectName(QStringLiteral("pnSaldo"));
    pnSaldo->setEnabled(false);
    auto* saldo = new QHBoxLayout(pnSaldo);
    saldo->addWidget(new QLabel(QStringLiteral("Valor Titulo"), pnSaldo));
    rxclVlrTitulo = new QLineEdit(pnSaldo);
    rxclVlrTitulo->setObjectName(QStringLiteral("rxclVlrTitulo"));
    rxclVlrTitulo->setReadOnly(true);
    rxclVlrTitulo->setAlignment(Qt::AlignRight);
    // Only the display is clamped: a total of -5.00 shows as zero, while btnPostClick still passes
    // the real m_title.total to the check.
    rxclVlrTitulo->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), title.total.isNegative() ? Money() : title.total));
    saldo->addWidget(rxclVlrTitulo);

    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // With auto-default off, Enter on a focused button is not taken as a click and reaches
    // keyPressEvent, where it moves the focus on. Otherwise it could post the settlement while the
    // user is only stepping through the fields.
    for (BitButton* b : {btnPost, btnCancel, btnSair})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pnSaldo);
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The visibility of rcValueBaixa also carries the mode: showEvent and Input() read it back to
    // tell partial from full. Hiding this field for another reason would turn a partial settlement
    // into a full one.
    lblValue->setVisible(partial);
    rcValueBaixa->setVisible(partial);
    pnSaldo->setVisible(partial);
    reObs->setPlainText(title.note);
    // Must be set before the dialog is shown, because showEvent decides from it whether to lock
    // the payment form.
    CreditDebitPayment = title.card;

    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmBaixaParcialxIntegral::btnPostClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Result 2 differs from QDialog's Rejected (0) and Accepted (1), so a caller can tell leaving
    // by this button from cancelling.
    connect(btnSair, &QPushButton::clicked, this, [this] { done(2); });
    resize(560, 300);
}

void TFrmBaixaParcialxIntegral::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimized window.
    // Skipping them keeps the focus where the user left it.
    if (event->spontaneous())
        return;
    // A card title keeps its own payment form, so code, button and description are disabled. The
    // code is set first because the description is looked up from the field's text; a paymentId of
    // 0 gives an empty code.
    if (CreditDebitPayment) {
        btnPayment->setEnabled(false);
        edtCodigo->setEnabled(false);
        edtCodigo->setText(m_title.paymentId ? QString::number(m_title.paymentId) : QString());
        edtFormDesc->setText(FinancialPaymentDescription(m_connection, edtCodigo->text()));
        edtFormDesc->setEnabled(false);
    }
    // isVisibleTo asks whether the field would show within this dialog, so the answer depends on
    // the mode and not on whether the window is on screen yet.
    if (rcValueBaixa->isVisibleTo(this))
        rcValueBaixa->setFocus(Qt::OtherFocusReason);
    else
        edtIdTypeOperation->setFocus(Qt::OtherFocusReason);
}

void TFrmBaixaParcialxIntegral::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter goes to the lookups first, and the focus advances only when they report that they did
    // not handle it. Returning without calling QDialog keeps its default-button handling out.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        RunGuarded(this, QStringLiteral("FormKeyDown"), [this] {
            if (!m_lookups.enter(focusWidget()))
                focusNextChild();
        });
        return;
    }
    // QDialog would answer Escape with reject(), result 0; here it ends with 2, the same as
    // btnSair.
    if (key == Qt::Key_Escape) {
        done(2);
        return;
    }
    QDialog::keyPressEvent(event);
}

SettlementInput TFrmBaixaParcialxIntegral::Input() const
{
    SettlementInput in;
    in.partial = rcValueBaixa->isVisibleTo(this);
    // Text that cannot be parsed as an amount becomes zero rather than an error, so the check sees
    // the same value for "abc" as for 0.
    in.amount = ParseAmount(rcValueBaixa->text()).value_or(Money());
    in.paymentCode = edtCodigo->text().trimmed();
    in.operationTypeCode = edtIdTypeOperation->text().trimmed();
    in.bankAccountCode = edtContBanc->text().trimmed();
    in.paymentDate = dtPgto->value();
    in.note = reObs->toPlainText();
    in.creditDebitPayment = CreditDebitPayment;
    return in;
}

void TFrmBaixaParcialxIntegral::btnPostClick()
{
    // The check gets the title's unclamped total and the cash-day callback. On refusal the outcome
    // is shown and the dialog stays open with everything typed still in place.
    const Outcome checked = CheckSettlementInput(m_connection, Input(), m_title.total, m_cashClosed);
    if (!checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    accept();
}

/*
 * Two dialogs for payables that differ in who does the writing. TFrmBaixaAccountPayable collects
 * the data of a full settlement: its three code rows look names up through CodeLookups, the Gravar
 * button has the whole input checked, and after acceptance Input() still hands the values out.
 * TFrmDriveTitlesBuy loads one payable in its constructor, locks the fields if it is paid or could
 * not be loaded, and sends the changes through TDMAccPayble on Gravar. In both, a refusal is shown
 * and the dialog stays open.
 */
#include "finance/forms/PayableDialogs.h"

#include "finance/ReceivableSettlement.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/sql/SqlRoutines.h"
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
#include <QVBoxLayout>

namespace {

// Auto-default is switched off because a QPushButton in a QDialog would otherwise answer to Enter,
// the key both dialogs use to step from field to field.
BitButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new BitButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Takes two grid columns, the label at `column` and the read-only edit beside it, so a second pair
// on the same row starts at column 2, as edtParcela does.
QLineEdit* shown(QWidget* parent, QGridLayout* grid, const char* label, const char* name, int row, int column,
                 const QString& text)
{
    grid->addWidget(new QLabel(QString::fromUtf8(label), parent), row, column);
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    grid->addWidget(e, row, column + 1);
    return e;
}

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

TFrmBaixaAccountPayable::TFrmBaixaAccountPayable(DbConnection& connection, const QString& note, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_lookups(this)
{
    setObjectName(QStringLiteral("FrmBaixaAccountPayable"));
    setWindowTitle(QStringLiteral("Baixa Integral"));
    auto* grid = new QGridLayout;
    lblValue = new QLabel(QStringLiteral("Valor a ser Pago"), this);
    rcValueBaixa = new QLineEdit(this);
    rcValueBaixa->setObjectName(QStringLiteral("rcValueBaixa"));
    // These two are in no layout; without hide() they would appear over the other controls at the
    // dialog's top left corner.
    lblValue->hide();
    rcValueBaixa->hide();
    grid->addWidget(new QLabel(QStringLiteral("Data Pagto"), this), 0, 0);
    dtPgto = new DBDateEdit(this);
    dtPgto->setObjectName(QStringLiteral("dtPgto"));
    dtPgto->setProperty("field", QStringLiteral("ACP_DATEPAYMENT"));
    grid->addWidget(dtPgto, 0, 1, 1, 2);
    // The describe functions capture `this` and run later, on Enter. They use m_connection, a
    // reference, so the connection must outlive the dialog.
    CodeRow& pay = m_lookups.add(
        this, grid, 1, {"F de Pagto", "edtCodigo", "btnPayment", "edtFormDesc", "PAY_ID", "Consulta Forma de Pagamento", skPayment},
        [this](const QString& code) {
            return Description(m_connection, QStringLiteral("PAYMENT"), QStringLiteral("PAY_DESCRIPTION"),
                               QStringLiteral("PAY_ID"), code.toInt());
        },
        QStringLiteral("Forma de Pagamento invalida!"));
    edtCodigo = pay.code;
    edtFormDesc = pay.description;
    CodeRow& ban = m_lookups.add(
        this, grid, 2, {"Conta Bancária", "edtContBanc", "btnContBanc", "edtDescConta", "BAN_ID", "Consulta Conta", skBankAccount},
        [this](const QString& code) { return BankAccountAgency(m_connection, code); }, QStringLiteral("Conta Bancária invalida!"));
    edtContBanc = ban.code;
    edtDescConta = ban.description;
    // The filter reaches the search dialog only. A typed code is judged by
    // FinancialOperationTypeDescription, which is not given it.
    SearchFilters kind5;
    kind5.KeyFilter = QStringLiteral("5");
    CodeRow& tpt = m_lookups.add(this, grid, 3,
                                 {"Tipo de Operação", "edtIdTypeOperation", "btnIdTypeOperation", "edtDescTypeOperation",
                                  "TPT_ID", "Consulta Tipo de Operação", skTypeOperation},
                                 [this](const QString& code) { return FinancialOperationTypeDescription(m_connection, code); },
                                 QStringLiteral("O campo Tipo de Operação é inválido"), kind5);
    edtIdTypeOperation = tpt.code;
    edtDescTypeOperation = tpt.description;
    grid->addWidget(new QLabel(QStringLiteral("Obs"), this), 4, 0);
    reObs = new QPlainTextEdit(note, this);
    reObs->setObjectName(QStringLiteral("reObs"));
    reObs->setTabChangesFocus(true);
    reObs->setMaximumHeight(60);
    // Spans the five columns right of the label, as wide as a code row: code, button and a
    // description of three columns.
    grid->addWidget(reObs, 4, 1, 1, 5);
    btnPost = button(this, "btnPost", QStringLiteral("&Gravar"));
    btnCancel = button(this, "btnCancel", QStringLiteral("&Cancelar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmBaixaAccountPayable::btnPostClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 280);
}

// Empty text, text that is no number and a number beyond int all become 0 through toInt(): a code
// edit takes ten characters, and 9999999999 gives 0. Nothing is judged here; that is left to the
// check in btnPostClick().
finance::PayableSettlementInput TFrmBaixaAccountPayable::Input() const
{
    finance::PayableSettlementInput in;
    in.paidOn = dtPgto->value();
    in.paymentId = edtCodigo->text().trimmed().toInt();
    in.bankAccountId = edtContBanc->text().trimmed().toInt();
    in.operationType = edtIdTypeOperation->text().trimmed().toInt();
    in.note = reObs->toPlainText();
    return in;
}

// Acceptance means only that the input passed the check. The settlement itself is not posted here
// but left to the code that opened the dialog.
void TFrmBaixaAccountPayable::btnPostClick()
{
    const Outcome checked = finance::CheckPayableSettlementInput(m_connection, Input());
    if (!checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    accept();
}

void TFrmBaixaAccountPayable::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        RunGuarded(this, QStringLiteral("FormKeyDown"), [this] {
            // Enter in edtCodigo with a known code puts the focus on edtFormDesc; there enter()
            // answers false and focusNextChild() goes on to edtContBanc. With an empty or refused
            // code the focus stays in the code edit.
            if (!m_lookups.enter(focusWidget()))
                focusNextChild();
        });
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

TFrmDriveTitlesBuy::TFrmDriveTitlesBuy(TDMAccPayble& dm, int acpId, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmDriveTitlesBuy"));
    setWindowTitle(QStringLiteral("Manutenção de Titulos"));
    const OutcomeWith<finance::PayableEntry> loaded = dm.LoadPayable(acpId);
    // The value is taken even when loading failed; `paid` below then locks the fields and the
    // Gravar button, so it cannot be posted.
    m_payable = loaded.value;
    const finance::PayableEntry& p = m_payable;
    // The balance as loaded: 100.00 less 30.00 downloaded, plus 5.00 addition, less 2.00 discount
    // shows 73.00. It is not worked out again while the fields are edited.
    const Money total = p.value - p.downloaded + p.addition - p.discount;
    auto* head = new QGridLayout;
    edtSupplier = shown(this, head, "Fornecedor", "edtSupplier", 0, 0,
                        dm.ValidatePayableField(finance::PayableField::Supplier, p.supplierId));
    edtTitulo = shown(this, head, "Título", "edtTitulo", 1, 0, QString::number(p.id));
    edtParcela = shown(this, head, "Parcela", "edtParcela", 1, 2, QString::number(p.instalment));
    edtEmission = shown(this, head, "Data Emissão", "edtEmission", 2, 0, DisplayFormat::DateText(p.emission));
    edtTotal = shown(this, head, "Valor Total", "edtTotal", 2, 2, FormatAmount(total));

    // The editable fields are children of this frame, so disabling it locks them all in one call.
    pnDados = new QFrame(this);
    pnDados->setObjectName(QStringLiteral("pnDados"));
    auto* grid = new QGridLayout(pnDados);
    const auto amount = [&](const char* label, const char* name, const char* field, int row, Money value) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, 0);
        auto* e = new QLineEdit(FormatAmount(value), pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty("field", QString::fromLatin1(field));
        e->setAlignment(Qt::AlignRight);
        grid->addWidget(e, row, 1);
        return e;
    };
    edtAcresc = amount("Acréscimo", "edtAcresc", "ACP_VALUEACRESC", 0, p.addition);
    edtDiscount = amount("Desconto", "edtDiscount", "ACP_VALUEDISCOUNT", 1, p.discount);
    const auto date = [&](const char* label, const char* name, const char* field, int row, const QDate& value) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, 0);
        auto* e = new DBDateEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty("field", QString::fromLatin1(field));
        // An unpaid payable has no payment date; the edit is then left as constructed.
        if (value.isValid())
            e->setDate(value);
        grid->addWidget(e, row, 1);
        return e;
    };
    dtVencto = date("Vencimento", "dtVencto", "ACP_DATEVENCTO", 2, p.due);
    dtPgto = date("Data Pagto", "dtPgto", "ACP_DATEPAYMENT", 3, p.paid);
    grid->addWidget(new QLabel(QStringLiteral("Obs"), pnDados), 4, 0);
    reObs = new QPlainTextEdit(p.note, pnDados);
    reObs->setObjectName(QStringLiteral("reObs"));
    reObs->setTabChangesFocus(true);
    reObs->setMaximumHeight(60);
    grid->addWidget(reObs, 4, 1);
    btnPost = button(this, "btnPost", QStringLiteral("&Gravar"));
    btnCancel = button(this, "btnCancel", QStringLiteral("&Cancelar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(pnDados);
    layout->addLayout(buttons);
    // True for a failed load as well as for a payable with a payment date. Cancel lies outside the
    // frame and stays usable.
    const bool paid = !loaded.ok() || p.paid.isValid();
    pnDados->setEnabled(!paid);
    btnPost->setEnabled(!paid);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmDriveTitlesBuy::btnPostClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!paid)
        edtAcresc->setFocus(Qt::OtherFocusReason);
    resize(520, 320);
}

void TFrmDriveTitlesBuy::btnPostClick()
{
    // An amount for which ParseAmount gives no value is sent as zero.
    const auto amount = [](const QLineEdit* e) { return ParseAmount(e->text()).value_or(Money()); };
    // The discount goes before the addition, the reverse of their order on the form; both are
    // Money, so a swap would still compile.
    const Outcome r = m_dm.AdjustInstalment(m_payable.id, amount(edtDiscount), amount(edtAcresc), dtVencto->value(),
                                            dtPgto->value(), reObs->toPlainText());
    if (!r.ok()) {
        ShowOutcome(this, r);
        return;
    }
    // Unlike in the settlement dialog, the change has already been made when this one accepts.
    accept();
}

void TFrmDriveTitlesBuy::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        if (focusWidget() == reObs)
            btnPost->setFocus(Qt::OtherFocusReason);
        else
            focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

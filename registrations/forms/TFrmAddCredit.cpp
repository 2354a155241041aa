/*
 * Builds a modal dialog around a copy of one ManualCredit and hands the edited result to
 * SaveManualCredit. The constructor fills the controls from m_credit, which then stays as it came
 * until a save succeeds, so the controls hold the pending input and credit() changes just before
 * the dialog is accepted. The payment code is searched through btnPaymentClick and described
 * through edtCodigoPayIdKeyDown, which Enter starts. Posting reads the controls afresh and lets
 * the kind of result decide whether to close, warn at a control or show an error.
 */
#include "registrations/forms/TFrmAddCredit.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

TFrmAddCredit::TFrmAddCredit(DbConnection& connection, ManualCredit credit, const QString& customerName,
                             const QString& paymentDescription, QWidget* parent)
    : QDialog(parent)
    , edtCustomer(new QLineEdit(customerName, this))
    , edtCodigoPayId(new QLineEdit(this))
    , btnPayment(new BitButton(QString(), this))
    , edtPaymentDesc(new QLineEdit(paymentDescription, this))
    , rcVlrCredito(new QLineEdit(this))
    , dtCredit(new QDateEdit(this))
    , btnPost(new BitButton(QStringLiteral("Gravar"), this))
    , btnCancel(new BitButton(QStringLiteral("&Cancelar"), this))
    , btnSair(new BitButton(QStringLiteral("&Sair"), this))
    , m_connection(connection)
    , m_credit(std::move(credit))
{
    setObjectName(QStringLiteral("FrmAddCredit"));
    setWindowTitle(QStringLiteral("Adiciona Credito"));
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {edtCustomer, "edtCustomer"}, {edtCodigoPayId, "edtCodigoPayId"}, {btnPayment, "btnPayment"},
             {edtPaymentDesc, "edtPaymentDesc"}, {rcVlrCredito, "rcVlrCredito"}, {dtCredit, "dtCredit"},
             {btnPost, "btnPost"}, {btnCancel, "btnCancel"}, {btnSair, "btnSair"}})
        w->setObjectName(QLatin1String(name));
    // The customer is fixed by the caller, and without focus it is skipped when Enter walks
    // through the controls. The payment description is read-only too but keeps its focus, because
    // a successful code lookup moves there.
    edtCustomer->setReadOnly(true);
    edtCustomer->setFocusPolicy(Qt::NoFocus);
    edtPaymentDesc->setReadOnly(true);
    rcVlrCredito->setAlignment(Qt::AlignRight);
    dtCredit->setCalendarPopup(true);
    dtCredit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (m_credit.paymentCode.trimmed().size())
        edtCodigoPayId->setText(m_credit.paymentCode.trimmed());
    // A zero value leaves the edit empty, and btnPostClick reads an empty edit back as zero, so
    // both ends agree.
    if (!m_credit.value.isZero())
        rcVlrCredito->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), m_credit.value));
    // A QDateEdit holds a valid date at all times, so btnPostClick has one to read even when the
    // credit came without.
    if (m_credit.date.isValid())
        dtCredit->setDate(m_credit.date);

    auto* paymentRow = new QHBoxLayout;
    paymentRow->addWidget(edtCodigoPayId);
    paymentRow->addWidget(btnPayment);
    paymentRow->addWidget(edtPaymentDesc, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Cliente"), edtCustomer);
    form->addRow(QStringLiteral("F de Pagto"), paymentRow);
    form->addRow(QStringLiteral("Valor"), rcVlrCredito);
    form->addRow(QStringLiteral("Data"), dtCredit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    InstallCodeField(edtCodigoPayId, Guarded(this, QStringLiteral("edtCodigoPayId"), [this] { btnPaymentClick(); }));
    ConnectGuarded(btnPayment, &QPushButton::clicked, this, &TFrmAddCredit::btnPaymentClick);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmAddCredit::btnPostClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 200);
}

// A search closed without a choice returns an empty map and leaves the typed code alone. The
// description is not read here: the focus goes back to the code, so that the next Enter runs
// edtCodigoPayIdKeyDown.
void TFrmAddCredit::btnPaymentClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Forma de Pagamento"), skPayment);
    if (!row.isEmpty())
        edtCodigoPayId->setText(row.value(QStringLiteral("Codigo")).toString());
    edtCodigoPayId->setFocus(Qt::OtherFocusReason);
}

// Moves on to the description only when the code names a payment; an empty, non-numeric or unknown
// code keeps the focus where it is.
void TFrmAddCredit::edtCodigoPayIdKeyDown()
{
    const QString code = edtCodigoPayId->text().trimmed();
    if (code.isEmpty())
        return;
    bool number = false;
    // toInt also fails on digits beyond the int range, such as 3000000000, and then no query is
    // run.
    const int id = code.toInt(&number);
    const QVariant description =
        number ? m_connection.queryValue(QStringLiteral("SELECT PAY_DESCRIPTION FROM PAYMENT WHERE PAY_ID = :PAY_ID"),
                                         {{QStringLiteral("PAY_ID"), id}})
               : QVariant();
    if (!description.isValid())
        return;
    edtPaymentDesc->setText(description.toString());
    edtPaymentDesc->setFocus(Qt::OtherFocusReason);
}

void TFrmAddCredit::btnPostClick()
{
    // The input goes into a second copy, so a refused or failed save leaves m_credit as it was,
    // while fields without a control here are carried along.
    ManualCredit credit = m_credit;
    credit.date = dtCredit->date();
    credit.paymentCode = edtCodigoPayId->text();
    const QString typed = rcVlrCredito->text().trimmed();
    // Only text that cannot be parsed stops here. An empty edit counts as zero, and whether zero
    // is acceptable is for SaveManualCredit to say.
    const std::optional<Money> value = typed.isEmpty() ? std::optional<Money>(Money()) : Money::parse(typed);
    if (!value) {
        MsgWarning(QStringLiteral("O Campo Valor é inválido!"));
        rcVlrCredito->setFocus(Qt::OtherFocusReason);
        return;
    }
    credit.value = *value;
    const RegistrationResult r = SaveManualCredit(m_connection, credit, m_cashClosed);
    if (r.ok()) {
        // The saved copy must be stored before accept(), since the caller reads credit() once the
        // modal showing ends.
        m_credit = credit;
        accept();
        return;
    }
    if (r.kind == RegistrationResult::Refused) {
        MsgWarning(r.message);
        // The refusal names a column: SYS_DATE leads to the date, PAY_ID to the payment code, and
        // any other name to the value.
        QWidget* focus = r.field == QLatin1String("SYS_DATE") ? static_cast<QWidget*>(dtCredit)
                         : r.field == QLatin1String("PAY_ID") ? static_cast<QWidget*>(edtCodigoPayId)
                                                              : static_cast<QWidget*>(rcVlrCredito);
        focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    MsgError(r.text());
}

void TFrmAddCredit::keyPressEvent(QKeyEvent* event)
{
    // Enter is kept from QDialog, which would press its default button and could post a
    // half-filled credit. Other keys go on to QDialog, so Esc still rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == edtCodigoPayId)
            RunGuarded(this, QStringLiteral("edtCodigoPayIdKeyDown"), [this] { edtCodigoPayIdKeyDown(); });
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

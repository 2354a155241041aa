/*
 * Enters, loads, changes and deletes accounts payable, leaving checks and storage to the
 * TDMAccPayble object it owns. m_current holds the loaded entry, or a blank one for an insert:
 * show() spreads an entry over the controls, typed() lays the controls back over a copy of it, and
 * clear() resets both. Enter on a code field validates it and fills its description; on the
 * payment form it also brings the instalments and may suggest a due date. Edit and Delete go by
 * the id in m_current and not by the code box.
 */
#include "finance/forms/TFrmReleasePayble.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/ProgramLocale.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using finance::PayableEntry;
using finance::PayableField;

namespace {

DbConnection& connection()
{
    return CurrentSession().connection();
}

// Prefers the server's date, so that workstations with different clocks agree, and falls back to
// the local date if the server's text can't be read as dd/MM/yyyy.
QDate serverToday()
{
    const QDate d = QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? d : QDate::currentDate();
}

// Empty, non-numeric or overflowing text gives 0: " 12 " is 12, while "" and "12a" are 0. The form
// treats 0 as no code.
int number(const QLineEdit* e)
{
    return e->text().trimmed().toInt();
}

Money amountOf(const QLineEdit* e)
{
    return ParseAmount(e->text()).value_or(Money());
}

} // namespace

TFrmReleasePayble::TFrmReleasePayble(QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_dm(std::make_unique<TDMAccPayble>(connection(), CurrentSession().user().id))
    , m_lookups(this)
{
    setObjectName(QStringLiteral("FrmReleasePayble"));
    setWindowTitle(QStringLiteral("Lançamento a Pagar"));
    auto* grid = new QGridLayout;
    // Builds one code row whose typed code is checked by m_dm. The outer lambda captures by
    // reference because it is used only within this constructor; the inner one is kept by the row
    // and so captures the field by value. The filters go to the row alone: ValidatePayableField()
    // gets just the field and the code.
    const auto lookup = [&](const CodeRowNames& names, int row, PayableField field, const char* invalid,
                            const SearchFilters& filters = {}) -> CodeRow& {
        return m_lookups.add(
            pnDados, grid, row, names,
            [this, field](const QString& code) { return m_dm->ValidatePayableField(field, code.toInt()); },
            QString::fromUtf8(invalid), filters);
    };
    CodeRow& cop = lookup({"Empresa", "edtCopId", "btnCopId", "edtCopName", "COP_ID", "Consulta Empresa", skCompany}, 0,
                          PayableField::Company, "O campo Empresa é inválido");
    edtCopId = cop.code;
    edtCopName = cop.description;
    SearchFilters kind5;
    kind5.KeyFilter = QStringLiteral("5");
    CodeRow& tpt = lookup({"Tipo de Operação", "edtTptId", "btnTptId", "edtTptDesc", "TPT_ID", "Consulta Tipo de Operação",
                           skTypeOperation},
                          1, PayableField::OperationType, "O campo Tipo de Operação é inválido", kind5);
    edtTptId = tpt.code;
    edtTptDesc = tpt.description;
    CodeRow& sup = lookup({"Forncedor", "edtSupId", "btnSupId", "edtSupName", "SUP_ID", "Consulta Fornecedores", skSupplier},
                          2, PayableField::Supplier, "O campo Fornecedor é inválido");
    edtSupId = sup.code;
    edtSupName = sup.description;
    SearchFilters input;
    input.OptionFilter = QStringLiteral("E");
    CodeRow& pay = lookup({"F de Pagto", "edtPayId", "btnPayId", "edtPayDesc", "PAY_ID", "Consulta Forma de Pagamento",
                           skPayment},
                          3, PayableField::Payment, "O campo forma de pagamento é inválido", input);
    edtPayId = pay.code;
    edtPayDesc = pay.description;
    CodeRow& occ = lookup({"Centro de Custo", "edtOccId", "btnOccId", "edtOccDesc", "OCC_ID", "Consulta Centro de Custo",
                           skOperationCostCenter},
                          4, PayableField::CostCentre, "O campo Centro de Custo é inválido");
    edtOccId = occ.code;
    edtOccDesc = occ.description;
    CodeRow& ban = lookup({"Conta Bancária", "edtBanId", "btnBanId", "edtBanDesc", "BAN_ID", "Consulta Conta", skBankAccount},
                          5, PayableField::BankAccount, "Conta Bancária invalida!");
    edtBanId = ban.code;
    edtBanDesc = ban.description;

    // Places a label and its date box in the right-hand columns. The "field" property records
    // which column the box edits, and the edit helper below does the same for text and amounts.
    const auto date = [&](const char* label, const char* name, const char* field, int row) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, 6);
        auto* e = new DBDateEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty("field", QString::fromLatin1(field));
        grid->addWidget(e, row, 7);
        return e;
    };
    dtEmition = date("Data da Emissão", "dtEmition", "ACP_DATEEMITION", 0);
    dtVencto = date("Data Vencto", "dtVencto", "ACP_DATEVENCTO", 1);
    dtPgto = date("Data Pagto", "dtPgto", "ACP_DATEPAYMENT", 2);
    const auto edit = [&](const char* label, const char* name, const char* field, int row, int column, bool money) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, column);
        auto* e = new QLineEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty("field", QString::fromLatin1(field));
        if (money)
            e->setAlignment(Qt::AlignRight);
        grid->addWidget(e, row, column + 1);
        return e;
    };
    edtValue = edit("Valor Título", "edtValue", "ACP_VALUE", 3, 6, true);
    edtAcresc = edit("Acréscimo", "edtAcresc", "ACP_VALUEACRESC", 4, 6, true);
    edtDiscount = edit("Desconto", "edtDiscount", "ACP_VALUEDISCOUNT", 5, 6, true);
    edtNumberTit = edit("Nro do Título", "edtNumberTit", "ACP_NUMBERTIT", 6, 0, false);
    edtNumberTit->setMaxLength(15);
    edtParcela = edit("Parcela", "edtParcela", "ACP_NUMBERPARC", 6, 2, false);
    InstallCodeField(edtParcela);
    edtBarcode = edit("Código de Barra", "edtBarcode", "ACP_BARCODE", 7, 0, false);
    edtBarcode->setMaxLength(100);
    edtNumberCheq = edit("Nro Cheque", "edtNumberCheq", "ACP_NUMBERCHEQ", 8, 0, false);
    edtNumberCheq->setMaxLength(15);
    edtQtdeParcel = edit("Parcelas", "edtQtdeParcel", "PAY_QTDEPARCEL", 8, 2, false);
    // Filled from the terms of the payment form and not read by typed(), so it only informs the
    // user.
    edtQtdeParcel->setReadOnly(true);
    rgTypeDoc = new DBRadioGroup(QStringLiteral(" Tipo Documento "), pnDados);
    rgTypeDoc->setObjectName(QStringLiteral("rgTypeDoc"));
    rgTypeDoc->setItems({QStringLiteral("Cheque"), QStringLiteral("Doc")}, 2);
    grid->addWidget(rgTypeDoc, 6, 6, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Observação"), pnDados), 9, 0);
    reNote = new QPlainTextEdit(pnDados);
    reNote->setObjectName(QStringLiteral("reNote"));
    reNote->setProperty("field", QStringLiteral("ACP_NOTE"));
    // Without this, Tab would insert a tab character into the note instead of moving to the next
    // control.
    reNote->setTabChangesFocus(true);
    reNote->setMaximumHeight(70);
    grid->addWidget(reNote, 9, 1, 1, 7);
    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(grid);
    layout->addStretch();
    // An emptied bank account must not keep the description of the old one. editingFinished also
    // fires when the focus leaves the field, so this works without Enter.
    ConnectGuarded(edtBanId, &QLineEdit::editingFinished, this, [this] {
        if (edtBanId->text().trimmed().isEmpty())
            edtBanDesc->clear();
    });
    // Has to come after all the controls exist, since it touches nearly all of them.
    clear();
    resize(900, 480);
}

TFrmReleasePayble::~TFrmReleasePayble() = default;

// Blanks the entry and its controls, with amounts at their default and the document type at "Doc".
// It leaves edtCodigo alone, so a code that failed to load stays visible; callers that want it
// empty clear it themselves.
void TFrmReleasePayble::clear()
{
    m_current = PayableEntry();
    for (QLineEdit* e : {edtCopId, edtCopName, edtTptId, edtTptDesc, edtSupId, edtSupName, edtPayId, edtPayDesc, edtOccId,
                         edtOccDesc, edtBanId, edtBanDesc, edtNumberTit, edtParcela, edtBarcode, edtNumberCheq,
                         edtQtdeParcel})
        e->clear();
    for (QLineEdit* e : {edtValue, edtAcresc, edtDiscount})
        e->setText(FormatAmount(Money()));
    for (DBDateEdit* d : {dtEmition, dtVencto, dtPgto})
        d->clear();
    reNote->clear();
    rgTypeDoc->button(1)->setChecked(true);
}

// Clears first, so fields that are blank in the new entry don't keep the old values. For the same
// reason e must not be m_current itself: clear() would reset it before it is read.
void TFrmReleasePayble::show(const PayableEntry& e)
{
    clear();
    m_current = e;
    // An id of 0 or less is shown as an empty box, which number() reads back as 0.
    const auto code = [](QLineEdit* edit, int id) { edit->setText(id > 0 ? QString::number(id) : QString()); };
    code(edtCopId, e.companyId);
    code(edtTptId, e.operationType);
    code(edtSupId, e.supplierId);
    code(edtPayId, e.paymentId);
    code(edtOccId, e.costCentre);
    code(edtBanId, e.bankAccount);
    edtCopName->setText(m_dm->ValidatePayableField(PayableField::Company, e.companyId));
    edtTptDesc->setText(m_dm->ValidatePayableField(PayableField::OperationType, e.operationType));
    edtSupName->setText(m_dm->ValidatePayableField(PayableField::Supplier, e.supplierId));
    edtPayDesc->setText(m_dm->ValidatePayableField(PayableField::Payment, e.paymentId));
    edtOccDesc->setText(m_dm->ValidatePayableField(PayableField::CostCentre, e.costCentre));
    edtBanDesc->setText(m_dm->ValidatePayableField(PayableField::BankAccount, e.bankAccount));
    const TDMAccPayble::PaymentTerms terms = m_dm->PaymentFormTerms(e.paymentId);
    edtQtdeParcel->setText(terms.found() ? QString::number(terms.instalments) : QString());
    // Only valid dates are set; for the others the box stays blank from clear(), and a blank
    // payment date is what btnEditClick() looks for.
    for (auto [edit, d] : {std::pair{dtEmition, e.emission}, std::pair{dtVencto, e.due}, std::pair{dtPgto, e.paid}})
        if (d.isValid())
            edit->setDate(d);
    edtValue->setText(FormatAmount(e.value));
    edtAcresc->setText(FormatAmount(e.addition));
    edtDiscount->setText(FormatAmount(e.discount));
    reNote->setPlainText(e.note);
    edtNumberTit->setText(e.titleNumber);
    edtParcela->setText(e.instalment > 0 ? QString::number(e.instalment) : QString());
    edtBarcode->setText(e.barcode);
    edtNumberCheq->setText(e.chequeNumber);
    // Any kind other than C selects "Doc", and typed() then writes it back as D.
    rgTypeDoc->button(e.documentKind == QLatin1Char('C') ? 0 : 1)->setChecked(true);
}

// Starts from m_current, so what has no control here, such as the id and the status, passes
// through a save unchanged. Nothing is checked at this point: bad numbers become 0 and bad amounts
// a default Money.
PayableEntry TFrmReleasePayble::typed() const
{
    PayableEntry e = m_current;
    e.companyId = number(edtCopId);
    e.operationType = number(edtTptId);
    e.supplierId = number(edtSupId);
    e.paymentId = number(edtPayId);
    e.costCentre = number(edtOccId);
    e.bankAccount = number(edtBanId);
    e.emission = dtEmition->value();
    e.due = dtVencto->value();
    e.paid = dtPgto->value();
    e.value = amountOf(edtValue);
    e.addition = amountOf(edtAcresc);
    e.discount = amountOf(edtDiscount);
    e.note = reNote->toPlainText();
    e.titleNumber = edtNumberTit->text().trimmed();
    e.instalment = number(edtParcela);
    e.barcode = edtBarcode->text().trimmed();
    e.chequeNumber = edtNumberCheq->text().trimmed();
    e.documentKind = rgTypeDoc->itemIndex() == 0 ? QLatin1Char('C') : QLatin1Char('D');
    // Only a new entry takes the current user; a change keeps the user stored with it.
    if (e.id <= 0)
        e.userId = CurrentSession().user().id;
    return e;
}

void TFrmReleasePayble::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (enter) {
        QWidget* at = focusWidget();
        // Tested before the general lookup, which would fill the description but not the
        // instalments and the due date.
        if (at == edtPayId) {
            key = 0;
            paymentEntered();
            return;
        }
        // The code box loads an entry only outside editing. During an edit this would replace the
        // typed values, so there the key goes on to the handling below.
        if (at == edtCodigo && !isEditing()) {
            key = 0;
            if (!edtCodigo->text().trimmed().isEmpty())
                load(number(edtCodigo));
            return;
        }
        if (m_lookups.enter(at)) {
            key = 0;
            // The focus moves on only if the lookup found a description: company to operation
            // type, operation type to supplier. After an invalid code it isn't moved from here.
            const QString name = at ? at->objectName() : QString();
            if (name == QLatin1String("edtCopId") && !edtCopName->text().isEmpty())
                FocusControl(edtTptId);
            else if (name == QLatin1String("edtTptId") && !edtTptDesc->text().isEmpty())
                FocusControl(edtSupId);
            return;
        }
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
}

void TFrmReleasePayble::paymentEntered()
{
    // Cleared before the check, so an empty or invalid code never stands beside the description of
    // the previous one.
    edtPayDesc->clear();
    const QString code = edtPayId->text().trimmed();
    if (code.isEmpty())
        return;
    const TDMAccPayble::PaymentTerms terms = m_dm->PaymentFormTerms(code.toInt());
    if (!terms.found()) {
        MsgWarning(QStringLiteral("O campo forma de pagamento é inválido"));
        FocusControl(edtPayId);
        return;
    }
    edtPayDesc->setText(terms.description);
    edtQtdeParcel->setText(QString::number(terms.instalments));
    // A due date already present is kept, so choosing another payment form doesn't recalculate it;
    // blank the date first to get a new suggestion. Without an emission date the server's day is
    // used as the start.
    if (!dtVencto->value().isValid()) {
        const QDate emission = dtEmition->value().isValid() ? dtEmition->value() : serverToday();
        // The parameter is read for the company typed in the form, and any text other than blanks
        // switches it on.
        const bool firstPay =
            !GetSystemParameter(connection(), QStringLiteral("FIRSTPAY"), QString::number(number(edtCopId))).trimmed().isEmpty();
        dtVencto->setDate(finance::SuggestPayableDue(emission, serverToday(), terms.instalments, terms.daysBetween, firstPay));
    }
    FocusControl(edtOccId);
}

void TFrmReleasePayble::load(int acpId)
{
    const OutcomeWith<PayableEntry> loaded = m_dm->LoadPayable(acpId);
    if (!loaded.ok()) {
        // Drops the entry loaded before, so that Edit or Delete can't act on it while the code box
        // shows a different number.
        clear();
        ShowOutcome(this, loaded);
        return;
    }
    show(loaded.value);
}

void TFrmReleasePayble::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    if (FrmSearch)
        return;
    const QVariantMap found = RunSearchDialog(this, QStringLiteral("Consulta Lançamento à Pagar"), skAccountPayable);
    // An empty result means nothing was chosen, and the loaded entry stays as it is.
    if (!found.isEmpty()) {
        edtCodigo->setText(found.value(QStringLiteral("Codigo")).toString());
        load(number(edtCodigo));
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmReleasePayble::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    // Resets m_current too, so the entry that was on screen isn't overwritten by the save of the
    // new one.
    clear();
    const QDate today = serverToday();
    dtEmition->setDate(today);
    const QString company = GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()).trimmed();
    edtCopId->setText(company);
    // The order of the tests matters: the lookup fills the name that the last test reads. With a
    // valid default company typing starts at the operation type, otherwise at the company.
    if (!company.isEmpty() && m_lookups.enter(edtCopId) && !edtCopName->text().isEmpty())
        FocusControl(edtTptId);
    else
        FocusControl(edtCopId);
}

void TFrmReleasePayble::btnEditClick()
{
    // Only a loaded entry with status "O" and no payment date can be changed; otherwise the click
    // has no effect.
    if (m_current.id <= 0 || m_current.status != QLatin1String("O") || m_current.paid.isValid())
        return;
    TFrmPadraoCad1::btnEditClick();
    // The box can be emptied because m_current.id still says which entry is being changed.
    edtCodigo->clear();
    FocusControl(edtTptId);
}

void TFrmReleasePayble::btnDeleteClick()
{
    if (m_current.id <= 0 || !MsgConfirm(QStringLiteral("Deseja excluir este Registro? ")))
        return;
    const Outcome r = m_dm->DeletePayable(m_current.id);
    if (!r.ok()) {
        ShowOutcome(this, r);
        return;
    }
    clear();
}

void TFrmReleasePayble::btnPostClick()
{
    PayableEntry e = typed();
    Outcome saved;
    {
        // The inner block ends before the result is examined, so the wait cursor is gone when a
        // message appears. The destructor also restores it if the save throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        saved = m_dm->SavePayable(e);
    }
    // A refused save returns before the base handler and clear(), so the typed values stay for
    // correction.
    if (!saved.ok()) {
        ShowOutcome(this, saved);
        return;
    }
    TFrmPadraoCad1::btnPostClick();
    clear();
    edtCodigo->clear();
}

void TFrmReleasePayble::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    // The loaded entry is dropped as well, so it must be loaded again before it can be edited.
    clear();
}

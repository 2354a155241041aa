/*
 * Edits one allowed CFOP of an operation type, with TDmTypeOperation doing the checks and the
 * saving. The CFOP arrives typed, and Enter sends it through dbeCfopIdKeyDown, or picked, in which
 * case btnCfopClick hands the code from the search dialog to the module. SaveRow and CancelRow
 * pass the end of the edit on to the module. The module is borrowed and must outlive the dialog.
 */
#include "registrations/forms/TFrmItemTypeOperation.h"

#include "registrations/TDmTypeOperation.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"

#include <QApplication>

TFrmItemTypeOperation::TFrmItemTypeOperation(TDmTypeOperation* types, QWidget* parent)
    : TFrmDetailDialog(types->cdsItemTypeOperation, parent)
    , m_types(types)
{
    setObjectName(QStringLiteral("FrmItemTypeOperation"));
    setWindowTitle(QStringLiteral("Classificações Fiscais"));
    FieldPanel panel(pnDados, rowSource());
    dbeCfopId = panel.addEdit(QStringLiteral("dbeCfopId"), QStringLiteral("CFOP"), QStringLiteral("CFO_ID"), 0, 0);
    btnCfop = panel.addSearchButton(QStringLiteral("btnCfop"), 0, 1);
    dbeCfopCode = panel.addEdit(QStringLiteral("dbeCfopCode"), QString(), QStringLiteral("CFO_CODE"), 0, 2);
    dbeCfopDescription = panel.addEdit(QStringLiteral("dbeCfopDescription"), QString(), QStringLiteral("CFO_DESCRIPTION"), 0, 3, 2);
    // Code and description only show what belongs to the CFOP key, so they take neither typing nor
    // focus.
    for (DBEdit* shown : {dbeCfopCode, dbeCfopDescription}) {
        shown->setFieldReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    cbSt = panel.addCheckBox(QStringLiteral("cbSt"), QStringLiteral("Substituição Tributária"), QStringLiteral("ITP_ST"),
                             QStringLiteral("S"), QStringLiteral("N"), 1, 0, 3);
    // The key field and the button share one handler, so a search started from either behaves the
    // same.
    InstallCodeField(dbeCfopId, Guarded(this, QStringLiteral("dbeCfopId"), [this] { btnCfopClick(); }));
    ConnectGuarded(btnCfop, &QPushButton::clicked, this, &TFrmItemTypeOperation::btnCfopClick);
    dbeCfopId->setFocus(Qt::OtherFocusReason);
    resize(560, 180);
}

void TFrmItemTypeOperation::btnCfopClick()
{
    const RegistrationSearchRequest request = m_types->ItemSearchRequest();
    // The module may decline the search; nothing opens then and the focus stays where it was.
    if (!request.open)
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    if (!row.isEmpty())
        m_types->SetItemCfop(row.value(QStringLiteral("Codigo")));
    // Runs after a pick and after an empty result alike. Without a pick, the CFOP in the row is
    // left untouched.
    dbeCfopId->setFocus(Qt::OtherFocusReason);
}

// Has the module check the typed key. A refusal warns and a failure shows its error, both
// returning to the key, while an accepted key moves on to the tax-substitution switch.
void TFrmItemTypeOperation::dbeCfopIdKeyDown()
{
    const RegistrationResult r = m_types->CheckItemCfop(dbeCfopId->text());
    if (r.kind == RegistrationResult::Refused) {
        MsgWarning(r.message);
        dbeCfopId->setFocus(Qt::OtherFocusReason);
    } else if (r.kind == RegistrationResult::Failed) {
        MsgError(r.text());
        dbeCfopId->setFocus(Qt::OtherFocusReason);
    } else if (r.ok()) {
        cbSt->setFocus(Qt::OtherFocusReason);
    }
}

RegistrationResult TFrmItemTypeOperation::SaveRow()
{
    return m_types->SaveItem();
}

void TFrmItemTypeOperation::CancelRow()
{
    m_types->CancelItem();
}

void TFrmItemTypeOperation::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // An empty key is checked as well, so Enter in this field does not reach the base form.
    // Setting `key` to 0 marks it as used up.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() == dbeCfopId) {
        key = 0;
        dbeCfopIdKeyDown();
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}

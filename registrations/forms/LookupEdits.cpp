/*
 * Connects code edits to the lookups of a RegistrationModule. add() stores each edit's field name
 * in one map, which contains(), check() and search() read, so an edit has to be added before the
 * others can serve it. A typed code is tested by the module's CheckLookup, a picked one is handed
 * to SetLookupCode; the edits' own text is only read here.
 */
#include "registrations/forms/LookupEdits.h"

#include "registrations/RegistrationModule.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBEdit.h"

#include <QPushButton>

LookupEdits::LookupEdits(QWidget* window, RegistrationModule* module)
    : m_window(window)
    , m_module(module)
{
}

void LookupEdits::add(DBEdit* edit, QPushButton* button)
{
    m_fields.insert(edit, edit->dataLink()->fieldName());
    // The handlers here and on the button capture this object's address, so it must stay where it
    // is once an edit has been added.
    InstallCodeField(edit, Guarded(m_window, edit->objectName(), [this, edit] { search(edit); }));
    if (button)
        ConnectGuarded(button, &QPushButton::clicked, m_window, [this, edit] { search(edit); });
}

LookupRow LookupEdits::addRow(FieldPanel& panel, const QString& editName, const QString& label, const QString& field,
                              const QString& buttonName, const QList<QPair<QString, QString>>& shown, int row)
{
    LookupRow r;
    r.code = panel.addEdit(editName, label, field, row, 0);
    r.button = panel.addSearchButton(buttonName, row, 1);
    int column = 2;
    // Two pairs land in columns 2 and 3, and r.shown keeps their order, so callers can pick the
    // edits by index.
    for (const auto& [name, shownField] : shown)
        r.shown << panel.addDisplayEdit(name, shownField, row, column++);
    add(r.code, r.button);
    return r;
}

bool LookupEdits::check(DBEdit* edit)
{
    const RegistrationResult r = m_module->CheckLookup(m_fields.value(edit), edit->text());
    // Every other kind counts as accepted, so Enter may move on.
    if (r.kind != RegistrationResult::Refused && r.kind != RegistrationResult::Failed)
        return true;
    edit->setFocus(Qt::OtherFocusReason);
    if (r.kind == RegistrationResult::Refused)
        MsgWarning(r.message);
    else
        MsgError(r.text());
    // Focus is set again because the message box takes it while open.
    edit->setFocus(Qt::OtherFocusReason);
    return false;
}

void LookupEdits::search(DBEdit* edit)
{
    const QString field = m_fields.value(edit);
    const RegistrationSearchRequest request = m_module->LookupSearchRequest(field);
    // Stops before the dialog appears, since a choice could only go into a record being edited.
    if (!request.open || !m_module->IsEditing())
        return;
    const QVariantMap row = RunSearchDialog(m_window, request.caption, request.kind, request.filters);
    // An empty row means nothing was chosen: the code stays as it was, and the focus still returns
    // to the edit.
    if (!row.isEmpty())
        m_module->SetLookupCode(field, row.value(QStringLiteral("Codigo")));
    edit->setFocus(Qt::OtherFocusReason);
}

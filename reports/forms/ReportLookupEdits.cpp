/*
 * Builds and runs the rows of a form in which a code is typed or searched for and its description
 * is shown beside it. add creates the widgets of a row and connects them; F9 and the button lead
 * to search, which puts the found code into the edit, while enter looks the code up in the
 * database and fills the description. The values function supplied at construction is called anew
 * for each search and lookup, so both work with what it returns at that moment.
 */
#include "reports/forms/ReportLookupEdits.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "reports/forms/TFrmSearchSelected.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

ReportLookupEdits::ReportLookupEdits(QWidget* window, std::function<ReportFilterValues()> values)
    : m_window(window)
    , m_values(std::move(values))
{
}

// The edits and buttons belong to their Qt parent and can live on after this object, while their
// handlers hold this. The disconnects drop every connection from them to the window, including any
// the window made itself.
ReportLookupEdits::~ReportLookupEdits()
{
    for (const ReportLookupRow& r : m_rows) {
        QObject::disconnect(r.code, nullptr, m_window, nullptr);
        QObject::disconnect(r.button, nullptr, m_window, nullptr);
    }
}

const ReportLookupRow& ReportLookupEdits::add(const ReportLookupField& field, const ReportLookupControls& controls,
                                              QWidget* parent, QGridLayout* grid, int row)
{
    ReportLookupRow r;
    // Only the address is kept, so the field must outlive this object.
    r.field = &field;
    r.label = new QLabel(field.label, parent);
    // Swaps a three-letter prefix: edtCode gives lblCode.
    r.label->setObjectName(QStringLiteral("lbl") + controls.edit.mid(3));
    r.code = new QLineEdit(parent);
    r.code->setObjectName(controls.edit);
    r.code->setMaximumWidth(90);
    // Codes are INTEGER keys: ten digits at most.
    r.code->setMaxLength(10);
    r.label->setBuddy(r.code);
    r.button = new BitButton(QString(), parent, 1);
    r.button->setObjectName(controls.button);
    r.button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    r.button->setFocusPolicy(Qt::NoFocus);
    r.button->setFixedWidth(30);
    r.button->setToolTip(field.caption);
    r.description = new QLineEdit(parent);
    r.description->setObjectName(controls.description);
    r.description->setReadOnly(true);
    r.description->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; }"));
    grid->addWidget(r.label, row, 0);
    grid->addWidget(r.code, row, 1);
    grid->addWidget(r.button, row, 2);
    grid->addWidget(r.description, row, 3, 1, 3);
    m_rows.append(r);

    // The handlers keep the index and not a reference, because a later append can move the rows.
    const int index = int(m_rows.size()) - 1;
    InstallCodeField(r.code, Guarded(m_window, controls.edit, [this, index] { search(m_rows[index]); }));
    ConnectGuarded(r.button, &QPushButton::clicked, m_window, [this, index] { search(m_rows[index]); });
    ConnectGuarded(r.code, &QLineEdit::editingFinished, m_window, [this, index] { left(m_rows[index]); });
    return m_rows.last();
}

const ReportLookupRow* ReportLookupEdits::rowOfCode(const QWidget* control) const
{
    for (const ReportLookupRow& r : m_rows)
        if (r.code == control)
            return &r;
    return nullptr;
}

QWidget* ReportLookupEdits::codeOf(const QString& field) const
{
    for (const ReportLookupRow& r : m_rows)
        if (r.field->name == field)
            return r.code;
    return nullptr;
}

void ReportLookupEdits::search(const ReportLookupRow& row)
{
    // One search at a time: F9 pressed again behind an open dialog does nothing.
    if (FrmSearch || FrmSearchSelected)
        return;
    const ReportFilterValues window = m_values();
    if (!row.field->canSearch(window))
        return;
    const QVariantMap found =
        row.field->marking ? RunSearchSelected(m_window, row.field->caption, row.field->searchKind)
                           : RunSearchDialog(m_window, row.field->caption, row.field->searchKind, row.field->searchFilters(window));
    // An empty result leaves the code and the description as they were.
    if (!found.isEmpty()) {
        if (row.field->clearsOnSearch)
            row.description->clear();
        row.code->setText(found.value(QStringLiteral("Codigo")).toString());
    }
    row.code->setFocus(Qt::OtherFocusReason);
}

void ReportLookupEdits::enter(const ReportLookupRow& row)
{
    const ReportFilterValues window = m_values();
    if (window.code(row.field->name).isEmpty())
        return;
    if (row.field->clearsOnEnter())
        row.description->clear();
    const OutcomeWith<QString> found = LookUpCode(CurrentSession().connection(), *row.field, window);
    if (found.ok()) {
        row.description->setText(found.value);
        // Moving the focus off the code edit can make it emit editingFinished, which runs left;
        // the new description stays, since the code is not blank.
        row.description->setFocus(Qt::OtherFocusReason);
    } else if (found.refused()) {
        ShowOutcome(m_window, found, [this](const QString& field) { return codeOf(field); });
    }
}

void ReportLookupEdits::left(const ReportLookupRow& row)
{
    // A code of blanks counts as none, and no description may stay beside it.
    if (row.code->text().trimmed().isEmpty())
        row.description->clear();
}

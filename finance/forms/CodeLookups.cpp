/*
 * Builds and runs rows made of a code edit, a search button and a read-only description. Both
 * add() forms end in the one that creates and connects the controls; after that search() puts a
 * chosen code in the edit, and enter() turns a typed code into its description through the row's
 * describe function. The window has to pass its Enter key to enter() itself, since nothing here
 * connects it.
 */
#include "finance/forms/CodeLookups.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

CodeRow& CodeLookups::add(QWidget* parent, QGridLayout* grid, int row, const QString& label, const QString& codeName,
                             const QString& buttonName, const QString& descriptionName, const QString& field,
                             CodeRow lookup)
{
    // Allocated on the heap because the handlers below and the returned reference keep its
    // address, which must not move as m_rows grows.
    auto* r = new CodeRow(std::move(lookup));
    r->label = new QLabel(label, parent);
    r->code = new QLineEdit(parent);
    r->code->setObjectName(codeName);
    r->code->setProperty("field", field);
    r->code->setMaximumWidth(90);
    r->code->setMaxLength(10);
    r->label->setBuddy(r->code);
    r->button = new BitButton(QString(), parent, 1);
    r->button->setObjectName(buttonName);
    r->button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Keeps the button out of the Tab order, so focus steps from the code straight to the
    // description.
    r->button->setFocusPolicy(Qt::NoFocus);
    r->button->setAutoDefault(false);
    r->button->setFixedWidth(30);
    r->description = new QLineEdit(parent);
    r->description->setObjectName(descriptionName);
    r->description->setReadOnly(true);
    grid->addWidget(r->label, row, 0);
    grid->addWidget(r->code, row, 1);
    grid->addWidget(r->button, row, 2);
    grid->addWidget(r->description, row, 3, 1, 3);
    m_rows.append(r);
    // The rows live as long as the window: the window deletes them with itself.
    QObject::connect(m_window, &QObject::destroyed, [r] { delete r; });
    InstallCodeField(r->code, Guarded(m_window, codeName, [this, r] { search(*r); }));
    ConnectGuarded(r->button, &QPushButton::clicked, m_window, [this, r] { search(*r); });
    // Handles an emptied code only; a code with text waits for enter().
    ConnectGuarded(r->code, &QLineEdit::editingFinished, m_window, [r] {
        if (r->code->text().trimmed().isEmpty())
            r->description->clear();
    });
    return *r;
}

CodeRow& CodeLookups::add(QWidget* parent, QGridLayout* grid, int row, const CodeRowNames& n,
                          std::function<QString(const QString& code)> describe, const QString& invalid,
                          const SearchFilters& filters)
{
    CodeRow r;
    r.caption = QString::fromUtf8(n.caption);
    r.kind = n.kind;
    r.filters = filters;
    r.describe = std::move(describe);
    r.invalid = invalid;
    return add(parent, grid, row, QString::fromUtf8(n.label), QString::fromLatin1(n.code), QString::fromLatin1(n.button),
               QString::fromLatin1(n.description), QString::fromLatin1(n.field), std::move(r));
}

void CodeLookups::search(CodeRow& r)
{
    if (FrmSearch)
        return;
    const QVariantMap found = RunSearchDialog(m_window, r.caption, r.kind, r.filters);
    if (!found.isEmpty()) {
        // The old description belongs to the old code. setText() does not emit editingFinished, so
        // the new one appears once Enter is pressed in the edit, which gets the focus below.
        r.description->clear();
        r.code->setText(found.value(QStringLiteral("Codigo")).toString());
    }
    r.code->setFocus(Qt::OtherFocusReason);
}

// True means the key is dealt with, also for an empty or unknown code, so the caller should not
// move the focus. `describe` must be set: calling an empty std::function throws.
bool CodeLookups::enter(QWidget* control)
{
    for (CodeRow* r : m_rows) {
        if (r->code != control)
            continue;
        const QString code = r->code->text().trimmed();
        r->description->clear();
        if (code.isEmpty())
            return true;
        const QString text = r->describe(code);
        if (!text.isEmpty()) {
            r->description->setText(text.trimmed());
            // The description is no code edit, so the next Enter gets false here and the caller
            // can step on.
            r->description->setFocus(Qt::OtherFocusReason);
        } else if (!r->invalid.isEmpty()) {
            MsgWarning(r->invalid);
            r->code->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    return false;
}

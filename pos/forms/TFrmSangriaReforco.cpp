/*
 * Asks for one amount of money and hands it back through value(), which parses the field's text
 * anew on each call, so the check on Enter and the caller judge the same text.
 */
#include "pos/forms/TFrmSangriaReforco.h"

#include "platform/ui/ProgramLocale.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>

TFrmSangriaReforco::TFrmSangriaReforco(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSangriaReforco"));
    setWindowTitle(QStringLiteral("Sangria / Reforço"));
    rcValueSangria = new QLineEdit(this);
    rcValueSangria->setObjectName(QStringLiteral("rcValueSangria"));
    rcValueSangria->setAlignment(Qt::AlignRight);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Valor"), rcValueSangria);
}

Money TFrmSangriaReforco::value() const
{
    // Text that ParseAmount cannot read counts as zero, so Enter refuses it just as it refuses 0.
    return ParseAmount(rcValueSangria->text()).value_or(Money());
}

void TFrmSangriaReforco::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter outside the field only moves the focus on.
        if (focusWidget() != rcValueSangria)
            focusNextChild();
        else if (value() > Money())
            accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

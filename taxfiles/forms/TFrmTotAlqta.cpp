/*
 * Builds a small modal dialog that reads one amount and closes as accepted only when its text can
 * be parsed. The same total() serves the OK check and a caller's later reading.
 */
#include "taxfiles/forms/TFrmTotAlqta.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmTotAlqta::TFrmTotAlqta(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTotAlqta"));
    setWindowTitle(QStringLiteral("Total Aliquota"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Total"), this));
    edtTotal = new QLineEdit(this);
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtTotal->setAlignment(Qt::AlignRight);
    edtTotal->setPlaceholderText(QStringLiteral("0,00"));
    layout->addWidget(edtTotal);
    auto* buttons = new QHBoxLayout;
    btnOk = new BitButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnClose = new BitButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TFrmTotAlqta::btnOkClick);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

std::optional<Money> TFrmTotAlqta::total() const
{
    const QString text = edtTotal->text().trimmed();
    // A blank text gives a zero amount and not nullopt, so OK on an untouched field accepts 0. The
    // 0,00 seen there is a placeholder, which text() does not return.
    return text.isEmpty() ? std::optional<Money>(Money()) : Money::parse(text);
}

void TFrmTotAlqta::btnOkClick()
{
    // The test is on the optional, not on the amount: a typed 0 passes, and text that is no number
    // keeps the dialog open.
    if (!total()) {
        MsgWarning(QStringLiteral("Informe um valor válido."));
        edtTotal->setFocus();
        return;
    }
    accept();
}

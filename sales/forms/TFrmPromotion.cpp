/*
 * Asks for a participant's name and telephone and gives them back as plain strings. The caller
 * runs the dialog and reads both afterwards, while it still exists; "&Imprimir" accepts without
 * checking them, so either can come back empty.
 */
#include "sales/forms/TFrmPromotion.h"

#include "platform/ui/KeyPreview.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFrmPromotion::TFrmPromotion(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPromotion"));
    setWindowTitle(QStringLiteral("Dados Participante"));
    setModal(true);
    edtParticipante = new QLineEdit(this);
    edtParticipante->setObjectName(QStringLiteral("edtParticipante"));
    edtParticipante->setMaxLength(30);
    mEdtTelefone = new QLineEdit(this);
    mEdtTelefone->setObjectName(QStringLiteral("mEdtTelefone"));
    // Each 9 takes one digit and "_" marks an open place, so a full number has eleven digits.
    mEdtTelefone->setInputMask(QStringLiteral("(99)99999-9999;_"));
    btnPromotion = new QPushButton(QStringLiteral("&Imprimir"), this);
    btnPromotion->setObjectName(QStringLiteral("btnPromotion"));
    btnPromotion->setAutoDefault(false);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Participante"), edtParticipante);
    form->addRow(QStringLiteral("Telefone"), mEdtTelefone);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPromotion);
    buttons->addWidget(btnSair);
    form->addRow(buttons);
    InstallEnterMovesFocus(this);
    connect(btnPromotion, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmPromotion::participant() const
{
    return edtParticipante->text().trimmed();
}

// The edit's text includes the mask's own characters, so the digits are picked out:
// "(12)34567-8901" gives "12345678901". An untouched mask gives an empty string, a half-typed one
// fewer digits.
QString TFrmPromotion::telephone() const
{
    QString digits;
    for (const QChar c : mEdtTelefone->text())
        if (c.isDigit())
            digits += c;
    return digits;
}

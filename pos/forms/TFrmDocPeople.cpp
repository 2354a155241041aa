/*
 * Asks for the buyer's document and name and closes with OK after the document has passed its
 * check digits. Enter in the document box checks by the number of digits, while confirming checks
 * by the kind selected, so the second check has the last word. The caller reads Document and Name
 * once the dialog has ended.
 */
#include "pos/forms/TFrmDocPeople.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/helpers/DocumentChecks.h"
#include "platform/dataset/EditMask.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/KeyPreview.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kCpf = 0;
} // namespace

TFrmDocPeople::TFrmDocPeople(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDocPeople"));
    setWindowTitle(QStringLiteral("CPF Cliente"));
    rgDocument = new DBRadioGroup(QStringLiteral(" Documento "), this);
    rgDocument->setObjectName(QStringLiteral("rgDocument"));
    rgDocument->setItems({QStringLiteral("CPF"), QStringLiteral("CNPJ")}, 2);
    lblDocument = new QLabel(this);
    lblDocument->setObjectName(QStringLiteral("lblDocument"));
    edtDocument = new QLineEdit(this);
    edtDocument->setObjectName(QStringLiteral("edtDocument"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    for (QPushButton* b : {btnOk, btnCancelar})
        b->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(lblDocument, edtDocument);
    form->addRow(QStringLiteral("Nome"), edtName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgDocument);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Called directly because the handler that reacts to a choice is connected further down;
    // without this call the label and the mask would be missing at the start.
    setKind(kCpf);
    rgDocument->button(kCpf)->setChecked(true);
    edtDocument->setFocus();

    ConnectGuarded(rgDocument, &DBRadioGroup::clicked, this, [this](int kind) { setKind(kind); });
    connect(edtName, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText puts the cursor at the end, so the position is saved and restored for typing in
        // the middle of a name. It does not emit textEdited, so the handler does not call itself.
        const int cursor = edtName->cursorPosition();
        edtName->setText(text.toUpper());
        edtName->setCursorPosition(cursor);
    });
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { confirm(); });
    ConnectGuarded(btnCancelar, &QPushButton::clicked, this, [this] {
        edtDocument->clear();
        edtName->clear();
        reject();
    });
    // The program's key hook moves the focus on Enter first: the boxes read their
    // Enter where the key arrives.
    edtDocument->installEventFilter(this);
    edtName->installEventFilter(this);
}

void TFrmDocPeople::setKind(int kind)
{
    const bool cpf = kind == kCpf;
    // Emptied before the mask changes, so digits typed for one kind are not squeezed into the mask
    // of the other.
    edtDocument->clear();
    lblDocument->setText(cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"));
    edtDocument->setInputMask(EditMask(QString::fromLatin1(cpf ? MaskCpf : MaskCnpj)).inputMask());
    edtDocument->setProperty("documentLength", cpf ? 11 : 14);
}

QString TFrmDocPeople::Document() const
{
    return OnlyDigits(edtDocument->text());
}

QString TFrmDocPeople::Name() const
{
    return edtName->text().trimmed();
}

// Eleven digits are judged as a CPF and any other count as a CNPJ, whatever kind is selected. Ten
// digits therefore go to the CNPJ check.
bool TFrmDocPeople::checkByLength()
{
    const QString digits = Document();
    if (digits.size() == 11) {
        if (ValidateCPF(digits))
            return true;
        MsgWarning(QStringLiteral("C.P.F Inválido"));
        return false;
    }
    if (ValidateCNPJ(digits))
        return true;
    MsgWarning(QStringLiteral("CNPJ Inválido"));
    return false;
}

bool TFrmDocPeople::checkByKind()
{
    const bool cpf = rgDocument->itemIndex() == kCpf;
    if (cpf ? ValidateCPF(Document()) : ValidateCNPJ(Document()))
        return true;
    MsgWarning(cpf ? QStringLiteral("CPF Inválido") : QStringLiteral("CNPJ Inválido"));
    return false;
}

void TFrmDocPeople::confirm()
{
    if (checkByKind())
        accept();
    else
        edtDocument->setFocus();
}

bool TFrmDocPeople::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsEnterKeyPress(event))
        return QDialog::eventFilter(watched, event);
    RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
        if (watched == edtDocument) {
            if (checkByLength())
                edtName->setFocus();
            else
                edtDocument->setFocus();
        } else {
            confirm();
        }
    });
    // Enter is consumed even when the check failed, so it does not travel on to the box or to the
    // dialog's default button.
    return true;
}

/*
 * Runs a small modal price prompt built in three steps: the caller fills it through setProduct,
 * runs it, then reads price(). Nothing is stored or written here, so applying the new price is up
 * to whoever opened it. The save button and price() parse the same text with ParseAmount, so the
 * dialog is accepted only with an amount that price() can then return.
 */
#include "purchasing/forms/TFrmPriceNfOrder.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ProgramLocale.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmPriceNfOrder::TFrmPriceNfOrder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPriceNfOrder"));
    setWindowTitle(QStringLiteral("Preço de Produto"));
    setModal(true);
    const auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        // Display fields also refuse focus, so a click or Tab cannot land on them and the price
        // stays the only text to type in.
        if (readOnly)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    edtCode = edit("edtCode", true);
    edtBarcode = edit("edtBarcode", true);
    edtDescription = edit("edtDescription", true);
    edtPrice = edit("edtPrice", false);
    edtPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Código"), edtCode);
    form->addRow(QStringLiteral("EAN"), edtBarcode);
    form->addRow(QStringLiteral("Descrição"), edtDescription);
    form->addRow(QStringLiteral("Preço Venda"), edtPrice);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnSair}) {
        // QDialog would otherwise let Enter press an auto-default button, but here Enter has to
        // move the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, [this] {
        // On a refusal the dialog stays open with the typed text, ready to be corrected.
        if (!ParseAmount(edtPrice->text())) {
            MsgWarning(QStringLiteral("O Preço de Venda é inválido!"));
            edtPrice->setFocus(Qt::OtherFocusReason);
            return;
        }
        accept();
    });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    InstallEnterMovesFocus(this);
    resize(420, 170);
}

void TFrmPriceNfOrder::setProduct(const QString& code, const QString& barcode, const QString& description, Money price)
{
    m_price = price;
    edtCode->setText(code);
    edtBarcode->setText(barcode);
    edtDescription->setText(description);
    edtPrice->setText(FormatAmount(price));
    // With the old price selected, the first digit typed replaces it.
    edtPrice->selectAll();
    edtPrice->setFocus(Qt::OtherFocusReason);
}

Money TFrmPriceNfOrder::price() const
{
    // The text is parsed afresh on each call, however the dialog was closed; m_price comes back
    // only when that text does not parse.
    return ParseAmount(edtPrice->text()).value_or(m_price);
}

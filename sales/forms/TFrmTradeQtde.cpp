/*
 * Lets a clerk correct the quantity and the value of one line and hands both back as Money. The
 * dialog keeps no parsed copy: quantity() and value() read the edits anew on each call, and the
 * save button passes through the same two getters, so a dialog closed with OK yields both amounts.
 * Nothing is written to the list here; the caller reads the getters after the dialog closes.
 */
#include "sales/forms/TFrmTradeQtde.h"

#include "platform/ui/KeyPreview.h"
#include "platform/ui/ProgramLocale.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Unreadable text, zero and negative amounts all come back as nullopt, so a caller cannot tell
// them apart: "0" parses but fails the comparison with the zero Money().
std::optional<Money> positive(const QLineEdit* e)
{
    const std::optional<Money> m = ParseAmount(e->text().trimmed());
    if (!m || *m <= Money())
        return std::nullopt;
    return m;
}

} // namespace

TFrmTradeQtde::TFrmTradeQtde(const QString& description, const QString& quantityText, const QString& valueText,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTradeQtde"));
    setWindowTitle(QStringLiteral("Altera Qtde e Valor Unitário"));
    setModal(true);
    lblDescription = new QLabel(description, this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    edtQtde = new QLineEdit(quantityText, this);
    edtQtde->setObjectName(QStringLiteral("edtQtde"));
    edtQtde->setAlignment(Qt::AlignRight);
    edtValor = new QLineEdit(valueText, this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->setAlignment(Qt::AlignRight);
    btnGravar = new QPushButton(QStringLiteral("&Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit would
    // then press one instead of moving the focus.
    btnGravar->setAutoDefault(false);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    auto* form = new QFormLayout(this);
    form->addRow(lblDescription);
    form->addRow(QStringLiteral("Qtde"), edtQtde);
    form->addRow(QStringLiteral("Valor Troca"), edtValor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnSair);
    form->addRow(buttons);
    InstallEnterMovesFocus(this);
    connect(btnGravar, &QPushButton::clicked, this, [this] {
        // Nothing that is no amount above zero reaches the list.
        if (quantity() && value())
            accept();
    });
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<Money> TFrmTradeQtde::quantity() const
{
    return positive(edtQtde);
}

std::optional<Money> TFrmTradeQtde::value() const
{
    return positive(edtValor);
}

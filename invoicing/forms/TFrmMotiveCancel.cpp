/*
 * Asks for one line of text that is cleaned as it is entered: changes to the edit pass through a
 * validator, which runs Filtered() and puts the result back. Because the validator never refuses,
 * the minimum length is tested only when Enter is pressed in the edit; too short a text keeps the
 * dialog open. The caller reads the reason once the dialog has closed.
 */
#include "invoicing/forms/TFrmMotiveCancel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/KeyPreview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QVBoxLayout>

QPointer<TFrmMotiveCancel> FrmMotiveCancel;

namespace {

// The signs and letters the reason never takes (besides control characters).
const QString& RefusedCharacters()
{
    static const QString refused = QStringLiteral(
        "'!@#$%¨&*()_-+={}[]?;:,.|/\"çÇ~^´`âÂàÀãÃéÉêÊèÈíÍîÎìÌæÆôòûùø£ØƒáÁóúñÑªº¿®½¼ÓßÔÒõÕµþÚÛÙýÝ");
    return refused;
}

class ReasonValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        const QString kept = TFrmMotiveCancel::Filtered(input);
        if (kept != input) {
            // The cursor moves back by the number of characters lost: "AB-" with the cursor at 3
            // becomes "AB" with it at 2. A change to upper case alone keeps the length and the
            // place.
            pos = qMax(0, pos - int(input.size() - kept.size()));
            input = kept;
        }
        return Acceptable;
    }
};

} // namespace

QString ShortReasonText()
{
    return QStringLiteral("A Justificativa deve ter no minimo 15 caracteres!");
}

QString TFrmMotiveCancel::Filtered(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || RefusedCharacters().contains(c))
            continue;
        // Whatever the upper case makes of a letter is filtered again (ã -> Ã).
        const QString upper = QString(c).toUpper();
        // The test for below 0x80 drops what the list leaves out, such as ë, whose Ë is not in it.
        // So "nota nº 5, ação" becomes "NOTA N 5 AO".
        for (const QChar u : upper)
            if (!RefusedCharacters().contains(u) && u.unicode() < 0x80)
                kept += u;
    }
    return kept;
}

TFrmMotiveCancel::TFrmMotiveCancel(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmMotiveCancel"));
    setWindowTitle(QStringLiteral("Motivo de Cancelamento"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    lblText = new QLabel(QStringLiteral("Motivo de Cancelamento"), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    edtMotiveCancel = new QLineEdit(this);
    edtMotiveCancel->setObjectName(QStringLiteral("edtMotiveCancel"));
    edtMotiveCancel->setMaxLength(kMaximumLength);
    edtMotiveCancel->setValidator(new ReasonValidator(edtMotiveCancel));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addWidget(edtMotiveCancel);
    setFixedWidth(520);

    new KeyPreview(this, [this](QKeyEvent* key) {
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (focusWidget() == edtMotiveCancel)
            RunGuarded(this, QStringLiteral("edtMotiveCancelKeyDown"), [this] { edtMotiveCancelKeyDown(); });
        else
            FocusNextControl(this);
        return true;
    });
}

void TFrmMotiveCancel::edtMotiveCancelKeyDown()
{
    // The length counts after trimming, as reason() returns it, so spaces at the ends do not help
    // to reach 15.
    if (edtMotiveCancel->text().trimmed().size() < kMinimumLength) {
        MsgInformation(ShortReasonText());
        return;
    }
    accept();
}

QString TFrmMotiveCancel::reason() const
{
    return result() == QDialog::Accepted ? edtMotiveCancel->text().trimmed() : QString();
}

#pragma once
// "Motivo de Cancelamento": the one line of text an event or a contingency needs (the
// reason of a cancellation, the justification of SVCAN emission). The text is upper
// case, at most 255 characters, and takes neither punctuation, accented letters, the
// apostrophe nor control characters, typed or pasted: the layouts want plain text.
// Enter accepts a text of at least 15 characters (else an information box says so);
// Esc cancels. The caller may set the caption and `lblText`, shows it modally and
// reads `reason()` after OK. Knows no data module. UI thread.

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;

class TFrmMotiveCancel final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinimumLength = 15;
    static constexpr int kMaximumLength = 255;

    explicit TFrmMotiveCancel(QWidget* parent = nullptr);

    QLabel* lblText;
    QLineEdit* edtMotiveCancel;

    // The typed text, trimmed; empty unless the dialog closed with OK.
    QString reason() const;

    // What the edit keeps of a text: upper case, the refused characters dropped.
    static QString Filtered(const QString& text);

public slots:
    void edtMotiveCancelKeyDown();
};

// The dialog open now; null when none is.
extern QPointer<TFrmMotiveCancel> FrmMotiveCancel;

// The text of "A Justificativa deve ter..." every caller shows for a short text.
QString ShortReasonText();

/*
 * Builds a dialog that collects two texts and can show a letter from a list its caller supplies.
 * The caller sets the data source before showing, because the show handler decides from it whether
 * the view button appears. Closing through btnPrint ends as accepted, through btnSair or Esc as
 * rejected; the texts stay in the memos, so the caller reads them from the dialog while it still
 * exists. Viewing works from the dataset's current row and leaves the dialog open.
 */
#include "invoicing/forms/TFrmLetterCorrection.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "invoicing/forms/CorrectionLetterView.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// The constructor does not fill this pointer; the code that opens the dialog has to. It turns null
// by itself when the dialog is destroyed.
QPointer<TFrmLetterCorrection> FrmLetterCorrection;

TFrmLetterCorrection::TFrmLetterCorrection(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmLetterCorrection"));
    setWindowTitle(QStringLiteral("Carta de Correção - Eletrônica"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dsLetterCorretion = new DataSource(this);
    dsLetterCorretion->setObjectName(QStringLiteral("dsLetterCorretion"));
    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setColumns({{QStringLiteral("DVL_DATE"), QStringLiteral("Data"), 90},
                         {QStringLiteral("DVS_NUMBER"), QStringLiteral("Nro Nota"), 90},
                         {QStringLiteral("DVL_STATUS"), QStringLiteral("Tipo"), 140}});
    DBGrid1->setDataSource(dsLetterCorretion);
    mField = new QPlainTextEdit(this);
    mField->setObjectName(QStringLiteral("mField"));
    mField->setTabChangesFocus(true);
    mField->installEventFilter(this);
    mCorrection = new QPlainTextEdit(this);
    mCorrection->setObjectName(QStringLiteral("mCorrection"));
    mCorrection->setTabChangesFocus(true);
    btnPrint = new QPushButton(QStringLiteral("&Executar"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnImprimir = new QPushButton(QStringLiteral("&Visualizar"), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in another
    // control could then press one and close the dialog.
    for (QPushButton* b : {btnPrint, btnSair, btnImprimir})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Campo(s) com irregularidade(s)"), this));
    layout->addWidget(mField, 1);
    layout->addWidget(new QLabel(QStringLiteral("Retificações ( Correções )"), this));
    layout->addWidget(mCorrection, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnImprimir);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    resize(620, 520);

    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmLetterCorrection::btnPrintClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmLetterCorrection::btnSairClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirClick(); });
    new KeyPreview(this, [this](QKeyEvent* key) {
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        return false;
    });
}

QString TFrmLetterCorrection::fields() const
{
    return mField->toPlainText().trimmed();
}

QString TFrmLetterCorrection::corrections() const
{
    return mCorrection->toPlainText().trimmed();
}

void TFrmLetterCorrection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from minimised; skipping
    // it keeps the focus where the user left it.
    if (!event->spontaneous())
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
}

// Expects the caller's dataset to be attached and open by now: with none, a closed one or an empty
// one the view button is hidden. This is settled once per show and does not follow later changes
// of the dataset.
void TFrmLetterCorrection::FormShow()
{
    const ClientDataSet* letters = dsLetterCorretion->dataSet();
    btnImprimir->setVisible(letters && letters->Active() && !letters->IsEmpty());
    mField->setFocus(Qt::OtherFocusReason);
}

bool TFrmLetterCorrection::eventFilter(QObject* watched, QEvent* event)
{
    // The fields' memo never keeps Enter or Tab: both go on to the corrections.
    if (watched == mField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Shift+Tab arrives as Key_Backtab, so it is not caught here and still moves backwards.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            mCorrection->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmLetterCorrection::btnPrintClick()
{
    accept();
}

void TFrmLetterCorrection::btnSairClick()
{
    reject();
}

Outcome TFrmLetterCorrection::btnImprimirClick()
{
    const ClientDataSet* letters = dsLetterCorretion->dataSet();
    // The button is hidden in these cases, but callers reach this method without it, so the check
    // is repeated.
    if (!letters || !letters->Active() || letters->IsEmpty())
        return Outcome::NothingToDo();
    // A missing or null DVL_XML goes on as empty bytes and a missing or null DVS_NUMBER as an
    // empty text, leaving it to ViewCorrectionLetter to judge them.
    const DataField* xml = letters->FieldByName(QStringLiteral("DVL_XML"));
    const DataField* number = letters->FieldByName(QStringLiteral("DVS_NUMBER"));
    const Outcome shown = ViewCorrectionLetter(this, xml && !xml->isNull() ? xml->asBytes() : QByteArray(),
                                               number && !number->isNull() ? number->asString().trimmed() : QString());
    ShowOutcome(this, shown);
    return shown;
}

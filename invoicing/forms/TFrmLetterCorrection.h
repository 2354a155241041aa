#pragma once
// "Carta de Correção - Eletrônica": the two texts of a correction letter ("Campo(s)
// com irregularidade(s)" and "Retificações ( Correções )") and the document's stored
// letters. The caller points `dsLetterCorretion` at its own dataset of letters (rows
// with DVL_DATE, DVS_NUMBER, DVL_STATUS and the letter's procEventoNFe in DVL_XML),
// shows the dialog modally and reads the two texts after "&Executar" (OK).
// "&Visualizar", shown only when the dataset holds a letter, shows the current one
// through ViewCorrectionLetter; callers run `btnImprimirClick` themselves to show a
// letter just accepted. Knows no data module. UI thread.

#include "core/base/Outcome.h"

#include <QDialog>
#include <QPointer>

class DBGrid;
class DataSource;
class QPlainTextEdit;
class QPushButton;

class TFrmLetterCorrection final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmLetterCorrection(QWidget* parent = nullptr);

    DataSource* dsLetterCorretion;
    DBGrid* DBGrid1;
    QPlainTextEdit* mField;
    QPlainTextEdit* mCorrection;
    QPushButton* btnPrint;
    QPushButton* btnSair;
    QPushButton* btnImprimir;

    QString fields() const;
    QString corrections() const;

public slots:
    void FormShow();
    void btnPrintClick();
    void btnSairClick();
    // Shows the letter of the dataset's current row; what could not be shown comes
    // back (and is shown).
    Outcome btnImprimirClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The dialog open now; null when none is.
extern QPointer<TFrmLetterCorrection> FrmLetterCorrection;

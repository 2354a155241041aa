#pragma once
// The counter's idle screen and main form ("Aviso"): between sales it tells whether
// the cash is free or the fiscal printer out, shows the terminal, operator, version
// and emission mode, takes the first product code of the next sale or a command key,
// and runs the commands that need no sale screen (drawer, cash closing, fiscal
// panel; the last sale's cancellation, reprint and web-service test once their
// routines are there) and the way out with the retransmission of this terminal's
// off-line sales. FormCreate is the program's start-up: operator (a one-time proof
// from the back office or the operator's password), terminal, labels, and then the
// working period, the sale screen and this screen alternating until the program is
// ended. Borrows the data module; UI thread.

#include <QAction>
#include <QDialog>
#include <QString>
#include <QStringList>

class PanelStatusBar;
class QLabel;
class QPlainTextEdit;
class QTimer;
class TDmBasicEcf;

class TFrmSplachCash final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSplachCash(TDmBasicEcf& ecf, QWidget* parent = nullptr);
    ~TFrmSplachCash() override;

    int OperatorId = 0;
    QString OperatorLogin;
    QString TodayText;
    QString CommandWord;

    QLabel* lblCash;
    QLabel* lblNextClient;
    QLabel* lblTerminal;
    QLabel* lblOperador;
    QLabel* lblVersion;
    QLabel* lblStatus;
    QLabel* lblEmail;
    QLabel* ImgEmail;
    QLabel* ImgOnLine;
    QLabel* ImgOffLine;
    QPlainTextEdit* edtValue;
    PanelStatusBar* StatusBar1;
    QTimer* tMsgCash;
    QTimer* tSincroniza;
    QAction* acGaveta;
    QAction* acCancelaCupom;
    QAction* acSyncronized;
    QAction* acCloseCash;
    QAction* acPainelFiscal;
    QAction* acEnviarEmail;
    QAction* acTestService;

    // The start-up and the working period; false when the program could not start
    // (the reason was shown).
    bool FormCreate(const QStringList& arguments);

    bool CheckSynchronizer();
    bool RequiresZReduction();

public slots:
    void tMsgCashTimer();
    void acGavetaExecute();
    void acCancelaCupomExecute();
    void acCloseCashExecute();
    void acPainelFiscalExecute();
    void acEnviarEmailExecute();
    void acTestServiceExecute();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool startUp(const QStringList& arguments);
    bool checkOperator(int userId);
    void workingPeriod();
    bool edtValueKeyDown(QKeyEvent* key);
    void enterPressed();
    void exitFlow();
    QChar kind() const;

    TDmBasicEcf& m_ecf;
    bool m_activated = false;
};

// The entry memo's hint: what Enter on an empty memo shows.
QString IdleEntryHint();

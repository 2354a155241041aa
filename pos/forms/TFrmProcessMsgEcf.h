#pragma once
// The wait window of the counter's device work ("Processando"): borderless,
// centred, one label and the NFC-e picture on the right. ShowProcessMessage makes
// the one window when missing, sets its text, shows and repaints it at once;
// FreeProcessMessage closes it. DeviceWaitRepaint is the SAT client's wait hook:
// the window (and only what needs painting) is kept alive while a device call runs,
// with the user's input held back, so nothing can be started twice. UI thread.

#include <QDialog>

class QLabel;

class TFrmProcessMsgEcf final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmProcessMsgEcf(QWidget* parent = nullptr);

    QLabel* lblMsg;
    QLabel* imgNfc;
};

// `showNfcImage` shows the picture on terminals other than fiscal-printer ones.
TFrmProcessMsgEcf* ShowProcessMessage(const QString& text, bool showNfcImage, bool fiscalPrinterTerminal);
TFrmProcessMsgEcf* ProcessMessageWindow();
void FreeProcessMessage();
void DeviceWaitRepaint();

#pragma once
// "Importando...": the borderless progress window of the long fiscal operations
// (an NF-e imported item by item, a stock count posted), centred on its owner and
// repainted at every step, since the work runs on the UI thread. The caller makes
// it, sets the bar's maximum and position and frees it; it takes no input. Owned
// by the caller (a stack object or a unique_ptr). UI thread only.

#include <QWidget>

class QProgressBar;

class TFrmSplashNfe final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplashNfe(QWidget* owner);

    QProgressBar* pgImport;

    // Shown over the owner, painted before the work goes on.
    void showOver();
    void setMaximum(int maximum);
    void setPosition(int position);

private:
    QWidget* m_owner;
};

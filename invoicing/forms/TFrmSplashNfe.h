#pragma once
// "Importando...": the borderless progress window an import shows while it runs,
// centred on its owner, with the bar pgImport the caller moves. Owned by its parent;
// UI thread.

#include <QWidget>

class QProgressBar;

class TFrmSplashNfe final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplashNfe(QWidget* owner);

    QProgressBar* pgImport;

    // Moves the bar and lets the window repaint.
    void setPosition(int position);
};

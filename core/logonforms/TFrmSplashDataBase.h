#pragma once
// The window shown while the schema is upgraded: borderless and white, centred on the
// main window, with the emblem and a status bar reading "Aguarde...Atualizando Data
// Base". Created and freed by the log-on around the upgrade.

#include <QWidget>

class QStatusBar;

class TFrmSplashDataBase final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplashDataBase(QWidget* centreOn = nullptr);

    QStatusBar* StatusBar1;

    // Shows the window and lets it paint before the caller blocks.
    void showAndPaint();
};

#pragma once
// "Importando...": the borderless progress window an import shows while it works,
// centred on its owner, with the bar pgImport. The caller creates it, sets the
// bar's range, moves it on with step() and frees it. step() lets the window paint
// (no input reaches the program meanwhile). UI thread only.

#include <QWidget>

class QProgressBar;

class TFrmSplashNfe final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplashNfe(QWidget* owner);

    QProgressBar* pgImport;

    void setMaximum(int maximum);
    // The bar at `position`, painted.
    void step(int position);
};

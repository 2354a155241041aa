#pragma once
// The window shown while the schema is upgraded: borderless and white, centred on the
// main window, with the emblem and a status bar reading "Aguarde...Atualizando Data
// Base" and, above it, the step that runs. Created and freed by the log-on around the
// upgrade, which runs aside while the event loop goes on (the log-on dialog takes no
// input meanwhile).

#include <QWidget>

class QLabel;
class QStatusBar;

class TFrmSplashDataBase final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplashDataBase(QWidget* centreOn = nullptr);

    QLabel* lblStep;
    QStatusBar* StatusBar1;

    // Shows the window and lets it paint.
    void showAndPaint();
    // Shows which step of the upgrade runs.
    void showStep(const QString& step);
};

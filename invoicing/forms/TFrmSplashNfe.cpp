/*
 * Shows a small tool window with a progress bar and keeps it painted by pumping events from within
 * the caller's loop.
 */
#include "invoicing/forms/TFrmSplashNfe.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFrmSplashNfe::TFrmSplashNfe(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplashNfe"));
    setWindowTitle(QStringLiteral("Importando..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Importando..."), this));
    pgImport = new QProgressBar(this);
    pgImport->setObjectName(QStringLiteral("pgImport"));
    layout->addWidget(pgImport);
    resize(320, 70);
    if (owner) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - rect().center());
    }
}

void TFrmSplashNfe::setPosition(int position)
{
    pgImport->setValue(position);
    // User input is held back, so a click cannot start another action during the import, but
    // timers and posted events may still run here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

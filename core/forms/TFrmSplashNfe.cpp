/*
 * Shows progress while the work holds the UI thread and no event loop runs. showOver() places and
 * paints the window before the work starts, and setPosition() repaints the bar at once instead of
 * waiting for a paint event.
 */
#include "core/forms/TFrmSplashNfe.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFrmSplashNfe::TFrmSplashNfe(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner)
{
    setObjectName(QStringLiteral("FrmSplashNfe"));
    setWindowTitle(QStringLiteral("Importando..."));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Importando..."), this);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    pgImport = new QProgressBar(this);
    pgImport->setObjectName(QStringLiteral("pgImport"));
    pgImport->setMinimum(0);
    pgImport->setValue(0);
    layout->addWidget(pgImport);
    resize(360, 70);
}

void TFrmSplashNfe::showOver()
{
    if (m_owner) {
        const QPoint centre = m_owner->mapToGlobal(m_owner->rect().center());
        // At 360 by 70 the corner lies 180 left of and 35 above the owner's centre.
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    repaint();
    // User input is held back, so a click cannot start another operation from inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmSplashNfe::setMaximum(int maximum)
{
    pgImport->setMaximum(maximum);
}

void TFrmSplashNfe::setPosition(int position)
{
    pgImport->setValue(position);
    pgImport->repaint();
}

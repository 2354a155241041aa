#include "core/forms/TFrmSplashNfe.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TFrmSplashNfe::TFrmSplashNfe(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::Tool)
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
    layout->addWidget(pgImport);
    resize(360, 80);
    const QWidget* anchor = owner ? owner->window() : nullptr;
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

void TFrmSplashNfe::setMaximum(int maximum)
{
    pgImport->setMaximum(std::max(0, maximum));
}

void TFrmSplashNfe::step(int position)
{
    pgImport->setValue(std::min(position, pgImport->maximum()));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

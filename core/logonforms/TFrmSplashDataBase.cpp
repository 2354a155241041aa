#include "core/logonforms/TFrmSplashDataBase.h"

#include "core/logonforms/LogonPictures.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

TFrmSplashDataBase::TFrmSplashDataBase(QWidget* centreOn)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmSplashDataBase"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(LogonEmblem(160));
    picture->setAlignment(Qt::AlignCenter);
    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    lblStep->setAlignment(Qt::AlignCenter);
    lblStep->setWordWrap(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QStringLiteral("Aguarde...Atualizando Data Base"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(lblStep);
    layout->addWidget(StatusBar1);
    resize(420, 260);
    if (centreOn)
        move(centreOn->geometry().center() - rect().center());
}

void TFrmSplashDataBase::showAndPaint()
{
    show();
    raise();
    QApplication::processEvents();
}

void TFrmSplashDataBase::showStep(const QString& step)
{
    lblStep->setText(step);
    lblStep->repaint();
}

/*
 * Takes one photograph, from the camera or from an image file, and hands it over through image().
 * The constructor starts the camera, whose frames feed the preview through showFrame. Both ways of
 * taking a picture store m_image first, then stop the camera and accept the dialog; a failure
 * shows a warning and leaves the dialog open for another try. Closing with Fechar rejects it and
 * leaves m_image null.
 */
#include "registrations/forms/TF_Imagem.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/camera/CameraSource.h"
#include "platform/ui/BitButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

TF_Imagem::TF_Imagem(QWidget* parent)
    : QDialog(parent)
    , lblView(new QLabel(this))
    , spbStartCam(new BitButton(QStringLiteral("Captura Imagem"), this))
    , btnFile(new BitButton(QStringLiteral("Abrir Imagem"), this))
    , BtFechar(new BitButton(QStringLiteral("Fechar"), this))
{
    setObjectName(QStringLiteral("F_Imagem"));
    setWindowTitle(QStringLiteral("Foto do Hospede"));
    // With CustomizeWindowHint only the listed decorations appear, so the title bar has no close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lblView->setObjectName(QStringLiteral("lblView"));
    lblView->setMinimumSize(320, 240);
    lblView->setAlignment(Qt::AlignCenter);
    spbStartCam->setObjectName(QStringLiteral("spbStartCam"));
    btnFile->setObjectName(QStringLiteral("btnFile"));
    BtFechar->setObjectName(QStringLiteral("BtFechar"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spbStartCam);
    buttons->addWidget(btnFile);
    buttons->addStretch();
    buttons->addWidget(BtFechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblView, 1);
    layout->addLayout(buttons);

    ConnectGuarded(spbStartCam, &QPushButton::clicked, this, &TF_Imagem::spbStartCamClick);
    ConnectGuarded(btnFile, &QPushButton::clicked, this, &TF_Imagem::btnFileClick);
    connect(BtFechar, &QPushButton::clicked, this, &QDialog::reject);

    m_camera = CreateCameraSource(this);
    // Without a camera only the capture button is disabled; a picture can still be taken from a
    // file.
    if (!m_camera) {
        lblView->setText(QStringLiteral("Nenhuma câmera encontrada."));
        spbStartCam->setEnabled(false);
        return;
    }
    // Connected before start(), so that no early frame is missed.
    connect(m_camera, &CameraSource::frameChanged, this, &TF_Imagem::showFrame);
    if (!m_camera->start()) {
        lblView->setText(QStringLiteral("A câmera %1 não pôde ser aberta: %2").arg(m_camera->description(), m_camera->errorString()));
        spbStartCam->setEnabled(false);
    }
}

TF_Imagem::~TF_Imagem()
{
    // Covers the exits that do not stop the camera themselves, such as Fechar.
    if (m_camera)
        m_camera->stop();
}

void TF_Imagem::showFrame(const QImage& frame)
{
    // Only the preview is scaled: a 1280x720 frame in a 320x240 label is drawn at 320x180, while
    // the stored picture keeps its full size.
    lblView->setPixmap(QPixmap::fromImage(frame.scaled(lblView->size(), Qt::KeepAspectRatio)));
}

void TF_Imagem::spbStartCamClick()
{
    // A missing or inactive camera gives a null image, so all failures meet in the one check
    // below.
    const QImage frame = m_camera && m_camera->isActive() ? m_camera->grab() : QImage();
    if (frame.isNull()) {
        const QString why = m_camera ? m_camera->errorString() : QString();
        MsgWarning(why.isEmpty() ? QStringLiteral("A câmera não enviou nenhuma imagem; a foto não foi capturada.")
                                 : QStringLiteral("A foto não foi capturada: %1").arg(why));
        return;
    }
    m_image = frame;
    m_camera->stop();
    accept();
}

void TF_Imagem::btnFileClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir Imagem"), QString(),
                                                      QStringLiteral("Imagens (*.jpg *.jpeg *.png *.bmp)"));
    // The path is empty when the user cancels, which is no error and needs no message.
    if (!path.isEmpty())
        takeFile(path);
}

bool TF_Imagem::takeFile(const QString& path)
{
    QImageReader reader(path);
    const QImage picture = reader.read();
    // The content decides, not the extension: a file that cannot be decoded leaves m_image as it
    // was.
    if (picture.isNull()) {
        MsgWarning(QStringLiteral("O arquivo [%1] não é uma imagem que possa ser lida.").arg(path));
        return false;
    }
    m_image = picture;
    if (m_camera)
        m_camera->stop();
    accept();
    return true;
}

#pragma once
// The photograph dialog ("Foto do Hospede"): the camera's live picture with
// "Captura Imagem", which keeps the current frame and closes, and "Abrir Imagem",
// which takes the picture from an image file instead. A camera that is missing,
// refuses to start or delivers no frame, and a file that is no image, are told to the
// user; image() then stays null and the caller keeps the photograph it had.
// Made on the caller's stack for one modal showing; UI thread only.

#include <QDialog>
#include <QImage>

class BitButton;
class CameraSource;
class QLabel;

class TF_Imagem final : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Imagem(QWidget* parent = nullptr);
    ~TF_Imagem() override;

    QLabel* lblView;
    BitButton* spbStartCam;
    BitButton* btnFile;
    BitButton* BtFechar;

    // The picture taken; null when none was.
    QImage image() const { return m_image; }

public slots:
    void spbStartCamClick();
    void btnFileClick();
    // Takes the picture of that file; false (after telling the user) when it is none.
    bool takeFile(const QString& path);

private:
    void showFrame(const QImage& frame);

    CameraSource* m_camera = nullptr;
    QImage m_image;
};

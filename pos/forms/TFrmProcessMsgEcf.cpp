/*
 * Keeps one shared wait window that device code shows, repaints and frees through free functions.
 * The pointer behind window() is the only state: ShowProcessMessage fills it, DeviceWaitRepaint
 * and ProcessMessageWindow read it, and FreeProcessMessage empties it.
 */
#include "pos/forms/TFrmProcessMsgEcf.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {

// The QPointer turns null by itself if the window is destroyed with its parent, so the next
// ShowProcessMessage makes a new one instead of using a dead pointer.
QPointer<TFrmProcessMsgEcf>& window()
{
    static QPointer<TFrmProcessMsgEcf> w;
    return w;
}

} // namespace

TFrmProcessMsgEcf::TFrmProcessMsgEcf(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmProcessMsgEcf"));
    setWindowTitle(QStringLiteral("Processando"));
    setFixedSize(787, 88);
    setStyleSheet(QStringLiteral("background: silver;"));
    lblMsg = new QLabel(QStringLiteral("Aguarde Imprimindo..."), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    imgNfc = new QLabel(this);
    imgNfc->setObjectName(QStringLiteral("imgNfc"));
    imgNfc->setText(QStringLiteral("NFC-e"));
    imgNfc->hide();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lblMsg, 1);
    layout->addWidget(imgNfc);
}

TFrmProcessMsgEcf* ShowProcessMessage(const QString& text, bool showNfcImage, bool fiscalPrinterTerminal)
{
    QPointer<TFrmProcessMsgEcf>& w = window();
    if (!w)
        w = new TFrmProcessMsgEcf(QApplication::activeWindow());
    w->imgNfc->setVisible(showNfcImage && !fiscalPrinterTerminal);
    w->lblMsg->setText(text);
    if (QScreen* screen = QApplication::primaryScreen())
        w->move(screen->geometry().center() - w->rect().center());
    w->show();
    // repaint draws at once, without waiting for the event loop, which a blocking device call
    // would hold up.
    w->repaint();
    return w;
}

TFrmProcessMsgEcf* ProcessMessageWindow()
{
    return window();
}

void FreeProcessMessage()
{
    if (QPointer<TFrmProcessMsgEcf>& w = window()) {
        w->close();
        w->deleteLater();
        // deleteLater destroys the window only later, so the pointer is cleared now and a
        // following ShowProcessMessage starts with a fresh window.
        w = nullptr;
    }
}

void DeviceWaitRepaint()
{
    if (TFrmProcessMsgEcf* w = window())
        w->repaint();
    // The excluded input events stay queued and are delivered by a later pass of the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

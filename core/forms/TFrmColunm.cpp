/*
 * Builds a small tool window with a list above a status bar. Both ways of dismissing it, reject()
 * and closeEvent(), end in accept(), so a modal call gives the same result either way.
 */
#include "core/forms/TFrmColunm.h"

#include "platform/ui/KeyPreview.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QVBoxLayout>

TFrmColunm::TFrmColunm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Colunas Marcadas não Visivéis"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(300, 380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cbColumn = new QListWidget(this);
    cbColumn->setObjectName(QStringLiteral("cbColumn"));
    layout->addWidget(cbColumn, 1);
    StatusBar1 = new PanelStatusBar({100}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);
    InstallEnterMovesFocus(this);
}

// QDialog turns Esc into reject(), so redirecting it here covers the key.
void TFrmColunm::reject()
{
    accept();
}

void TFrmColunm::closeEvent(QCloseEvent* event)
{
    event->accept();
    accept();
}

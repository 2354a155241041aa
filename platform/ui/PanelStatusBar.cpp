#include "platform/ui/PanelStatusBar.h"

#include <QLabel>

PanelStatusBar::PanelStatusBar(const QList<int>& widths, QWidget* parent, Qt::Alignment alignment)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        panel->setAlignment(alignment);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // At least the width given; wider when the text (and the desktop's font)
        // needs it, so no panel cuts its text.
        const bool last = i == widths.size() - 1;
        panel->setMinimumWidth(widths[i]);
        addWidget(panel, last ? 1 : 0);
        m_panels.append(panel);
    }
}

void PanelStatusBar::setPanelText(int index, const QString& text)
{
    if (index >= 0 && index < m_panels.size())
        m_panels[index]->setText(text);
}

QString PanelStatusBar::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}

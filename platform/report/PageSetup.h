#pragma once
// Paper, orientation and margins of a report, in millimetres. Plain value type.

#include <QMarginsF>
#include <QSizeF>

enum class PageOrientation { Portrait, Landscape };

struct PageSetup {
    // Paper size in portrait, millimetres (A4 unless a report says otherwise).
    QSizeF paper{210.0, 297.0};
    PageOrientation orientation = PageOrientation::Portrait;
    QMarginsF margins{6.35, 6.35, 6.35, 6.35};

    QSizeF pageSize() const
    {
        return orientation == PageOrientation::Portrait ? paper : QSizeF(paper.height(), paper.width());
    }
    double printableWidth() const { return pageSize().width() - margins.left() - margins.right(); }
};

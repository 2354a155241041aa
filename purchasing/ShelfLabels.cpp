/*
 * Turns shelf labels into print jobs in the label printer's own language. BuildShelfLabelJobs
 * checks that the layout has a design for the printer and that each bar code can be encoded, then
 * lets Builder draw the labels, singly or in rows of two or three through `groups`. Builder draws
 * through Sheet, which takes millimetres from the top edge, except in threePpla, which gives a
 * LabelDocument native positions itself. Each finished document becomes one job with a pause;
 * nothing is sent to a printer here.
 */
#include "purchasing/ShelfLabels.h"

#include "core/helpers/TextLayout.h"

namespace {

// Pauses in milliseconds stored with each job: the longer for a row of two or three labels, the
// shorter for a single label.
constexpr int kRowPauseMs = 2000;
constexpr int kSinglePauseMs = 1000;

// Used by the check before printing as well as by the drawing, so both judge a code as the same
// type. Codes of 13 characters or more are EAN-13, and an 8-digit code goes out as Code 93.
LabelBarcode barcodeKind(const QString& code)
{
    return code.size() > 12 ? LabelBarcode::Ean13 : LabelBarcode::Code93;
}

QString left(const QString& text, int width)
{
    return AlignPrintText(AlignLeft, width, text);
}

QString right(const QString& text, int width)
{
    return AlignPrintText(AlignRight, width, text);
}

// A label row laid out in millimetres from the top of the label: PPLA counts its
// rows from the bottom, so its positions are turned over the label's height.
class Sheet
{
public:
    // `settings` is moved into m_doc, so the language is read back from m_doc. That relies on
    // m_doc being declared before m_ppla, as members are initialised in the order of declaration.
    Sheet(LabelSettings settings, double heightMm)
        : m_doc(millimetres(std::move(settings))), m_ppla(m_doc.language() == LabelLanguage::Ppla), m_height(heightMm)
    {
    }
    void text(double top, double leftMm, int font, int hMag, int vMag, const QString& text)
    {
        m_doc.text(vertical(top), leftMm, font, hMag, vMag, text);
    }
    // On PPLA the position passed on is the bars' lower edge, hence top + height. On a 40 mm
    // label, bars 12 mm high at 16 from the top are placed at 40 - 28 = 12 from the bottom.
    void barcode(double top, double leftMm, double height, bool digits, const QString& code)
    {
        // bar widths in dots: narrow 2, wide 4 (a ratio every language takes)
        m_doc.barcode(barcodeKind(code), m_ppla ? vertical(top + height) : top, leftMm, 4, 2, height, digits, code);
    }
    LabelDocument& document() { return m_doc; }

private:
    // Overrides whatever unit the caller's settings carry, because the positions given to Sheet
    // are in millimetres. It works on a copy.
    static LabelSettings millimetres(LabelSettings s)
    {
        s.unit = LabelUnit::Millimetres;
        return s;
    }
    // Anything that would fall below the label's bottom edge is held at 0 instead of going
    // negative.
    double vertical(double top) const { return m_ppla ? std::max(0.0, m_height - top) : top; }

    LabelDocument m_doc;
    bool m_ppla;
    double m_height;
};

// Holds references only, so it must not outlive the settings and options given to
// BuildShelfLabelJobs. Its methods each return the bytes of one complete document.
struct Builder {
    const LabelSettings& settings;
    const ShelfLabelOptions& options;

    // Blanks are trimmed before the cut, so leading spaces don't use up the characters allowed.
    QString description(const ShelfLabel& l, int cut) const
    {
        return (options.reduced ? l.reducedDescription : l.description).trimmed().left(cut);
    }
    bool small() const { return options.font == 1; }

    // "003" and "003 - Adesiva" on PPLA, at the fixed placement.
    QByteArray threePpla(const ShelfLabel* group[3], bool adhesive) const
    {
        // The positions below are native units counted from the bottom of the label: the name at
        // 410 is the top line and the second description at 45 the lowest.
        LabelSettings s = settings;
        s.unit = LabelUnit::Native;
        LabelDocument d(s);
        d.open();
        static constexpr int nameRow[3] = {410, 410, 400};
        static constexpr int nameCol[3] = {20, 350, 690};
        static constexpr int descCol[3] = {20, 260, 560};
        static constexpr int priceCol[3] = {5, 200, 500};
        static constexpr int desc2Col[3] = {20, 300, 610};
        // Description right in 20 with the smaller font, 25 with the larger; the
        // price right in 18 or 25 the same way.
        const int descWidth = small() ? 20 : 25;
        const int priceWidth = small() ? 18 : 25;
        for (int k = 0; k < 3; ++k) {
            const ShelfLabel& l = *group[k];
            // On the adhesive stock the third label's description is cut to 14 characters instead
            // of 17.
            const QString desc = right(description(l, adhesive && k == 2 ? 14 : 17), descWidth);
            const QString code = l.barcode.trimmed();
            d.text(nameRow[k], nameCol[k], 2, 1, 2, left(l.tradeName.left(20), 30));
            d.text(310, descCol[k], options.font, 1, 2, desc);
            d.barcode(barcodeKind(code), 210, nameCol[k], 1, 2, 70, true, code);
            // Without a price its place is taken by a second copy of the bar code.
            if (options.withPrice)
                d.text(90, priceCol[k], 2, 1, 3, QStringLiteral("R$  ") + right(l.price, priceWidth));
            else
                d.barcode(barcodeKind(code), 80, nameCol[k], 1, 2, 70, true, code);
            d.text(45, desc2Col[k], options.font, 1, 2, desc);
        }
        d.close(1);
        return d.take();
    }

    QByteArray threePplb(const ShelfLabel* group[3]) const
    {
        Sheet sh(settings, 45);
        for (int k = 0; k < 3; ++k) {
            const ShelfLabel& l = *group[k];
            // Labels start 34 mm apart, at 2, 36 and 70 mm.
            const double x = 2 + k * 34;
            const QString code = l.barcode.trimmed();
            sh.text(2, x, 2, 1, 1, left(description(l, 12), 25));
            // Without a price an empty text is still sent, and the other lines keep their places.
            sh.text(8, x, 3, 1, 1, options.withPrice ? right(l.price, 20) : QString());
            sh.text(15, x, 1, 1, 1, right(code, 18));
            sh.barcode(20, x, 12, true, code);
        }
        sh.document().close(1);
        return sh.document().take();
    }

    // Two labels side by side, starting at 2 and 54 mm. ZPL has its own arrangement: the
    // description on one line, two bar codes, and an empty space when no price is wanted. The
    // other languages break the description into lines and put a third bar code where the price
    // would be.
    QByteArray two(const ShelfLabel* group[2]) const
    {
        Sheet sh(settings, 40);
        const bool zpl = settings.language == LabelLanguage::Zpl;
        for (int k = 0; k < 2; ++k) {
            const ShelfLabel& l = *group[k];
            const double x = 2 + k * 52;
            const QString code = l.barcode.trimmed();
            const QString desc = description(l, 30);
            if (zpl) {
                sh.text(2, x, 2, 1, 1, l.tradeName.left(15));
                sh.text(6, x, 1, 1, 1, desc.mid(0, 10) + desc.mid(10, 10) + desc.mid(20, 10));
                sh.text(10, x, 1, 1, 1, code);
                sh.barcode(14, x, 7, false, code);
                sh.barcode(23, x, 7, false, code);
                if (options.withPrice)
                    sh.text(32, x, 3, 1, 1, l.price);
            } else {
                sh.text(2, x, 1, 1, 1, left(l.tradeName.left(5), 5));
                // Up to 30 characters go out as three lines of ten, at 5, 8 and 11 mm. For a short
                // description `mid` past the end gives an empty text, so the later lines stay
                // blank.
                for (int line = 0; line < 3; ++line)
                    sh.text(5 + line * 3, x, 1, 1, 1, desc.mid(line * 10, 10));
                sh.text(14, x, 1, 1, 1, AlignPrintText(AlignCentre, 10, QString::number(l.productId)));
                sh.barcode(18, x, 5, false, code);
                sh.barcode(24, x, 5, false, code);
                if (options.withPrice)
                    sh.text(31, x, 3, 1, 1, right(l.price, 18));
                else
                    sh.barcode(31, x, 5, false, code);
            }
        }
        sh.document().close(1);
        return sh.document().take();
    }

    QByteArray adhesive(const ShelfLabel& l) const
    {
        Sheet sh(settings, 40);
        const QString code = l.barcode.trimmed();
        const int cut = small() ? 40 : 20;
        // The two designs differ in more than position: PPLA prints the digits with the bar code
        // and gives the description its own line, while the other prints bars alone and joins code
        // and description in one text below.
        if (settings.language == LabelLanguage::Ppla) {
            sh.text(3, 3, 2, 1, 2, left(l.tradeName.left(20), 30));
            sh.text(10, 3, options.font, 1, 1, left(description(l, cut), small() ? 40 : 25));
            sh.barcode(16, 3, 12, true, code);
            if (options.withPrice)
                sh.text(32, 3, 3, 1, 2, QStringLiteral("R$") + right(l.price, 18));
        } else {
            sh.text(3, 3, 2, 1, 1, l.tradeName);
            sh.barcode(9, 3, 10, false, code);
            sh.text(21, 3, 1, 1, 1, code + QStringLiteral(" - ") + description(l, cut));
            if (options.withPrice)
                sh.text(28, 3, 3, 1, 1, QStringLiteral("R$ ") + l.price);
        }
        sh.document().close(1);
        return sh.document().take();
    }

    QByteArray gondola(const ShelfLabel& l) const
    {
        Sheet sh(settings, 40);
        const QString code = l.barcode.trimmed();
        const int width = small() ? 40 : 25;
        sh.text(3, 3, options.font, 1, 1, left(description(l, width), width));
        if (options.withPrice) {
            // A promotion needs a valid date and a price text that is neither empty nor "0,00".
            // The prices arrive as formatted text, so zero is recognised by its spelling.
            const bool promotion = l.promotionDate.isValid() && !l.promotionPrice.isEmpty()
                                   && l.promotionPrice.trimmed() != QLatin1String("0,00");
            // PPLB writes "R$" as a separate small text at 3 mm and moves the large price to 14;
            // the other languages start the price at 3 without the sign.
            const double priceLeft = settings.language == LabelLanguage::Pplb ? 14 : 3;
            if (settings.language == LabelLanguage::Pplb)
                sh.text(14, 3, 3, 1, 1, QStringLiteral("R$"));
            sh.text(12, priceLeft, 4, 2, 2, promotion ? l.promotionPrice : l.price);
            // The usual price is shown beside the promotion price as "De: ".
            if (promotion)
                sh.text(12, 60, 1, 1, 1, left(QStringLiteral("De: ") + l.price, 15));
        }
        sh.barcode(26, 3, 10, true, code);
        // The label's own copy count is used only in this layout, and a count of zero or less
        // still prints one. The other layouts close with a single copy.
        sh.document().close(std::max(l.copies, 1));
        return sh.document().take();
    }
};

// Calls `make` once for each row of N labels. The pointers lead into `labels`, so `make` must
// finish with them before it returns. With N = 3 and four labels, the second row holds the fourth
// label three times.
template <int N, class Make>
void groups(const std::vector<ShelfLabel>& labels, std::vector<LabelPrintJob>& out, int pauseMs, Make make)
{
    for (size_t i = 0; i < labels.size(); i += N) {
        const ShelfLabel* group[N];
        for (size_t k = 0; k < size_t(N); ++k)
            group[k] = &labels[std::min(i + k, labels.size() - 1)]; // a short last row repeats its last label
        out.push_back({make(group), pauseMs});
    }
}

} // namespace

QString ShelfLayoutName(ShelfLayout layout)
{
    switch (layout) {
    case ShelfLayout::Gondola:
        return QStringLiteral("001 - Gondola");
    case ShelfLayout::Three:
        return QStringLiteral("003");
    case ShelfLayout::Two:
        return QStringLiteral("002");
    case ShelfLayout::Adhesive:
        return QStringLiteral("001 - Adesiva");
    case ShelfLayout::ThreeAdhesive:
        return QStringLiteral("003 - Adesiva");
    }
    return QString();
}

// Decides which Builder methods can be reached. A layout allowed here for another language needs a
// drawing branch too, since BuildShelfLabelJobs treats whatever is not PPLA in layout Three as
// PPLB.
bool ShelfLayoutHasDesign(ShelfLayout layout, LabelLanguage language)
{
    if (language == LabelLanguage::None)
        return false;
    switch (layout) {
    case ShelfLayout::Two:
        return true;
    case ShelfLayout::ThreeAdhesive:
        return language == LabelLanguage::Ppla;
    case ShelfLayout::Gondola:
    case ShelfLayout::Three:
    case ShelfLayout::Adhesive:
        return language == LabelLanguage::Ppla || language == LabelLanguage::Pplb;
    }
    return false;
}

OutcomeWith<std::vector<LabelPrintJob>> BuildShelfLabelJobs(const LabelSettings& settings, const ShelfLabelOptions& options,
                                                            const std::vector<ShelfLabel>& labels)
{
    if (!ShelfLayoutHasDesign(options.layout, settings.language))
        return Outcome::Refusal(QStringLiteral("TTA_COLPRINT"), QStringLiteral("A etiqueta %1 não tem desenho para a impressora %2; escolha outra etiqueta ou outro modelo")
                                                                 .arg(ShelfLayoutName(options.layout), LabelLanguageName(settings.language)));
    if (labels.empty())
        return Outcome::Refusal(QString(), QStringLiteral("Nenhuma etiqueta para imprimir"));
    // A bad bar code is found before anything prints, naming its product.
    for (const ShelfLabel& l : labels) {
        try {
            // The probe document is thrown away; only the exception for a code that can't be
            // encoded matters. It uses the same kind and trimmed code as the real drawing, so a
            // refusal here comes before any job exists.
            LabelDocument probe(settings);
            probe.barcode(barcodeKind(l.barcode.trimmed()), 0, 0, 2, 2, 10, false, l.barcode.trimmed());
        } catch (const LabelPrinterError& e) {
            return Outcome::Refusal(QString(), QStringLiteral("Produto %1 - %2: %3").arg(l.productId).arg(l.description.trimmed(), e.message()));
        }
    }
    const Builder b{settings, options};
    std::vector<LabelPrintJob> jobs;
    try {
        switch (options.layout) {
        case ShelfLayout::Three:
            if (settings.language == LabelLanguage::Ppla)
                groups<3>(labels, jobs, kRowPauseMs, [&](const ShelfLabel** g) { return b.threePpla(g, false); });
            else
                groups<3>(labels, jobs, kRowPauseMs, [&](const ShelfLabel** g) { return b.threePplb(g); });
            break;
        case ShelfLayout::ThreeAdhesive:
            // No language test is needed, because ShelfLayoutHasDesign lets this layout through
            // for PPLA alone.
            groups<3>(labels, jobs, kRowPauseMs, [&](const ShelfLabel** g) { return b.threePpla(g, true); });
            break;
        case ShelfLayout::Two:
            groups<2>(labels, jobs, kRowPauseMs, [&](const ShelfLabel** g) { return b.two(g); });
            break;
        case ShelfLayout::Adhesive:
            for (const ShelfLabel& l : labels)
                jobs.push_back({b.adhesive(l), kSinglePauseMs});
            break;
        case ShelfLayout::Gondola:
            for (const ShelfLabel& l : labels)
                jobs.push_back({b.gondola(l), kSinglePauseMs});
            break;
        }
    } catch (const LabelPrinterError& e) {
        // An error while drawing drops the jobs already built, so the caller gets either the whole
        // run or none of it.
        return Outcome::Refusal(QString(), e.message());
    }
    return {Outcome::Success(), std::move(jobs)};
}

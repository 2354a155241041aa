/*
 * Supplies the two fixed lists of printer model names, each built on its first call and returned
 * by reference from then on. The position of a name is the stored value, so inserting, removing or
 * reordering entries would change the meaning of rows already saved.
 */
#include "platform/devices/TerminalDeviceLists.h"

const QStringList& FiscalPrinterModelList()
{
    static const QStringList list{
        QStringLiteral("Procurar"),    QStringLiteral("ecfNaoFiscal"), QStringLiteral("ecfBematech"),
        QStringLiteral("ecfSweda"),    QStringLiteral("ecfDaruma"),    QStringLiteral("ecfSchalter"),
        QStringLiteral("ecfMecaf"),    QStringLiteral("ecfYanco"),     QStringLiteral("ecfDataRegis"),
        QStringLiteral("ecfUrano"),    QStringLiteral("ecfICash"),     QStringLiteral("ecfQuattro"),
        QStringLiteral("ecfFiscNET"),  QStringLiteral("ecfEpson"),     QStringLiteral("ecfNCR"),
        QStringLiteral("ecfSwedaSTX"), QStringLiteral("ecfEscECF"),    QStringLiteral("ecfECFVirtual"),
    };
    return list;
}

const QStringList& ReceiptPrinterModelList()
{
    // A stored -1 is not a position in this list, so callers have to test for it before they
    // index.
    static const QStringList list{
        QStringLiteral("ppTexto"),       QStringLiteral("ppEscPosEpson"), QStringLiteral("ppEscBematech"),
        QStringLiteral("ppEscDaruma"),   QStringLiteral("ppEscVox"),      QStringLiteral("ppEscDiebold"),
        QStringLiteral("ppEscEpsonP2"),  QStringLiteral("ppCustomPos"),   QStringLiteral("ppEscPosStar"),
        QStringLiteral("ppEscZJiang"),   QStringLiteral("ppEscGPrinter"), QStringLiteral("ppEscDatecs"),
        QStringLiteral("ppEscSunmi"),    QStringLiteral("ppExterno"),
    };
    return list;
}

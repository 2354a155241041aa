/*
 * Routes the device events of the SAT client and the fiscal printer into handlers that write the
 * day log or act on the sale screen. The constructor hooks the handlers up, and setTerminal then
 * supplies the values they answer from; until it runs, the code and signature are empty and the
 * TEF model is 0. Screens are reached through a borrowed operator that may be null, in which case
 * the printer events do nothing and a retry is refused.
 */
#include "pos/FiscalDevices.h"

#include "core/base/DayLog.h"
#include "core/conexao/SecretProtection.h"

// The callbacks capture this object's address, so it must stay in place while its devices can
// raise events.
FiscalDevices::FiscalDevices(DeviceOperator* screens) : m_screens(screens)
{
    AcbrSat.setLog([this](const QString& line) { AcbrSatGravarLog(line); });
    AcbrEcf.onMsgPoucoPapel = [this] { AcbrEcfMsgPoucoPapel(); };
    AcbrEcf.onAntesSubtotalizaCupom = [this] { AcbrEcfAntesSubtotalizaCupom(); };
    AcbrEcf.onDepoisFechaCupom = [this] { AcbrEcfDepoisFechaCupom(); };
    AcbrEcf.onMsgRetentar = [this](const QString& message) { return AcbrEcfMsgRetentar(message); };
    AcbrEcf.onDepoisReducaoZ = [this] { AcbrEcfDepoisReducaoZ(); };
}

void FiscalDevices::setTerminal(const QVariantMap& row)
{
    m_activationCode = UnprotectSecret(row.value(QStringLiteral("PST_SATATIVATION")).toString());
    m_signature = row.value(QStringLiteral("PST_SATSIGNATURE")).toString();
    m_modelTef = row.value(QStringLiteral("PST_MODELTEF")).toInt();
    // The client's settings are written with the members, so both give the same code and signature
    // after a terminal change.
    AcbrSat.settings().activationCode = m_activationCode;
    AcbrSat.settings().signature = m_signature;
}

QString FiscalDevices::AcbrSatGetcodigoDeAtivacao() const
{
    return m_activationCode;
}

QString FiscalDevices::AcbrSatGetsignAC() const
{
    return m_signature;
}

bool FiscalDevices::AcbrSatGravarLog(const QString& line)
{
    // The client masks the activation code and the signature before this.
    WriteLog(QStringLiteral("SAT: ") + line);
    return false;
}

void FiscalDevices::AcbrEcfMsgPoucoPapel()
{
    if (!m_screens || !m_screens->saleScreenExists())
        return;
    try {
        // A block in force is lifted so that the operator can answer the warning, then put back.
        const bool blocked = m_screens->inputBlocked();
        if (blocked)
            m_screens->blockInput(false);
        m_screens->warning(QStringLiteral("ATENÇÃO. Detectada proximadade do fim da Bobina"));
        if (blocked)
            m_screens->blockInput(true);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro pouco papgel[ ") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
}

void FiscalDevices::AcbrEcfAntesSubtotalizaCupom()
{
    // The keyboard block applies only to terminals with a TEF model above 0; the closing event
    // tests the same condition to release it.
    if (m_modelTef > 0 && m_screens)
        m_screens->blockInput(true);
}

void FiscalDevices::AcbrEcfDepoisFechaCupom()
{
    if (m_modelTef > 0 && m_screens)
        m_screens->blockInput(false);
}

bool FiscalDevices::AcbrEcfMsgRetentar(const QString& message)
{
    if (!m_screens)
        return false;
    // The question needs the keyboard, so the block goes first; it returns only when the operator
    // chooses to retry.
    m_screens->blockInput(false);
    if (!m_screens->question(QStringLiteral("Retentar"), message))
        return false;
    m_screens->blockInput(true);
    return true;
}

void FiscalDevices::AcbrEcfDepoisReducaoZ()
{
}

/*
 * Drives a fiscal printer over a serial line, one command and one answer at a time. activate()
 * opens the port and proves that the printer answers; after that the public methods turn their
 * arguments into text fields and pass them to send(), which does the framing, waiting, retrying
 * and error checks. State kept between calls is the open port, the sequence number, the rate list
 * used by rateCode(), the low-paper flag and the footer text waiting for FechaCupom(). Failures
 * reach the caller as FiscalPrinterError.
 */
#include "platform/devices/fiscal/FiscalPrinter.h"

#include "platform/devices/fiscal/FiscalPrinterError.h"
#include "platform/devices/fiscal/FiscalPrinterProtocol.h"

#include "platform/devices/serial/SerialPort.h"
#include "platform/devices/serial/SerialPortError.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

QString plain(Money m, int decimals = 2)
{
    return m.toPlain(decimals);
}

} // namespace

FiscalPrinter::FiscalPrinter() = default;

FiscalPrinter::~FiscalPrinter() = default;

// Closes an earlier connection first, so a failed activation leaves the printer inactive and does
// not keep the old port. The settings are checked before the port is touched.
void FiscalPrinter::activate()
{
    deactivate();
    const int model = m_settings.model;
    // The accepted models are one range of the enumeration with ecfFiscNET taken out of the
    // middle.
    if (model < ecfNaoFiscal || model > ecfEpson || model == ecfFiscNET)
        throw FiscalPrinterError(QStringLiteral("Modelo de ECF não definido (%1)").arg(model));
    if (m_settings.line.port.trimmed().isEmpty())
        throw FiscalPrinterError(QStringLiteral("Porta da impressora fiscal não informada"));
    if (m_settings.timeoutSeconds <= 0)
        throw FiscalPrinterError(QStringLiteral("Tempo de espera da impressora fiscal inválido: %1").arg(m_settings.timeoutSeconds));
    SerialSettings line = m_settings.line;
    line.timeoutMs = m_settings.timeoutSeconds * 1000;
    try {
        m_port = std::make_unique<SerialPort>(line);
    } catch (const SerialPortError& e) {
        throw FiscalPrinterError(e.message());
    }
    // Cleared before the first command, so even the identification answer can raise the low-paper
    // warning.
    m_paperWarned = false;
    try {
        // The identification round: a printer that answers, with its rates.
        m_rates = send(QStringLiteral("Aliquotas"));
    } catch (...) {
        m_port.reset();
        throw;
    }
}

void FiscalPrinter::deactivate()
{
    m_port.reset();
}

// Sends one command and returns the data fields of its answer, without the leading flags field, so
// value(0) in the callers is the first piece of data. It blocks until an answer comes, the timeout
// ends or the operator gives up. A port that is not open, a failed write, silence and an answer
// other than OK all throw.
QStringList FiscalPrinter::send(const QString& command, const QStringList& args)
{
    if (!m_port)
        throw FiscalPrinterError(QStringLiteral("Impressora fiscal não está ativa"));
    // Runs from 0 to 99 and then starts again: after 99 comes 0. It moves once per command, not
    // per attempt.
    m_sequence = (m_sequence + 1) % 100;
    FiscalFrame request{m_sequence, command, args};
    const QByteArray bytes = EncodeFiscalFrame(request);
    const int timeoutMs = m_settings.timeoutSeconds * 1000;
    for (;;) {
        // Throws away leftovers of an earlier exchange before the new request goes out.
        m_port->discardInput();
        if (!m_port->write(bytes, timeoutMs))
            throw FiscalPrinterError(QStringLiteral("Não foi possível enviar o comando à impressora fiscal em %1")
                                         .arg(m_port->displayName()));
        // A new reader for each attempt, so half a frame from the last one cannot mix with the new
        // answer.
        FiscalFrameReader reader;
        QElapsedTimer clock;
        clock.start();
        std::optional<FiscalFrame> answer;
        while (!answer && clock.elapsed() < timeoutMs) {
            // Each read gets only the time that is left, so an answer arriving in pieces does not
            // stretch the total wait.
            const QByteArray in = m_port->read(int(timeoutMs - clock.elapsed()));
            if (in.isEmpty())
                continue;
            reader.append(in);
            // One read can complete several frames. Those with another sequence number, such as a
            // late answer to an earlier command, are skipped.
            while (std::optional<FiscalFrame> f = reader.next()) {
                if (f->sequence == request.sequence) {
                    answer = f;
                    break;
                }
            }
        }
        if (!answer) {
            const QString message = QStringLiteral("Impressora fiscal não responde (%1)").arg(m_port->displayName());
            // A retry needs the setting, an installed handler and its consent; the number of
            // retries has no limit of its own.
            if (m_settings.retry && onMsgRetentar && onMsgRetentar(message))
                continue; // the same sequence: the printer does not run it twice
            throw FiscalPrinterError(message);
        }
        // The pause follows each answered command, refused ones included, before the next can be
        // sent.
        if (m_settings.intervalMs > 0)
            QThread::msleep(m_settings.intervalMs);
        const QString flags = answer->fields.value(0);
        if (flags.contains(QLatin1Char('P')) && !m_paperWarned) {
            // Set before the handler runs, so a handler that itself sends commands does not set
            // off the warning again. The flag is examined before the OK test, so low paper is
            // reported for a refused command too.
            m_paperWarned = true;
            if (onMsgPoucoPapel)
                onMsgPoucoPapel();
        }
        // In a refusal the field after the flags is the printer's own message; the fixed text
        // stands in only when that field is absent.
        if (answer->head != QLatin1String("OK"))
            throw FiscalPrinterError(answer->fields.value(1, QStringLiteral("Erro na impressora fiscal")));
        return answer->fields.mid(1);
    }
}

FiscalPrinterState FiscalPrinter::Estado()
{
    // toInt() gives 0 for a missing or non-numeric field, and that 0 goes through the same range
    // test as a real state.
    const int s = send(QStringLiteral("Estado")).value(0).toInt();
    if (s < int(FiscalPrinterState::estNaoInicializada) || s > int(FiscalPrinterState::estNaoFiscal))
        return FiscalPrinterState::estDesconhecido;
    return FiscalPrinterState(s);
}

QDateTime FiscalPrinter::DataHora()
{
    // Expects 14 digits from year to second; anything else gives an invalid QDateTime, not an
    // exception.
    return QDateTime::fromString(send(QStringLiteral("DataHora")).value(0), QStringLiteral("yyyyMMddHHmmss"));
}

// Each of these readers is a full exchange with the printer, nothing is cached, and an answer
// without data gives an empty string.
QString FiscalPrinter::NumSerie() { return send(QStringLiteral("NumSerie")).value(0); }
QString FiscalPrinter::NumSerieMFD() { return send(QStringLiteral("NumSerieMFD")).value(0); }
QString FiscalPrinter::NumECF() { return send(QStringLiteral("NumECF")).value(0); }
QString FiscalPrinter::NumLoja() { return send(QStringLiteral("NumLoja")).value(0); }
QString FiscalPrinter::MFAdicional() { return send(QStringLiteral("MFAdicional")).value(0); }
QString FiscalPrinter::NumCOO() { return send(QStringLiteral("NumCOO")).value(0); }
QString FiscalPrinter::NumCCF() { return send(QStringLiteral("NumCCF")).value(0); }
QString FiscalPrinter::NumGNF() { return send(QStringLiteral("NumGNF")).value(0); }
QString FiscalPrinter::NumCRZ() { return send(QStringLiteral("NumCRZ")).value(0); }
QString FiscalPrinter::NumCRO() { return send(QStringLiteral("NumCRO")).value(0); }

Money FiscalPrinter::Subtotal()
{
    // An amount that does not parse becomes a default Money and raises no error.
    return Money::parse(send(QStringLiteral("Subtotal")).value(0)).value_or(Money());
}

Money FiscalPrinter::TotalPago()
{
    return Money::parse(send(QStringLiteral("TotalPago")).value(0)).value_or(Money());
}

QStringList FiscalPrinter::Aliquotas()
{
    // Also refreshes the copy that rateCode() searches, so rates changed in the printer after
    // activate() are seen only after this call.
    return m_rates = send(QStringLiteral("Aliquotas"));
}

QStringList FiscalPrinter::FormasPagamento()
{
    return send(QStringLiteral("FormasPagamento"));
}

// Turns the rate of an item into the printer's code. Text starting with T keeps three characters
// and text starting with I, N or F keeps one, so " t01 " gives "T01" and "ISENTO" gives "I". Other
// text is read as a percentage and looked up in m_rates: with an entry "T01=18.00", the rate
// "18.00" gives "T01". An empty or unknown rate throws.
QString FiscalPrinter::rateCode(const QString& rate)
{
    const QString r = rate.trimmed().toUpper();
    if (r.isEmpty())
        throw FiscalPrinterError(QStringLiteral("Alíquota não informada"));
    if (r.startsWith(QLatin1Char('T')) || r.startsWith(QLatin1Char('I')) || r.startsWith(QLatin1Char('N')) ||
        r.startsWith(QLatin1Char('F')))
        return r.left(r.startsWith(QLatin1Char('T')) ? 3 : 1);
    const std::optional<Money> percent = Money::parse(r);
    if (percent) {
        for (const QString& entry : m_rates) {
            // percent holds a value here, so an entry whose own part after "=" does not parse can
            // never match. The first match wins.
            if (Money::parse(entry.section(QLatin1Char('='), 1)) == percent)
                return entry.section(QLatin1Char('='), 0, 0);
        }
    }
    throw FiscalPrinterError(QStringLiteral("Alíquota não cadastrada na impressora fiscal: %1").arg(rate));
}

void FiscalPrinter::AbreCupom(const QString& cpfCnpj, const QString& name)
{
    // Lets each receipt warn about low paper once more, beginning with the answer to this very
    // command.
    m_paperWarned = false;
    send(QStringLiteral("AbreCupom"), {cpfCnpj, name});
}

void FiscalPrinter::VendeItem(const QString& code, const QString& description, const QString& rate, Money quantity,
                              Money unitPrice, Money discount, const QString& unit, const QString& discountType,
                              const QString& discountKind, int department)
{
    // The field order differs from the parameter order: the unit goes before the discount.
    // Quantity and unit price carry three decimals, the discount two. rateCode() runs before
    // send(), so an unknown rate throws with nothing sent.
    send(QStringLiteral("VendeItem"), {code, description, rateCode(rate), plain(quantity, 3), plain(unitPrice, 3), unit,
                                       plain(discount), discountType, discountKind, QString::number(department)});
}

void FiscalPrinter::CancelaItemVendido(int item)
{
    send(QStringLiteral("CancelaItemVendido"), {QString::number(item)});
}

void FiscalPrinter::SubtotalizaCupom(Money adjustment, const QString& message)
{
    // Runs before the command goes out; if the handler throws, the subtotal is not sent.
    if (onAntesSubtotalizaCupom)
        onAntesSubtotalizaCupom();
    send(QStringLiteral("SubtotalizaCupom"), {plain(adjustment), message});
}

void FiscalPrinter::EfetuaPagamento(const QString& paymentIndex, Money value, const QString& observation, bool linked)
{
    send(QStringLiteral("EfetuaPagamento"), {paymentIndex, plain(value), observation, linked ? QStringLiteral("S") : QStringLiteral("N")});
}

// Sends nothing. The line waits in m_footerTaxes for the next FechaCupom(), and a second call
// replaces it. The amount is written with a decimal comma, 12.34 as "12,34".
void FiscalPrinter::InfoRodapeCupom(Money approximateTaxes, const QString& source)
{
    m_footerTaxes = QStringLiteral("Val Aprox Tributos R$ ") + approximateTaxes.toPlain(2).replace(QLatin1Char('.'), QLatin1Char(',')) +
                    QStringLiteral(" Fonte: ") + source;
}

void FiscalPrinter::FechaCupom(const QString& observation, int pictureIndex)
{
    QString text = observation;
    // The tax line goes above the observation, with a line break only when there is an observation
    // to separate.
    if (!m_footerTaxes.isEmpty())
        text = observation.isEmpty() ? m_footerTaxes : m_footerTaxes + QLatin1Char('\n') + observation;
    send(QStringLiteral("FechaCupom"), {text, QString::number(pictureIndex)});
    // Cleared only after send() has succeeded, so closing again after an error still prints the
    // tax line.
    m_footerTaxes.clear();
    m_paperWarned = false;
    if (onDepoisFechaCupom)
        onDepoisFechaCupom();
}

void FiscalPrinter::CancelaCupom()
{
    send(QStringLiteral("CancelaCupom"));
    m_paperWarned = false;
}

void FiscalPrinter::AbreCupomVinculado(const QString& coo, const QString& paymentIndex, Money value)
{
    send(QStringLiteral("AbreCupomVinculado"), {coo, paymentIndex, plain(value)});
}

void FiscalPrinter::LinhaCupomVinculado(const QString& lines)
{
    send(QStringLiteral("LinhaCupomVinculado"), {lines});
}

void FiscalPrinter::AbreRelatorioGerencial(int index)
{
    send(QStringLiteral("AbreRelatorioGerencial"), {QString::number(index)});
}

// Several lines may travel in one call, joined by line feeds, as RelatorioGerencial() does.
void FiscalPrinter::LinhaRelatorioGerencial(const QString& lines, int index)
{
    send(QStringLiteral("LinhaRelatorioGerencial"), {lines, QString::number(index)});
}

void FiscalPrinter::FechaRelatorio()
{
    send(QStringLiteral("FechaRelatorio"));
    m_paperWarned = false;
}

// Each copy is a complete report with its own opening and closing. A copies value of 0 or less
// still prints one.
void FiscalPrinter::RelatorioGerencial(const QStringList& lines, int copies, int index)
{
    for (int c = 0; c < std::max(copies, 1); ++c) {
        AbreRelatorioGerencial(index);
        LinhaRelatorioGerencial(lines.join(QLatin1Char('\n')), index);
        FechaRelatorio();
    }
}

void FiscalPrinter::AbreNaoFiscal(const QString& cpfCnpj)
{
    send(QStringLiteral("AbreNaoFiscal"), {cpfCnpj});
}

void FiscalPrinter::RegistraItemNaoFiscal(const QString& description, Money value)
{
    send(QStringLiteral("RegistraItemNaoFiscal"), {description, plain(value)});
}

void FiscalPrinter::SubtotalizaNaoFiscal(Money adjustment, const QString& message)
{
    send(QStringLiteral("SubtotalizaNaoFiscal"), {plain(adjustment), message});
}

void FiscalPrinter::EfetuaPagamentoNaoFiscal(const QString& paymentIndex, Money value, const QString& observation)
{
    send(QStringLiteral("EfetuaPagamentoNaoFiscal"), {paymentIndex, plain(value), observation});
}

void FiscalPrinter::FechaNaoFiscal(const QString& observation)
{
    send(QStringLiteral("FechaNaoFiscal"), {observation});
}

void FiscalPrinter::CancelaNaoFiscal()
{
    send(QStringLiteral("CancelaNaoFiscal"));
}

void FiscalPrinter::Sangria(Money value, const QString& description)
{
    send(QStringLiteral("Sangria"), {plain(value), description});
}

void FiscalPrinter::Suprimento(Money value, const QString& description)
{
    send(QStringLiteral("Suprimento"), {plain(value), description});
}

void FiscalPrinter::PulaLinhas(int lines)
{
    send(QStringLiteral("PulaLinhas"), {QString::number(lines)});
}

void FiscalPrinter::CortaPapel(bool partial)
{
    // The flag travels as text, "S" for a partial cut and "N" for a full one.
    send(QStringLiteral("CortaPapel"), {partial ? QStringLiteral("S") : QStringLiteral("N")});
}

void FiscalPrinter::AbreGaveta()
{
    send(QStringLiteral("AbreGaveta"));
}

void FiscalPrinter::LeituraX()
{
    send(QStringLiteral("LeituraX"));
}

void FiscalPrinter::ReducaoZ()
{
    send(QStringLiteral("ReducaoZ"));
    // Runs only once the printer has answered OK; a refused or unanswered reduction throws before
    // this point.
    if (onDepoisReducaoZ)
        onDepoisReducaoZ();
}

// Goes through send() like the other commands, so it needs an active port and itself throws when
// the printer refuses it.
void FiscalPrinter::CorrigeEstadoErro()
{
    send(QStringLiteral("CorrigeEstadoErro"));
}

#include "platform/devices/tef/TefClient.h"

#include "platform/devices/tef/FileWait.h"
#include "platform/devices/tef/TefError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPrintAttempts = 3;

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TefError(QStringLiteral("Não foi possível ler %1: %2").arg(path, f.errorString()));
    return QString::fromLatin1(f.readAll());
}

} // namespace

TefClient::TefClient(TefSettings settings, TefEvents& events) : m_settings(std::move(settings)), m_events(events) {}

QString TefClient::path(const QString& folder, const QString& file) const
{
    return folder + QLatin1Char('/') + file;
}

void TefClient::log(const QString& line) const
{
    if (!m_log || !m_log->isOpen())
        return;
    m_log->write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + line + QLatin1Char('\n')).toUtf8());
    m_log->flush();
}

void TefClient::clearExchangeFiles()
{
    QFile::remove(path(m_settings.responseFolder, m_settings.statusFile));
    QFile::remove(path(m_settings.responseFolder, m_settings.responseFile));
    QFile::remove(path(m_settings.requestFolder, m_settings.requestFile));
    m_mayHaveStaleFiles = false;
}

void TefClient::initialize()
{
    for (const QString& folder : {m_settings.requestFolder, m_settings.responseFolder, m_settings.pendingFolder}) {
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw TefError(QStringLiteral("Não foi possível criar a pasta do TEF %1").arg(folder));
    }
    if (!m_settings.logFile.isEmpty()) {
        m_log = std::make_unique<QFile>(m_settings.logFile);
        if (!m_log->open(QIODevice::Append))
            m_log.reset();
    }
    m_pending.clear();
    m_mayHaveStaleFiles = true;
    const QDir pending(m_settings.pendingFolder);
    for (const QString& name : pending.entryList({QStringLiteral("*.json"), QStringLiteral("*.cnf")}, QDir::Files, QDir::Name)) {
        QFile f(pending.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        try {
            TefAnswer a(TefFields::parse(o.value(QStringLiteral("answer")).toString()));
            a.saleDocument = o.value(QStringLiteral("document")).toString();
            a.paymentIndex = o.value(QStringLiteral("paymentIndex")).toString();
            a.gateway = m_settings.name;
            m_pending << a;
        } catch (const TefError& e) {
            log(QStringLiteral("Resposta pendente ilegível %1: %2").arg(name, e.message()));
        }
    }
    m_nextId = QDateTime::currentMSecsSinceEpoch() % 10000000;
    m_initialized = true;
}

void TefClient::deinitialize()
{
    m_initialized = false;
}

TefFields TefClient::request(const QString& header)
{
    TefFields f;
    f.set(QStringLiteral("000-000"), header);
    f.set(QStringLiteral("001-000"), QString::number(m_nextId++));
    return f;
}

std::optional<TefAnswer> TefClient::exchange(const TefFields& req, bool withAnswer)
{
    if (!m_initialized)
        throw TefError(QStringLiteral("TEF %1 não inicializado").arg(m_settings.name));
    const QString id = req.value(QStringLiteral("001-000"));
    const QString statusPath = path(m_settings.responseFolder, m_settings.statusFile);
    const QString responsePath = path(m_settings.responseFolder, m_settings.responseFile);
    const QString tempPath = path(m_settings.requestFolder, m_settings.tempFile);
    const QString requestPath = path(m_settings.requestFolder, m_settings.requestFile);
    // What an earlier run or a failed exchange left behind answers no one now.
    if (m_mayHaveStaleFiles)
        clearExchangeFiles();
    // Until this exchange has read its own files, a failure may leave some behind.
    m_mayHaveStaleFiles = true;

    const QByteArray text = req.toText();
    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate) || temp.write(text) != text.size() || !temp.flush())
        throw TefError(QStringLiteral("Não foi possível gravar a requisição TEF em %1: %2")
                           .arg(m_settings.requestFolder, temp.errorString()));
    temp.close();
    if (!QFile::rename(tempPath, requestPath) && !(QFile::remove(requestPath) && QFile::rename(tempPath, requestPath)))
        throw TefError(QStringLiteral("Não foi possível gravar a requisição TEF em %1").arg(m_settings.requestFolder));
    log(QStringLiteral("> ") + QString::fromLatin1(text).simplified());

    m_events.MudaEstadoReq(QStringLiteral("AguardandoStatus"));
    bool interrupted = false;
    const auto tick = [&](const QString& file) {
        return [&, file](int msLeft) {
            m_events.AguardaResp(file, (msLeft + 999) / 1000, interrupted);
            return !interrupted;
        };
    };
    if (WaitForFile(statusPath, m_settings.statusWaitSeconds * 1000, tick(m_settings.statusFile)) != FileWaitResult::Appeared) {
        QFile::remove(requestPath);
        log(QStringLiteral("sem status da requisição %1").arg(id));
        return std::nullopt;
    }
    const TefFields status = TefFields::parse(readText(statusPath));
    QFile::remove(statusPath);
    if (status.value(QStringLiteral("001-000")) != id)
        throw TefError(QStringLiteral("Status TEF de outra requisição (identificação %1, esperada %2)")
                           .arg(status.value(QStringLiteral("001-000")), id));
    if (!withAnswer) {
        m_mayHaveStaleFiles = false;
        return TefAnswer(status);
    }

    m_events.MudaEstadoReq(QStringLiteral("AguardandoResposta"));
    const FileWaitResult got = WaitForFile(responsePath, m_settings.responseWaitSeconds * 1000, tick(m_settings.responseFile));
    if (got == FileWaitResult::Interrupted)
        throw TefError(QStringLiteral("Transação TEF interrompida"));
    if (got != FileWaitResult::Appeared)
        throw TefError(QStringLiteral("O Gerenciador Padrão não respondeu em %1 segundos").arg(m_settings.responseWaitSeconds));
    const QString answerText = readText(responsePath);
    QFile::remove(responsePath);
    log(QStringLiteral("< ") + answerText.simplified());
    TefAnswer answer(TefFields::parse(answerText));
    if (answer.id() != id)
        throw TefError(QStringLiteral("Resposta TEF de outra requisição (identificação %1, esperada %2)").arg(answer.id(), id));
    m_mayHaveStaleFiles = false;
    answer.gateway = m_settings.name;
    m_events.MudaEstadoReq(QStringLiteral("RespostaRecebida"));
    return answer;
}

bool TefClient::isActive()
{
    try {
        return exchange(request(QStringLiteral("ATV")), false).has_value();
    } catch (const TefError& e) {
        log(e.message());
        return false;
    }
}

void TefClient::BloquearMouseTeclado(bool block)
{
    bool handled = false;
    m_events.BloqueiaMouseTeclado(block, handled);
}

bool TefClient::transaction(const QString& header, Money value, const QString& paymentIndex, const QString& document)
{
    TefFields req = request(header);
    if (!document.isEmpty())
        req.set(QStringLiteral("002-000"), document);
    if (header != QLatin1String("ADM")) {
        req.set(QStringLiteral("003-000"), TefFields::amountText(value));
        req.set(QStringLiteral("004-000"), QStringLiteral("0"));
    }
    const TefIdentification& who = m_settings.identification;
    req.set(QStringLiteral("716-000"), who.companyName);
    req.set(QStringLiteral("735-000"), who.applicationName);
    req.set(QStringLiteral("736-000"), who.applicationVersion);
    req.set(QStringLiteral("738-000"), who.softwareHouse);

    BloquearMouseTeclado(true);
    std::optional<TefAnswer> answer;
    try {
        answer = exchange(req, true);
    } catch (...) {
        BloquearMouseTeclado(false);
        throw;
    }
    BloquearMouseTeclado(false);
    bool handled = false;
    m_events.RestauraFocoAplicacao(handled);
    if (!answer)
        throw TefError(QStringLiteral("Gerenciador Padrão não está ativo!"));
    if (!answer->approved()) {
        if (!answer->operatorMessage().isEmpty())
            m_events.ExibeMsg(TefMessageOp::opmOK, answer->operatorMessage());
        return false;
    }
    answer->saleDocument = document;
    answer->paymentIndex = paymentIndex;
    store(*answer);
    m_pending << *answer;
    return true;
}

bool TefClient::CRT(Money value, const QString& paymentIndex, const QString& document)
{
    return transaction(QStringLiteral("CRT"), value, paymentIndex, document);
}

bool TefClient::CHQ(Money value, const QString& paymentIndex, const QString& document)
{
    return transaction(QStringLiteral("CHQ"), value, paymentIndex, document);
}

bool TefClient::ADM()
{
    const qsizetype before = m_pending.size();
    if (!transaction(QStringLiteral("ADM"), Money(), QString(), QString()))
        return false;
    // The administrative transaction belongs to no sale: printed and settled at once.
    const TefAnswer answer = m_pending.takeAt(before);
    if (printVouchers(answer)) {
        finish(answer, QStringLiteral("CNF"));
        m_events.DepoisConfirmarTransacoes({answer});
        return true;
    }
    m_events.AntesCancelarTransacao(answer);
    finish(answer, QStringLiteral("NCN"));
    return false;
}

bool TefClient::CNC(const QString& network, const QString& nsu, const QString& date, Money value)
{
    TefFields req = request(QStringLiteral("CNC"));
    req.set(QStringLiteral("003-000"), TefFields::amountText(value));
    req.set(QStringLiteral("010-000"), network);
    req.set(QStringLiteral("012-000"), nsu);
    req.set(QStringLiteral("022-000"), date);
    const std::optional<TefAnswer> answer = exchange(req, true);
    if (!answer)
        throw TefError(QStringLiteral("Gerenciador Padrão não está ativo!"));
    if (!answer->approved()) {
        if (!answer->operatorMessage().isEmpty())
            m_events.ExibeMsg(TefMessageOp::opmOK, answer->operatorMessage());
        return false;
    }
    store(*answer);
    if (printVouchers(*answer)) {
        finish(*answer, QStringLiteral("CNF"));
        return true;
    }
    finish(*answer, QStringLiteral("NCN"));
    return false;
}

// Sends CNF or NCN for an answer and forgets it. A confirmation that got no status
// stays on disk marked for confirmation, so it is confirmed at the next start.
void TefClient::finish(const TefAnswer& answer, const QString& header)
{
    TefFields req = request(header);
    req.set(QStringLiteral("010-000"), answer.network());
    req.set(QStringLiteral("012-000"), answer.nsu());
    req.set(QStringLiteral("027-000"), answer.finalization());
    if (header == QLatin1String("CNF"))
        QFile::rename(pendingPath(answer), pendingPath(answer, true));
    if (!exchange(req, false))
        throw TefError(QStringLiteral("Gerenciador Padrão não está ativo: %1 da transação %2 não enviado")
                           .arg(header, answer.nsu()));
    unstore(answer);
}

bool TefClient::printVouchers(const TefAnswer& answer)
{
    const QList<QStringList> copies = answer.voucherCopies();
    if (copies.isEmpty())
        return true;
    for (int attempt = 1; attempt <= kPrintAttempts; ++attempt) {
        const QString state = m_events.InfoECF(TefEcfQuestion::ineEstadoECF);
        const bool linked = state == QLatin1String("L") && answer.header() != QLatin1String("ADM") &&
                            answer.header() != QLatin1String("CNC") && !answer.paymentIndex.isEmpty();
        bool ok = linked ? m_events.ComandaECFAbreVinculado(answer.saleDocument, answer.paymentIndex, answer.total()) == 1
                         : (state == QLatin1String("R") || m_events.ComandaECF(TefEcfOp::opeAbreGerencial) == 1);
        for (int i = 0; ok && i < copies.size(); ++i) {
            ok = m_events.ComandaECFImprimeVia(linked ? TefReportKind::trVinculado : TefReportKind::trGerencial, i + 1,
                                               copies.at(i)) == 1;
            if (ok && i + 1 < copies.size()) {
                ok = m_events.ComandaECF(TefEcfOp::opePulaLinhas) == 1;
                m_events.ExibeMsg(TefMessageOp::opmDestaqueVia, QStringLiteral("Destaque a %1ª Via").arg(i + 1));
            }
        }
        if (ok)
            ok = m_events.ComandaECF(linked ? TefEcfOp::opeFechaVinculado : TefEcfOp::opeFechaGerencial) == 1;
        if (ok)
            return true;
        if (attempt == kPrintAttempts ||
            m_events.ExibeMsg(TefMessageOp::opmYesNo, QStringLiteral("Impressora não responde.\nTentar imprimir novamente?")) !=
                TefResultYes)
            break;
    }
    return false;
}

void TefClient::ImprimirTransacoesPendentes()
{
    for (qsizetype i = 0; i < m_pending.size();) {
        const TefAnswer answer = m_pending.at(i);
        if (printVouchers(answer)) {
            ++i;
            continue;
        }
        // A transaction whose voucher could not be printed is not kept.
        m_events.AntesCancelarTransacao(answer);
        finish(answer, QStringLiteral("NCN"));
        m_pending.removeAt(i);
        m_events.ExibeMsg(TefMessageOp::opmOK, QStringLiteral("Transação TEF cancelada: Rede %1, NSU %2, Valor %3")
                                                   .arg(answer.network(), answer.nsu(), answer.total().toPlain(2)));
    }
}

QList<TefAnswer> TefClient::ConfirmarTransacoesPendentes(const std::function<bool(const TefAnswer&)>& saleRecorded)
{
    QList<TefAnswer> confirmed;
    const QList<TefAnswer> pending = m_pending;
    m_pending.clear();
    for (const TefAnswer& answer : pending) {
        if (saleRecorded && saleRecorded(answer)) {
            finish(answer, QStringLiteral("CNF"));
            confirmed << answer;
        } else {
            log(QStringLiteral("venda %1 não gravada: transação %2 não confirmada").arg(answer.saleDocument, answer.nsu()));
            m_events.AntesCancelarTransacao(answer);
            finish(answer, QStringLiteral("NCN"));
        }
    }
    m_events.DepoisConfirmarTransacoes(confirmed);
    return confirmed;
}

void TefClient::CancelarTransacoesPendentes()
{
    const QList<TefAnswer> pending = m_pending;
    m_pending.clear();
    for (const TefAnswer& answer : pending) {
        if (QFile::exists(pendingPath(answer, true))) {
            // Its sale was recorded and the confirmation was under way.
            finish(answer, QStringLiteral("CNF"));
            continue;
        }
        m_events.AntesCancelarTransacao(answer);
        finish(answer, QStringLiteral("NCN"));
        m_events.ExibeMsg(TefMessageOp::opmOK, QStringLiteral("Transação TEF cancelada: Rede %1, NSU %2, Valor %3")
                                                   .arg(answer.network(), answer.nsu(), answer.total().toPlain(2)));
    }
}

QString TefClient::pendingPath(const TefAnswer& answer, bool confirming) const
{
    return path(m_settings.pendingFolder, m_settings.name + QLatin1Char('-') + answer.id() +
                                              (confirming ? QStringLiteral(".cnf") : QStringLiteral(".json")));
}

void TefClient::store(const TefAnswer& answer)
{
    QJsonObject o;
    o.insert(QStringLiteral("answer"), QString::fromLatin1(answer.fields().toText()));
    o.insert(QStringLiteral("document"), answer.saleDocument);
    o.insert(QStringLiteral("paymentIndex"), answer.paymentIndex);
    QFile f(pendingPath(answer));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(o).toJson()) < 0)
        throw TefError(QStringLiteral("Não foi possível guardar a resposta TEF em %1: %2").arg(m_settings.pendingFolder, f.errorString()));
}

void TefClient::unstore(const TefAnswer& answer)
{
    if (!QFile::remove(pendingPath(answer, true)))
        QFile::remove(pendingPath(answer));
}

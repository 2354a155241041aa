/*
 * Runs each library call as a job on a worker thread while the calling thread waits for it with a
 * deadline. initialize() creates the worker; a command then encodes its arguments, wraps the
 * library function in a closure and passes it to call(), which waits out any earlier job, draws a
 * session, posts the new job and parses its answer. The two threads meet only in the Worker's
 * current job, under its mutex; the settings, the recent sessions and the last answer are touched
 * by the caller's thread alone.
 */
#include "platform/devices/sat/SatClient.h"

#include "platform/devices/sat/SatError.h"
#include "platform/devices/sat/SatLibrary.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kRecentSessions = 100;
constexpr int kWaitSliceMs = 20;

// Held by shared_ptr from the worker loop as well as from the waiting call, so a call that gives
// up can return while the loop still has a place to put the late answer.
struct Job {
    std::function<QByteArray()> run;
    QByteArray answer;
    bool done = false;
};

} // namespace

// One thread that makes the library's calls, one at a time, so a unit that hangs
// holds that thread and not the caller's. A job that outlived its caller's wait
// finishes into its own Job object; the next call waits for it first.
struct SatClient::Worker {
    // The thread starts in the body, once every member it uses has been constructed. If
    // constructing the library throws, no thread exists yet to be joined.
    explicit Worker(const QString& path) : library(path)
    {
        thread = std::thread([this] { loop(); });
    }
    // The join has no time limit: a job already running is waited for, while one posted but not
    // yet picked up is dropped. The library is destroyed only after that, so it cannot be unloaded
    // under a running call.
    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        cv.notify_all();
        thread.join();
    }

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [this] { return stop || (current && !current->done && !running); });
            if (stop)
                return;
            // A reference of its own keeps the job alive through the unlocked run. The mutex is
            // released there so that waitIdle() can go on timing out and calling the hook.
            std::shared_ptr<Job> job = current;
            running = true;
            lock.unlock();
            QByteArray answer = job->run();
            lock.lock();
            job->answer = std::move(answer);
            job->done = true;
            running = false;
            cv.notify_all();
        }
    }

    // Waits up to `ms` for the current job, calling `hook` between slices; true when
    // no job is left running.
    bool waitIdle(int ms, const std::function<void()>& hook)
    {
        // A steady clock keeps the deadline right when the system time is changed. Completion is
        // tested before the deadline, so a job that finishes at the last moment still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock lock(mutex);
        for (;;) {
            if (!current || current->done)
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                return false;
            cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(kWaitSliceMs)));
            // The hook runs without the lock, otherwise a slow repaint would keep the worker from
            // storing its answer. The job may finish meanwhile, so the loop tests it again after
            // locking.
            if (hook && !(current->done)) {
                lock.unlock();
                hook();
                lock.lock();
            }
        }
    }

    void post(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard lock(mutex);
            current = std::move(job);
        }
        cv.notify_all();
    }

    SatLibrary library;
    std::mutex mutex;
    std::condition_variable cv;
    std::shared_ptr<Job> current;
    bool running = false;
    bool stop = false;
    std::thread thread;
};

SatClient::SatClient() = default;

SatClient::~SatClient() = default;

void SatClient::initialize()
{
    // The library path is read only here: a changed path takes effect after deinitialize() and a
    // new initialize().
    if (m_worker)
        return;
    if (m_settings.model == SatModelFileExchange)
        throw SatError(QStringLiteral("Modelo de SAT 3 (MF-e por troca de arquivos com o Integrador) não é "
                                      "suportado: configure o modelo 1 ou 2 com a biblioteca do equipamento"));
    if (m_settings.model != SatModelCdecl && m_settings.model != SatModelStdcall)
        throw SatError(QStringLiteral("Modelo de SAT inválido: %1").arg(m_settings.model));
    m_worker = std::make_unique<Worker>(m_settings.libraryPath);
    log(QStringLiteral("SAT inicializado: %1").arg(m_settings.libraryPath));
}

void SatClient::deinitialize()
{
    if (!m_worker)
        return;
    m_worker.reset();
    log(QStringLiteral("SAT desinicializado"));
}

bool SatClient::isInitialized() const
{
    return m_worker != nullptr;
}

QString SatClient::masked(const QString& text) const
{
    QString out = text;
    // Replacing an empty string would insert asterisks between all characters, hence the test. The
    // signature goes first: were the activation code part of it, blanking the code first would
    // keep the whole signature from matching.
    for (const QString& secret : {m_settings.signature, m_settings.activationCode}) {
        if (!secret.isEmpty())
            out.replace(secret, QStringLiteral("******"));
    }
    return out;
}

void SatClient::log(const QString& line) const
{
    if (m_log)
        m_log(masked(line));
}

int SatClient::drawSession()
{
    int session = 0;
    // Draws from 1 to 999999, as the upper bound is exclusive. With at most 100 numbers barred, a
    // repeated draw is rare.
    do
        session = int(QRandomGenerator::global()->bounded(1, 1000000));
    while (m_recentSessions.contains(session));
    m_recentSessions.append(session);
    while (m_recentSessions.size() > kRecentSessions)
        m_recentSessions.removeFirst();
    return session;
}

QByteArray SatClient::encode(const QString& text) const
{
    return m_settings.utf8 ? text.toUtf8() : text.toLatin1();
}

QByteArray SatClient::encodeXml(const QByteArray& xml) const
{
    // The XML arrives in UTF-8, so it is decoded before being turned into Latin-1.
    return m_settings.utf8 ? xml : QString::fromUtf8(xml).toLatin1();
}

SatAnswer SatClient::call(const char* name, const std::function<QByteArray(int session)>& command)
{
    if (!m_worker)
        throw SatError(QStringLiteral("SAT não inicializado"));
    if (m_inCall)
        throw SatError(QStringLiteral("Já há um comando em andamento no SAT"));
    m_inCall = true;
    // Clears the flag on every way out, exceptions from the hook included. It is set up after the
    // refusal above, so a refused nested call leaves the outer call's flag alone.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inCall};

    const int wait = std::max(m_settings.waitMs, 1);
    // An earlier job may use up a whole wait before this command gets its own, so with 30000 ms a
    // call can last about 60 seconds. On failure here nothing is sent and no session is drawn, so
    // lastSession() still names the stuck command.
    if (!m_worker->waitIdle(wait, m_waitHook)) {
        m_lastAnswer = SatAnswer::unknown(QStringLiteral("O SAT ainda não respondeu ao comando anterior"));
        log(QStringLiteral("%1: %2").arg(QLatin1String(name), m_lastAnswer.reason));
        return m_lastAnswer;
    }
    const int session = drawSession();
    m_lastSession = session;
    log(QStringLiteral("%1 sessão %2").arg(QLatin1String(name)).arg(session));
    auto job = std::make_shared<Job>();
    // The closure is copied into the job with its captured arguments, since the library may go on
    // reading them after this function has returned.
    job->run = [command, session] { return command(session); };
    m_worker->post(job);
    if (!m_worker->waitIdle(wait, m_waitHook)) {
        // Shows a decimal only when needed: 30000 ms gives "30", 1500 ms gives "1.5". This answer
        // has no raw text, which consultSession() relies on.
        m_lastAnswer = SatAnswer::unknown(
            QStringLiteral("O SAT não respondeu em %1 segundos").arg(QString::number(wait / 1000.0, 'f', wait % 1000 ? 1 : 0)));
    } else {
        // The answer can be read without the lock: waitIdle() saw the job done under the mutex,
        // and the worker does not touch it afterwards.
        const QString text = m_settings.utf8 ? QString::fromUtf8(job->answer) : QString::fromLatin1(job->answer);
        m_lastAnswer = SatAnswer::parse(text, session);
    }
    if (m_lastAnswer.known()) {
        // Only the logged copy is shortened; the size shown is that of the base64 text, not of the
        // decoded document.
        QString shown = m_lastAnswer.raw;
        if (!m_lastAnswer.cfeBase64.isEmpty())
            shown.replace(QString::fromLatin1(m_lastAnswer.cfeBase64),
                          QStringLiteral("<CF-e %1 bytes>").arg(m_lastAnswer.cfeBase64.size()));
        log(QStringLiteral("%1 resposta: %2").arg(QLatin1String(name), shown));
    } else {
        log(QStringLiteral("%1 sem resposta legível: %2").arg(QLatin1String(name), m_lastAnswer.reason));
    }
    return m_lastAnswer;
}

SatAnswer SatClient::activate(int subCommand, const QString& cnpj, int stateCode)
{
    const QByteArray code = encode(m_settings.activationCode);
    const QByteArray doc = encode(cnpj);
    // Without a worker the pointer is null but never called, because call() throws before it posts
    // the closure. The other commands follow the same pattern.
    SatAtivarFn fn = m_worker ? m_worker->library.AtivarSAT : nullptr;
    return call("AtivarSAT", [=](int session) {
        const char* a = fn(session, subCommand, code.constData(), doc.constData(), stateCode);
        // Copies the text on the worker thread; a null pointer becomes an empty answer, which
        // parse() reports as unknown.
        return QByteArray(a ? a : "");
    });
}

SatAnswer SatClient::operationalStatus()
{
    const QByteArray code = encode(m_settings.activationCode);
    SatConsultarStatusOperacionalFn fn = m_worker ? m_worker->library.ConsultarStatusOperacional : nullptr;
    return call("ConsultarStatusOperacional", [=](int session) {
        const char* a = fn(session, code.constData());
        return QByteArray(a ? a : "");
    });
}

SatAnswer SatClient::consult()
{
    SatConsultarFn fn = m_worker ? m_worker->library.ConsultarSAT : nullptr;
    return call("ConsultarSAT", [=](int session) {
        const char* a = fn(session);
        return QByteArray(a ? a : "");
    });
}

SatAnswer SatClient::sendSale(const QByteArray& saleXml)
{
    const QByteArray code = encode(m_settings.activationCode);
    const QByteArray data = encodeXml(saleXml);
    SatEnviarDadosVendaFn fn = m_worker ? m_worker->library.EnviarDadosVenda : nullptr;
    SatAnswer a = call("EnviarDadosVenda", [=](int session) {
        const char* r = fn(session, code.constData(), data.constData());
        return QByteArray(r ? r : "");
    });
    if (m_settings.saveRequests)
        save(QStringLiteral("ENV"), QString::number(m_lastSession), saleXml);
    // Skips the "CFe" prefix, so the file is named "AD" plus the digits of the key.
    if (a.is("06000") && m_settings.saveCfe)
        save(QStringLiteral("AD"), a.key.mid(3), a.cfeXml());
    return a;
}

SatAnswer SatClient::cancelLastSale(const QString& key, const QByteArray& cancellationXml)
{
    const QByteArray code = encode(m_settings.activationCode);
    const QByteArray k = encode(key);
    const QByteArray data = encodeXml(cancellationXml);
    SatCancelarUltimaVendaFn fn = m_worker ? m_worker->library.CancelarUltimaVenda : nullptr;
    SatAnswer a = call("CancelarUltimaVenda", [=](int session) {
        const char* r = fn(session, code.constData(), k.constData(), data.constData());
        return QByteArray(r ? r : "");
    });
    if (m_settings.saveRequests)
        save(QStringLiteral("ENV"), QString::number(m_lastSession), cancellationXml);
    if (a.is("07000") && m_settings.saveCancellations)
        save(QStringLiteral("ADC"), a.key.mid(3), a.cfeXml());
    return a;
}

SatAnswer SatClient::consultSession(int session)
{
    const QByteArray code = encode(m_settings.activationCode);
    SatConsultarNumeroSessaoFn fn = m_worker ? m_worker->library.ConsultarNumeroSessao : nullptr;
    // This consultation draws a session too and replaces lastSession(), so the caller must keep
    // the number it is asking about.
    SatAnswer a = call("ConsultarNumeroSessao", [=](int own) {
        const char* r = fn(own, code.constData(), session);
        return QByteArray(r ? r : "");
    });
    // A found session answers with the session it was asked about, not the
    // consultation's own: read it again against that one.
    if (a.kind == SatAnswer::Unknown && !a.raw.isEmpty()) {
        // If the consultation ran as 123456 and asked about 654321, a text starting with "654321|"
        // failed the first parse and passes this one. lastAnswer() is updated along with the
        // result.
        const SatAnswer original = SatAnswer::parse(a.raw, session);
        if (original.known())
            m_lastAnswer = a = original;
    }
    return a;
}

void SatClient::save(const QString& prefix, const QString& name, const QByteArray& xml) const
{
    if (m_settings.saveFolder.isEmpty() || xml.isEmpty())
        return;
    // With both separations on, the path becomes folder/CNPJ/yyyyMM, for example ending in 202403
    // for March 2024.
    QString dir = m_settings.saveFolder;
    if (m_settings.separateByCnpj)
        dir += QLatin1Char('/') + m_settings.emitterCnpj;
    if (m_settings.separateByMonth)
        dir += QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    if (!QDir().mkpath(dir)) {
        log(QStringLiteral("Não foi possível criar a pasta %1").arg(dir));
        return;
    }
    QFile f(dir + QLatin1Char('/') + prefix + name + QStringLiteral(".xml"));
    // A failed or short write is only logged, so the answer already obtained from the unit still
    // reaches the caller.
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        log(QStringLiteral("Não foi possível gravar %1").arg(f.fileName()));
}

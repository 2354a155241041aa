/*
 * Loads a SAT unit's shared library and binds its functions by name. The constructor refuses a
 * blank or missing path, opens the file and looks up each function in turn, so it ends either with
 * every pointer set or with a SatError. The handle stays open as long as the object, because the
 * pointers lead into the loaded code.
 */
#include "platform/devices/sat/SatLibrary.h"

#include "platform/devices/sat/SatError.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

template <class Fn>
Fn resolve(void* handle, const char* name, const QString& path)
{
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throw SatError(QStringLiteral("A biblioteca do SAT %1 não tem a função %2").arg(path, QLatin1String(name)));
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

SatLibrary::SatLibrary(const QString& path) : m_path(path)
{
    if (path.trimmed().isEmpty())
        throw SatError(QStringLiteral("Biblioteca do SAT não informada"));
    if (!QFileInfo::exists(path))
        throw SatError(QStringLiteral("Biblioteca do SAT não encontrada: %1").arg(path));
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's names out of later symbol lookups.
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        throw SatError(QStringLiteral("Não foi possível carregar a biblioteca do SAT %1: %2")
                           .arg(path, QString::fromLocal8Bit(reason ? reason : "")));
    }
    try {
        AtivarSAT = resolve<SatAtivarFn>(m_handle, "AtivarSAT", path);
        EnviarDadosVenda = resolve<SatEnviarDadosVendaFn>(m_handle, "EnviarDadosVenda", path);
        CancelarUltimaVenda = resolve<SatCancelarUltimaVendaFn>(m_handle, "CancelarUltimaVenda", path);
        ConsultarSAT = resolve<SatConsultarFn>(m_handle, "ConsultarSAT", path);
        ConsultarStatusOperacional =
            resolve<SatConsultarStatusOperacionalFn>(m_handle, "ConsultarStatusOperacional", path);
        ConsultarNumeroSessao = resolve<SatConsultarNumeroSessaoFn>(m_handle, "ConsultarNumeroSessao", path);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        dlclose(m_handle);
        m_handle = nullptr;
        throw;
    }
}

SatLibrary::~SatLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

#include "platform/AutenticadorPam.h"

#include "core/Ejecutor.h"
#include "platform/Modulos.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcessEnvironment>

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <cstring>

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcAutenticacion, "brezal.autenticacion")

// libpam (with the audit library it brings) is loaded on the first password
// check, not at every start.
struct FuncionesPam
{
    decltype(&::pam_start_confdir) empezar = nullptr;
    decltype(&::pam_authenticate) autenticar = nullptr;
    decltype(&::pam_acct_mgmt) cuenta = nullptr;
    decltype(&::pam_strerror) explicar = nullptr;
    decltype(&::pam_end) terminar = nullptr;
};

std::optional<FuncionesPam> cargarPam(QString *error)
{
    FuncionesPam f;
    auto tomar = [error](auto &destino, const char *nombre) {
        destino = reinterpret_cast<std::remove_reference_t<decltype(destino)>>(
            Modulos::delSistema(QStringLiteral("pam"), 0, nombre, error));
        return destino != nullptr;
    };
    if (tomar(f.empezar, "pam_start_confdir") && tomar(f.autenticar, "pam_authenticate")
        && tomar(f.cuenta, "pam_acct_mgmt") && tomar(f.explicar, "pam_strerror") && tomar(f.terminar, "pam_end"))
        return f;
    return std::nullopt;
}

// Overwrites a copy of the password before its memory is given back; the
// compiler may not drop it as a dead store.
void borrar(char *datos, std::size_t largo)
{
    if (datos && largo)
        ::explicit_bzero(datos, largo);
}

void soltarRespuestas(pam_response *respuestas, int cuantas)
{
    for (int i = 0; i < cuantas; ++i) {
        if (respuestas[i].resp) {
            borrar(respuestas[i].resp, std::strlen(respuestas[i].resp));
            std::free(respuestas[i].resp);
        }
    }
    std::free(respuestas);
}

// Answers every hidden prompt with the password and lets notices pass. A
// prompt whose answer would be shown, or any other kind, cannot be answered
// by a password dialog: the conversation fails and with it the check. PAM
// frees (and wipes) what it is given, so each answer is its own malloc'd copy.
int conversar(int cuantos, const pam_message **mensajes, pam_response **respuestas, void *datos)
{
    if (cuantos <= 0 || cuantos > PAM_MAX_NUM_MSG || !respuestas)
        return PAM_CONV_ERR;
    const char *clave = static_cast<const char *>(datos);
    auto *lista = static_cast<pam_response *>(std::calloc(std::size_t(cuantos), sizeof(pam_response)));
    if (!lista)
        return PAM_BUF_ERR;
    for (int i = 0; i < cuantos; ++i) {
        switch (mensajes[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            lista[i].resp = ::strdup(clave);
            if (!lista[i].resp) {
                soltarRespuestas(lista, cuantos);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_TEXT_INFO:
        case PAM_ERROR_MSG:
            break;
        default:
            soltarRespuestas(lista, cuantos);
            return PAM_CONV_ERR;
        }
    }
    *respuestas = lista;
    return PAM_SUCCESS;
}

// Refusals of the password or of the account, told apart from a check that
// could not be made; both keep the application closed.
bool esRechazo(int estado)
{
    switch (estado) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
    case PAM_AUTHTOK_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_CRED_INSUFFICIENT:
        return true;
    default:
        return false;
    }
}

} // namespace

AutenticadorPam::AutenticadorPam(const QString &carpetaServicios, const QString &servicio,
                                 const QString &rutaPasswd)
    : carpetaServicios(carpetaServicios)
    , servicio(servicio)
    , rutaPasswd(rutaPasswd)
{
}

QString AutenticadorPam::usuarioActual()
{
    long largo = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (largo <= 0)
        largo = 16384;
    QByteArray memoria(qsizetype(largo), '\0');
    passwd registro {};
    passwd *hallado = nullptr;
    if (::getpwuid_r(::getuid(), &registro, memoria.data(), std::size_t(memoria.size()), &hallado) != 0 || !hallado
        || !hallado->pw_name)
        return {};
    return QString::fromLocal8Bit(hallado->pw_name);
}

bool AutenticadorPam::configuradaSegun(const QString &salida, const QString &usuario)
{
    const QStringList lineas = salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        const QStringList campos = linea.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (campos.size() < 2 || campos.at(0) != usuario)
            continue;
        const QString estado = campos.at(1);
        return estado != QLatin1String("NP") && estado != QLatin1String("L");
    }
    return true;
}

bool AutenticadorPam::configurada()
{
    const QString usuario = usuarioActual();
    if (usuario.isEmpty())
        return true;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // "--": an account name is never read as an option.
    const ResultadoProceso r = Ejecutor::correr(rutaPasswd, {QStringLiteral("-S"), QStringLiteral("--"), usuario},
                                                kPlazoPasswd, std::nullopt, entorno);
    if (!r.bien()) {
        qCWarning(lcAutenticacion, "passwd -S no respondió (estado %d%s); se pedirá la contraseña", r.estado,
                  r.agotado ? ", plazo agotado" : "");
        return true;
    }
    return configuradaSegun(r.salida, usuario);
}

Autenticador::Resultado AutenticadorPam::comprobar(const QString &contrasena)
{
    const QString usuario = usuarioActual();
    if (usuario.isEmpty()) {
        qCWarning(lcAutenticacion, "No se sabe qué cuenta es la de este proceso");
        return Resultado::NoDisponible;
    }
    // Without its own service file PAM would fall back to "other", which on
    // many systems is not the owner's password at all.
    const QString fichero = carpetaServicios + QLatin1Char('/') + servicio;
    if (!QFileInfo(fichero).isFile()) {
        qCWarning(lcAutenticacion, "Falta el servicio de PAM %s", qUtf8Printable(fichero));
        return Resultado::NoDisponible;
    }

    QString errorCarga;
    const std::optional<FuncionesPam> f = cargarPam(&errorCarga);
    if (!f) {
        qCWarning(lcAutenticacion, "No se puede cargar PAM: %s", qUtf8Printable(errorCarga));
        return Resultado::NoDisponible;
    }

    QByteArray clave = contrasena.toUtf8();
    const QByteArray nombreServicio = QFile::encodeName(servicio);
    const QByteArray nombreUsuario = usuario.toLocal8Bit();
    const QByteArray carpeta = QFile::encodeName(carpetaServicios);
    pam_conv conversacion {&conversar, clave.data()};
    pam_handle_t *pam = nullptr;

    int estado = f->empezar(nombreServicio.constData(), nombreUsuario.constData(), &conversacion,
                            carpeta.constData(), &pam);
    if (estado == PAM_SUCCESS)
        estado = f->autenticar(pam, 0);
    if (estado == PAM_SUCCESS)
        estado = f->cuenta(pam, 0);

    Resultado resultado = Resultado::Aceptada;
    if (estado != PAM_SUCCESS) {
        resultado = esRechazo(estado) ? Resultado::Rechazada : Resultado::NoDisponible;
        const char *porQue = pam ? f->explicar(pam, estado) : "pam_start";
        if (resultado == Resultado::NoDisponible)
            qCWarning(lcAutenticacion, "PAM no pudo comprobar la contraseña: %s", porQue);
        else
            qCInfo(lcAutenticacion, "PAM rechazó la comprobación: %s", porQue);
    }
    if (pam)
        f->terminar(pam, estado);
    borrar(clave.data(), std::size_t(clave.size()));
    return resultado;
}

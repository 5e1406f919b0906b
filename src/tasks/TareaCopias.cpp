#include "tasks/Tarea.h"

#include "core/CopiaTerminada.h"
#include "core/Herramientas.h"
#include "core/Llavero.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>

// Full backups, the encryption switch and the restore, all three run by
// idevicebackup2. The tool as Debian ships it (1.3.0) does not read
// BACKUP_PASSWORD: with -i it asks for each password on its terminal, which
// here is a pipe that holds every answer, one per line, before the tool starts
// reading. It must never ask for more lines than the pipe holds: at the end of
// its input it spins on the prompt for ever, deaf to SIGTERM.

namespace {

// The tool prompts on its error output and echoes a star per character typed;
// neither that line nor any line holding the password reaches the log.
bool diceLaClave(const QString &linea, const QString &clave)
{
    if (Tarea::llevaLaClave(linea, clave))
        return true;
    return linea.startsWith(QLatin1String("Enter ")) && linea.contains(QLatin1String("password"));
}

// What the tool says when lockdownd refuses it: -17 the iPhone is locked with
// its passcode, -18 the person refused "Confiar", -19 the question is still
// on the screen. "Please confirm … by entering the passcode on the device."
// comes while the iPhone waits for its passcode.
bool pideDesbloqueo(const QString &linea)
{
    static const QRegularExpression patron(
        QStringLiteral("Could not connect to lockdownd, error code -1[789]\\b|by entering the passcode on the device"));
    return patron.match(linea).hasMatch();
}

// What the tool answers when the iPhone encrypts its backups already, with a
// password set from elsewhere.
bool yaEstabaActivado(const QString &linea)
{
    return linea.contains(QLatin1String("already enabled"), Qt::CaseInsensitive);
}

// The application's environment, without a password variable of its own that
// a newer tool would read in place of the one we give it.
QProcessEnvironment entornoSinClave()
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(QStringLiteral("BACKUP_PASSWORD"));
    return entorno;
}

QByteArray respuestas(const QString &clave, int veces)
{
    QByteArray r;
    for (int i = 0; i < veces; ++i)
        r += clave.toUtf8() + '\n';
    return r;
}

} // namespace

bool Tarea::claveDemasiadoLarga(const QString &clave)
{
    return clave.toUtf8().size() > kLargoMaximoClave;
}

bool Tarea::claveAdmisible(const QString &clave)
{
    if (clave.isEmpty() || claveDemasiadoLarga(clave))
        return false;
    // The tool reads the line byte by byte in the C locale and silently drops
    // every byte that is not printable ASCII: "contraseña" would become
    // "contrasea" on the iPhone, and the password the person keeps would not
    // open the backups.
    for (const QChar ch : clave) {
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    }
    return true;
}

namespace {

// The line with the escapes a tool writes when it prints a text's
// representation (\xHH, \uHHHH, \UHHHHHHHH, \\, \', \") read back. `bytes`:
// each \xHH is one byte of UTF-8, as Python prints bytes (b'contrase\xc3\xb1a');
// otherwise one character, as it prints text (ascii(): 'contrase\xf1a').
QString desescapada(const QString &linea, bool bytes)
{
    QByteArray utf8;
    QString texto;
    auto volcar = [&] {
        texto += QString::fromUtf8(utf8);
        utf8.clear();
    };
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const QChar c = linea.at(i);
        if (c == QLatin1Char('\\') && i + 1 < linea.size()) {
            const QChar s = linea.at(i + 1);
            const int cifras = s == QLatin1Char('x') ? 2 : s == QLatin1Char('u') ? 4 : s == QLatin1Char('U') ? 8 : 0;
            if (cifras > 0 && i + 2 + cifras <= linea.size()) {
                bool bien = false;
                const uint valor = linea.mid(i + 2, cifras).toUInt(&bien, 16);
                if (bien) {
                    if (bytes && cifras == 2) {
                        utf8 += char(valor);
                    } else {
                        volcar();
                        texto += QString::fromUcs4(reinterpret_cast<const char32_t *>(&valor), 1);
                    }
                    i += 1 + cifras;
                    continue;
                }
            }
            if (s == QLatin1Char('\\') || s == QLatin1Char('\'') || s == QLatin1Char('"')) {
                volcar();
                texto += s;
                ++i;
                continue;
            }
        }
        volcar();
        texto += c;
    }
    volcar();
    return texto;
}

} // namespace

bool Tarea::llevaLaClave(const QString &linea, const QString &clave)
{
    if (clave.isEmpty())
        return false;
    const QString recortada = clave.trimmed();
    auto esta = [&](const QString &l) {
        return l.contains(clave) || (!recortada.isEmpty() && l.contains(recortada));
    };
    if (esta(linea))
        return true;
    // A traceback quotes the password as Python prints it, escaped.
    return linea.contains(QLatin1Char('\\')) && (esta(desescapada(linea, true)) || esta(desescapada(linea, false)));
}

std::optional<int> Tarea::porcentajeGlobal(const QString &linea)
{
    static const QRegularExpression patron(QStringLiteral("(\\d{1,3})% Finished"));
    const QRegularExpressionMatch m = patron.match(linea);
    if (!m.hasMatch())
        return std::nullopt;
    bool bien = false;
    const int n = m.captured(1).toInt(&bien);
    return bien ? std::optional(n) : std::nullopt;
}

QString Tarea::sinBarraDeEnvio(const QString &linea)
{
    // The bar of the files one message of the iPhone brings, redrawn after
    // every block: "[=====     ]  45% (1.2 GB/3.4 GB)". It measures that
    // message, not the backup, whose figure comes with "% Finished". It ends
    // no line: a message printed after it shares its line.
    static const QRegularExpression patron(QStringLiteral("^\\[[= ]*\\] *\\d{1,3}% \\([^/()]+/[^/()]+\\)"));
    const QRegularExpressionMatch m = patron.match(linea);
    if (!m.hasMatch())
        return linea;
    return linea.mid(m.capturedEnd()).trimmed();
}

std::optional<int> Tarea::porcentaje(const QString &linea)
{
    static const QRegularExpression patron(QStringLiteral("(\\d{1,3})%"));
    const QRegularExpressionMatch m = patron.match(linea);
    if (!m.hasMatch())
        return std::nullopt;
    bool bien = false;
    const int n = m.captured(1).toInt(&bien);
    return bien ? std::optional(n) : std::nullopt;
}

QString Tarea::explicar(const QStringList &registro)
{
    // Keyed to what idevicebackup2 1.3.0 prints for each case, never to
    // "Backup will be encrypted.", which every backup of an encrypting
    // iPhone prints.
    const QString todo = registro.join(QLatin1Char(' ')).toLower();
    auto dice = [&todo](std::initializer_list<const char *> textos) {
        for (const char *t : textos)
            if (todo.contains(QLatin1String(t)))
                return true;
        return false;
    };
    static const QRegularExpression bloqueado(QStringLiteral("could not connect to lockdownd, error code -1[789]\\b"));
    if (bloqueado.match(todo).hasMatch())
        return QStringLiteral("El iPhone está bloqueado o todavía no se fía de este ordenador. Desbloquéalo y, si te "
                              "pregunta, toca «Confiar»; luego dale otra vez.");
    if (dice({"protocol version exchange", "device refused to start the backup process"}))
        return QStringLiteral("El iPhone no ha podido empezar la copia. Casi siempre es porque YA HAY OTRA COPIA en "
                              "marcha (el iPhone solo atiende una a la vez), o porque se ha bloqueado. Espera a que "
                              "termine la otra, o desbloquéalo y vuelve a intentarlo.");
    if (dice({"no device found"}))
        return QStringLiteral("He perdido el iPhone. Comprueba el cable.");
    if (dice({"could not receive from mobilebackup2"}))
        return QStringLiteral("Se cortó la conexión con el iPhone a mitad de camino. Comprueba el cable, deja el "
                              "iPhone desbloqueado y vuelve a intentarlo.");
    if (dice({"no space left on device", "enospc"}))
        return QStringLiteral("No cabe en el disco del ordenador.");
    if (dice({"a backup password is required", "could not change backup encryption password"}))
        return QStringLiteral("Problema con la contraseña de la copia cifrada.");
    return QStringLiteral("La copia no se pudo completar. En «Ver detalles» está lo que dijo el sistema.");
}

std::optional<quint64> Tarea::copiaDeSeguridad(const QString &udid, const QString &destino)
{
    const auto herramienta = Herramientas::idevicebackup2();
    if (!herramienta)
        return std::nullopt;

    Arranque arranque;
    arranque.titulo = QStringLiteral("Copia de seguridad completa");
    arranque.detalle = QStringLiteral("Preparando...");
    arranque.desvelar = true;
    arranque.carpetaResultado = destino;
    arranque.conInicio = true;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return std::nullopt;

    // Backups hold the person's whole phone: the folder is theirs alone.
    Entorno::crearPrivada(destino);
    apunta(QStringLiteral("El iPhone tiene que estar desbloqueado para empezar."));
    apunta(QStringLiteral("Una vez arranca, puedes apagar la pantalla: sigue solo."));

    // The tool ends with 0 after "Backup Failed (Error Code 0)." when the
    // iPhone answered well but never finished its snapshot.
    auto dijoQueFallo = std::make_shared<bool>(false);
    auto alLinea = [this, dijoQueFallo](const QString &linea) {
        const QString l = sinBarraDeEnvio(linea);
        if (l.isEmpty())
            return;
        if (l.startsWith(QLatin1String("Backup Failed")) || l == QLatin1String("Backup Aborted."))
            *dijoQueFallo = true;
        if (const auto p = porcentajeGlobal(l)) {
            ponerHechos(*p);
            ponerDeTotal(100);
            ponerDetalle(QString::number(*p) + QStringLiteral("% de la copia"));
            return;
        }
        if (l.contains(QLatin1String("Receiving files")) || l.contains(QLatin1String("Sending")))
            return;
        apunta(l);
        if (pideDesbloqueo(l))
            ponerDetalle(QStringLiteral("Desbloquea el iPhone para continuar"));
    };
    // Made only when the iPhone has marked the snapshot finished, which the
    // tool itself reads to choose between its last two lines.
    auto alFinal = [this, dijoQueFallo, corrida = *corrida, carpeta = destino + QLatin1Char('/') + udid](int estado) {
        auto juzgar = [this, corrida](bool hecha) {
            if (!esActual(corrida))
                return;
            if (hecha) {
                apunta(QStringLiteral("Copia de seguridad terminada."));
                ponerDetalle(QStringLiteral("Copia completa guardada"));
                cerrar(true);
                return;
            }
            apunta(explicar(registro()));
            ponerDetalle(QStringLiteral("No se pudo completar"));
            cerrar(false);
        };
        if (estado != 0 || *dijoQueFallo) {
            juzgar(false);
            return;
        }
        // The status is the iPhone's file in the backup folder: read off the
        // window's thread, as anything found there.
        SegundoPlano::correr(this, [carpeta] { return CopiaTerminada::segunEstado(carpeta).has_value(); }, juzgar);
    };
    // A backup never asks for the password: the iPhone encrypts what it sends.
    ejecutor().entornoExtra = entornoSinClave();
    ejecutor().lanzar(*herramienta,
                      {QStringLiteral("-u"), udid, QStringLiteral("backup"), QStringLiteral("--full"), destino},
                      lineasDe(*corrida, std::move(alLinea)), finalDe(*corrida, std::move(alFinal)));
    return corrida;
}

void Tarea::activarCifrado(const QString &udid, const QString &clave, std::function<void(bool)> alTerminar,
                           std::function<void()> siYaEstaba)
{
    auto avisar = [alTerminar](bool hecho) {
        if (alTerminar)
            alTerminar(hecho);
    };
    const auto herramienta = Herramientas::idevicebackup2();
    if (!herramienta) {
        avisar(false);
        return;
    }

    Arranque arranque;
    arranque.titulo = QStringLiteral("Activando el cifrado de las copias");
    arranque.detalle = QStringLiteral("Desbloquea el iPhone: te pedirá confirmar");
    arranque.contadoresACero = false;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida) {
        avisar(false);
        return;
    }
    apunta(QStringLiteral("Si pierdes esta contraseña, las copias NO se pueden recuperar. Queda guardada en el llavero del sistema."));

    if (!claveAdmisible(clave)) {
        apunta(claveDemasiadoLarga(clave)
                   ? kClaveDemasiadoLarga + QStringLiteral(" Elige otra.")
                   : QStringLiteral("La contraseña solo puede llevar letras sin tildes ni eñes, números, espacios y "
                                    "signos corrientes: la herramienta de copias se comería el resto sin avisar. "
                                    "Elige otra."));
        ponerDetalle(QStringLiteral("No se pudo activar"));
        cerrar(false);
        avisar(false);
        return;
    }

    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entornoSinClave();
    // "encryption on" asks for the new password and then for it again.
    e.entradaExtra = respuestas(clave, 2);
    auto yaEstaba = std::make_shared<bool>(false);
    auto alLinea = [this, clave, yaEstaba](const QString &l) {
        if (yaEstabaActivado(l))
            *yaEstaba = true;
        if (!diceLaClave(l, clave))
            apunta(l);
    };
    auto alFinal = [this, corrida = *corrida, udid, clave, avisar, yaEstaba, siYaEstaba](int estado) {
        if (*yaEstaba) {
            // The typed password may not be the one the iPhone has: keeping it
            // would make restores and scans fail with a password that looks kept.
            apunta(QStringLiteral("Este iPhone ya cifraba sus copias con una contraseña que pusiste antes. "
                                  "No he cambiado nada."));
            ponerDetalle(QStringLiteral("El cifrado ya estaba activado"));
            cerrar(false);
            if (siYaEstaba)
                siYaEstaba();
            else
                avisar(false);
            return;
        }
        if (estado != 0) {
            ponerDetalle(QStringLiteral("No se pudo activar (código %1)").arg(estado));
            cerrar(false);
            avisar(false);
            return;
        }
        // From here on the iPhone encrypts every backup with this password;
        // a password the store did not keep must not pass for a kept one.
        // The run stays open until the store answers.
        Llavero::guardarLuego(this, clave, udid, [this, corrida, avisar](const Llavero::Guardado &guardada) {
            // Cancelled while the store was asked: the task belongs to no one now.
            if (!esActual(corrida)) {
                avisar(false);
                return;
            }
            if (!guardada) {
                apunta(QStringLiteral("El cifrado está activado, pero no he podido guardar la contraseña en el llavero "
                                      "del sistema. ")
                       + Llavero::porQueNo(guardada)
                       + QStringLiteral(" Apúntala en un sitio seguro: sin ella las copias no se pueden recuperar."));
                ponerDetalle(QStringLiteral("Cifrado activado, pero la contraseña no se guardó"));
                cerrar(false);
                avisar(false);
                return;
            }
            ponerDetalle(QStringLiteral("Cifrado activado"));
            cerrar(true);
            avisar(true);
        });
    };
    // "-i" goes before the command: whatever follows "on" is taken as the password.
    e.lanzar(*herramienta,
             {QStringLiteral("-u"), udid, QStringLiteral("-i"), QStringLiteral("encryption"), QStringLiteral("on")},
             lineasDe(*corrida, std::move(alLinea)), finalDe(*corrida, std::move(alFinal)));
}

void Tarea::comprobarClave(const QString &udid, const QString &clave, std::function<void(bool)> alTerminar)
{
    auto avisar = [alTerminar](bool hecho) {
        if (alTerminar)
            alTerminar(hecho);
    };
    const auto herramienta = Herramientas::idevicebackup2();
    if (!herramienta) {
        avisar(false);
        return;
    }

    Arranque arranque;
    arranque.titulo = QStringLiteral("Comprobando la contraseña de las copias");
    arranque.detalle = QStringLiteral("Desbloquea el iPhone: te pedirá confirmar");
    const auto corrida = empezarCorrida(arranque);
    if (!corrida) {
        avisar(false);
        return;
    }
    auto mal = [this, avisar](const QString &porque, const QString &detalle) {
        apunta(porque);
        ponerDetalle(detalle);
        cerrar(false);
        avisar(false);
    };
    if (!claveAdmisible(clave)) {
        mal(claveDemasiadoLarga(clave)
                ? kClaveDemasiadoLarga + QStringLiteral(" No la he guardado.")
                : QStringLiteral("Esa contraseña lleva caracteres que la herramienta de copias no admite, así que no "
                                 "puede ser la de tus copias. No la he guardado."),
            QStringLiteral("La contraseña no es la de las copias"));
        return;
    }

    // A change of the password from it to itself: the iPhone takes it only
    // when the old one is right, and nothing changes on it either way.
    // "changepw" asks for the old password once and the new one twice, all
    // three after the iPhone has answered; an iPhone that does not encrypt
    // is refused before any is read.
    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entornoSinClave();
    e.entradaExtra = respuestas(clave, 3);
    enum class Dicho { nada, cambiada, noCambiada, sinCifrado };
    auto dicho = std::make_shared<Dicho>(Dicho::nada);
    auto alLinea = [this, clave, dicho](const QString &l) {
        if (l == QLatin1String("Backup encryption password has been changed successfully."))
            *dicho = Dicho::cambiada;
        else if (l == QLatin1String("Could not change backup encryption password."))
            *dicho = Dicho::noCambiada;
        else if (l.startsWith(QLatin1String("ERROR: Backup encryption is not enabled")))
            *dicho = Dicho::sinCifrado;
        if (!diceLaClave(l, clave))
            apunta(l);
    };
    auto alFinal = [this, corrida = *corrida, udid, clave, avisar, mal, dicho](int estado) {
        if (estado != 0 || *dicho != Dicho::cambiada) {
            if (*dicho == Dicho::sinCifrado)
                mal(QStringLiteral("Este iPhone no cifra sus copias, así que no tiene contraseña que comprobar. No he "
                                   "guardado la que escribiste."),
                    QStringLiteral("El iPhone no cifra sus copias"));
            else if (*dicho == Dicho::noCambiada)
                mal(QStringLiteral("Esa no es la contraseña con la que este iPhone cifra sus copias. No la he "
                                   "guardado: vuelve a pedir la copia y escribe la que pusiste entonces."),
                    QStringLiteral("La contraseña no es la de las copias"));
            else {
                // The iPhone never judged it: locked, untrusted or gone.
                const QString porQue = explicar(registro());
                const bool sabido = porQue != explicar({});
                mal((sabido ? porQue + QLatin1Char(' ') : QString())
                        + QStringLiteral("No he podido comprobar la contraseña, así que no la he guardado.")
                        + (sabido ? QString() : QStringLiteral(" En «Ver detalles» está lo que dijo el sistema.")),
                    QStringLiteral("No se pudo comprobar la contraseña"));
            }
            return;
        }
        Llavero::guardarLuego(this, clave, udid, [this, corrida, avisar](const Llavero::Guardado &guardada) {
            if (!esActual(corrida)) {
                avisar(false);
                return;
            }
            if (!guardada) {
                apunta(QStringLiteral("La contraseña es la buena, pero no he podido guardarla en el llavero del "
                                      "sistema. ")
                       + Llavero::porQueNo(guardada));
                ponerDetalle(QStringLiteral("La contraseña no se guardó"));
                cerrar(false);
                avisar(false);
                return;
            }
            apunta(QStringLiteral("Contraseña comprobada y guardada en el llavero del sistema."));
            ponerDetalle(QStringLiteral("Contraseña guardada"));
            cerrar(true);
            avisar(true);
        });
    };
    e.lanzar(*herramienta, {QStringLiteral("-u"), udid, QStringLiteral("-i"), QStringLiteral("changepw")},
             lineasDe(*corrida, std::move(alLinea)), finalDe(*corrida, std::move(alFinal)));
}

std::optional<quint64> Tarea::restaurarCopia(const QString &udid, const QString &carpetaCopias)
{
    const auto herramienta = Herramientas::idevicebackup2();
    if (!herramienta)
        return std::nullopt;

    Arranque arranque;
    arranque.titulo = QStringLiteral("Devolviendo la copia al iPhone");
    arranque.detalle = QStringLiteral("Esto tarda bastante. No desconectes el cable.");
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return std::nullopt;
    apunta(QStringLiteral("El iPhone se reiniciará al terminar."));
    apunta(QStringLiteral("No toques el cable ni cierres la app hasta que acabe."));

    // The tool starts once the store has answered; a cancel meanwhile ends
    // the run and the answer then starts nothing.
    Llavero::leerLuego(this, udid, [this, corrida = *corrida, herramienta = *herramienta, udid,
                                    carpetaCopias](std::optional<QString> guardada) {
        if (esActual(corrida))
            restaurarCon(corrida, herramienta, udid, carpetaCopias, guardada.value_or(QString()));
    });
    return corrida;
}

void Tarea::restaurarCon(Corrida corrida, const QString &herramienta, const QString &udid,
                         const QString &carpetaCopias, QString clave)
{
    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entornoSinClave();
    QStringList args{QStringLiteral("-u"), udid};
    if (!clave.isEmpty() && !claveAdmisible(clave)) {
        apunta(QStringLiteral("La contraseña guardada lleva caracteres que la herramienta de copias no admite; "
                              "sigo sin ella."));
        clave.clear();
    }
    if (!clave.isEmpty()) {
        // Asked once, and only when the backup is encrypted; otherwise the
        // answer waits in the pipe unread.
        args << QStringLiteral("-i");
        e.entradaExtra = respuestas(clave, 1);
    }
    args << QStringLiteral("restore") << QStringLiteral("--settings") << QStringLiteral("--reboot") << carpetaCopias;

    auto alLinea = [this, clave](const QString &l) {
        if (const auto p = porcentaje(l)) {
            ponerHechos(*p);
            ponerDeTotal(100);
            ponerDetalle(QString::number(*p) + QStringLiteral("% devuelto"));
            return;
        }
        if (!diceLaClave(l, clave))
            apunta(l);
    };
    auto alFinal = [this](int estado) {
        if (estado == 0) {
            ponerDetalle(QStringLiteral("Copia devuelta. El iPhone se está reiniciando."));
            cerrar(true);
            return;
        }
        ponerDetalle(QStringLiteral("No se pudo completar (código %1).").arg(estado));
        cerrar(false);
    };
    e.lanzar(herramienta, args, lineasDe(corrida, std::move(alLinea)), finalDe(corrida, std::move(alFinal)));
}

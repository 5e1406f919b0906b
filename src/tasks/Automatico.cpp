/*
 * Installs and removes an unattended iPhone backup run by a systemd user timer. activar writes a
 * bash script with the device, destination and tool paths filled in, then a service that runs it,
 * then the timer that starts the service, and habilitar has systemctl enable that timer. The timer
 * only sets how often to look; the script decides on each run whether a copy is due. The timer's
 * file is the record of being switched on: activa checks for it and desactivar deletes it, which
 * is why conmutar calls desactivar when activation fails.
 */
#include "tasks/Automatico.h"

#include "core/Ejecutor.h"
#include "core/Formato.h"
#include "core/Herramientas.h"
#include "core/Texto.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

constexpr double kSegundosSystemctl = 15;
// Counted in UTF-16 units and applied to systemctl's reason alone, not to the sentence put before
// it.
constexpr int kLargoMotivo = 120;

// Promises a weekly copy, while the script takes its interval from diasEntreCopias, so the two
// have to be changed together.
const QString kListo = QStringLiteral("Listo. Cada semana se hará sola, siempre que el iPhone esté conectado y desbloqueado.");

QString nombreTemporizador() { return Automatico::etiqueta + QStringLiteral(".timer"); }
// This name is both the service's file name and the timer's Unit= value; if they differed, the
// timer would have nothing to start.
QString nombreServicio() { return Automatico::etiqueta + QStringLiteral(".service"); }

// A UDID also names a folder and a secret's account in the script.
bool udidValido(const QString &udid)
{
    // At least one character, and no slash, dot or space: "" and "../x" are refused, so
    // $DESTINO/$UDID in the script stays a direct subfolder of the destination.
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+")));
    return forma.match(udid).hasMatch();
}

// A tool's full path when it is found now; else its bare name, for the
// script's PATH to find later.
QString herramienta(const std::optional<QString> &hallada, const QString &nombre)
{
    return Texto::citarShell(hallada.value_or(nombre));
}

// Builds the script in two parts: assignments made here, with texts quoted for the shell, and then
// a fixed body that reaches those values only through its variables. Nothing is pasted into the
// body, so a path with spaces or quotes cannot change its commands.
QString textoGuion(const QString &udid, const QString &destino, const QString &ideviceinfo,
                   const QString &idevicebackup2)
{
    const QString fin = QStringLiteral("\n");
    QString t;
    t += QStringLiteral("#!/bin/bash\n");
    t += QStringLiteral("# Copia de seguridad automática de Brezal.\n");
    t += QStringLiteral("# Lo creó la app; se quita desde la propia app.\n");
    t += QStringLiteral("# Un temporizador de systemd lo arranca cada pocas horas: copia el iPhone cuando\n"
                        "# responde y su última copia tiene al menos DIAS días, y lo apunta en REG.\n\n");
    t += QStringLiteral("REG=") + Texto::citarShell(Automatico::rutaRegistro()) + fin;
    t += QStringLiteral("DESTINO=") + Texto::citarShell(destino) + fin;
    t += QStringLiteral("UDID=") + Texto::citarShell(udid) + fin;
    t += QStringLiteral("DIAS=") + QString::number(Automatico::diasEntreCopias) + fin + fin;
    t += QStringLiteral("IDEVICEINFO=") + Texto::citarShell(ideviceinfo) + fin;
    t += QStringLiteral("IDEVICEBACKUP2=") + Texto::citarShell(idevicebackup2) + fin;
    t += QStringLiteral("NOTIFY_SEND=") + herramienta(Herramientas::localizar(QStringLiteral("notify-send")), QStringLiteral("notify-send")) + fin;
    t += QStringLiteral("PGREP=") + herramienta(Herramientas::localizar(QStringLiteral("pgrep")), QStringLiteral("pgrep")) + fin;
    t += QStringLiteral("# Lo que no estaba al escribir este guion se busca donde lo busca la app.\n");
    // The search folders are quoted as one word and the system folders follow outside the quotes.
    // The body relies on this PATH for python3, timeout, stat and the other commands it calls by
    // bare name.
    t += QStringLiteral("PATH=") + Texto::citarShell(Herramientas::rutasBusqueda().join(QLatin1Char(':')))
         + QStringLiteral(":/usr/bin:/bin\n");
    t += QStringLiteral("export PATH\n\n");
    // The run ends early with 0 when the phone does not answer, the last finished copy is recent
    // enough or another copy is running. Age is in whole days: with DIAS=7, a copy 6 days and 23
    // hours old is 601200 s, which divides to 6, so it still counts as recent; at 7 full days a
    // new one starts. After a copy, terminada runs again and its answer is compared with the one
    // taken before. The last line passes the result on, so systemd records a failed copy as a
    // failed service.
    t += QStringLiteral(R"GUION(apunta() {
    printf '%s  %s\n' "$(date '+%Y-%m-%d %H:%M')" "$1" >>"$REG"
}

avisa() {
    "$NOTIFY_SEND" --app-name=Brezal Brezal "$1" >/dev/null 2>&1
}

# Sin el iPhone conectado y despierto no hay nada que hacer hasta la próxima vuelta.
"$IDEVICEINFO" -u "$UDID" -k DeviceName >/dev/null 2>&1 || exit 0

# Cuándo terminó la última copia (segundos desde 1970), o nada. Lo dice el
# Status.plist que escribe el iPhone: terminada si su SnapshotState es
# "finished" (lo único que mira la propia herramienta), y en su Date, o sin
# Date en la hora del propio Status.plist. Info.plist no sirve: la
# herramienta lo reescribe en cada intento, antes de que el iPhone conteste.
# El Status.plist solo se lee si es un archivo normal de hasta 1 MiB, sin
# seguir enlaces ni esperar: una tubería o un dispositivo en su sitio no
# detienen la vuelta. Uno que no se puede leer o está dañado no dice nada:
# sin saber si hay copia, se hace una.
# Sin python3 vale la hora del propio Status.plist si dice "finished".
terminada() {
    local estado="$DESTINO/$UDID/Status.plist"
    if [ -e "$estado" ] || [ -L "$estado" ]; then
        if command -v python3 >/dev/null 2>&1; then
            timeout 60 python3 -c '
import datetime, os, plistlib, stat, sys
tope = 1 << 20
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
info = os.fstat(fd)
if not stat.S_ISREG(info.st_mode) or info.st_size > tope:
    sys.exit(1)
datos = b""
while len(datos) <= tope:
    parte = os.read(fd, tope + 1 - len(datos))
    if not parte:
        break
    datos += parte
if len(datos) > tope:
    sys.exit(1)
d = plistlib.loads(datos)
if isinstance(d, dict) and d.get("SnapshotState") == "finished":
    fecha = d.get("Date")
    if isinstance(fecha, datetime.datetime):
        print(int(fecha.replace(tzinfo=datetime.timezone.utc).timestamp()))
    else:
        print(int(info.st_mtime))
' "$estado" 2>/dev/null
            return
        fi
        [ -f "$estado" ] && [ ! -L "$estado" ] || return
        timeout 60 head -c 1048576 -- "$estado" 2>/dev/null | grep -q finished && stat -c %Y -- "$estado" 2>/dev/null
        return
    fi
    [ -f "$DESTINO/$UDID/Manifest.db" ] && stat -c %Y -- "$DESTINO/$UDID/Manifest.db" 2>/dev/null
}

# Con una copia reciente basta.
cuando=$(terminada)
if [[ $cuando =~ ^[0-9]+$ ]]; then
    edad=$(( ($(date +%s) - cuando) / 86400 ))
    [ "$edad" -lt "$DIAS" ] && exit 0
fi

# El iPhone atiende una sola copia a la vez; si ya hay una, esta espera a la próxima vuelta.
"$PGREP" -x idevicebackup2 >/dev/null 2>&1 && exit 0

# Una copia no pide contraseña: si el cifrado está puesto, el iPhone cifra lo
# que manda. La contraseña se queda en el llavero.
apunta "Empiezo la copia automática"
"$IDEVICEBACKUP2" -u "$UDID" backup "$DESTINO" </dev/null >>"$REG" 2>&1
estado=$?
# La herramienta sale con 0 tras «Backup Failed (Error Code 0).» cuando el
# iPhone contestó pero no terminó la copia: solo vale el Status.plist que dice
# "finished", y con otra fecha que antes: el de una copia anterior que se
# quedó en su sitio no es esta copia.
if [ "$estado" -eq 0 ]; then
    despues=$(terminada)
    if [ ! -e "$DESTINO/$UDID/Status.plist" ] || ! [[ $despues =~ ^[0-9]+$ ]] || [ "$despues" = "$cuando" ]; then
        estado=1
    fi
fi

if [ "$estado" -eq 0 ]; then
    apunta "Copia terminada bien"
    avisa "Tu iPhone ya tiene copia de seguridad al día."
else
    apunta "La copia falló (el iPhone pudo quedarse bloqueado)"
    avisa "No pude hacer la copia. Desbloquea el iPhone y déjalo conectado."
fi
exit "$estado"
)GUION");
    return t;
}

QString textoServicio()
{
    // With Type=oneshot the service counts as starting until the script ends, so the timer cannot
    // launch a second run over a long copy. The script's path follows systemd's quoting rules, not
    // the shell's. The nice and I/O values let the copy give way to other work.
    return QStringLiteral("# Copia de seguridad automática de Brezal. Lo creó la app; se quita desde la propia app.\n"
                          "[Unit]\n"
                          "Description=Brezal: copia de seguridad automática del iPhone\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=/bin/bash ")
           + Automatico::citarSystemd(Automatico::rutaGuion())
           + QStringLiteral("\n"
                            "Nice=5\n"
                            "IOSchedulingClass=best-effort\n"
                            "IOSchedulingPriority=7\n");
}

// Wall-clock hours when they divide the day, so that a run missed while the
// computer slept or was off happens as soon as it is back; any other interval
// counts time since the timer started and since the last run.
QString horario(int cadaHoras)
{
    // Needs cadaHoras to be at least 1, which activar ensures, since zero would divide by zero
    // here. For example, 6 gives "*-*-* 00/6:00:00", which fires at 0, 6, 12 and 18 h, while 5
    // does not divide 24 and falls through to the interval form.
    if (24 % cadaHoras == 0) {
        const QString calendario = cadaHoras == 24 ? QStringLiteral("*-*-* 00:00:00")
                                                   : QStringLiteral("*-*-* 00/%1:00:00").arg(cadaHoras);
        // Persistent= works only with OnCalendar=; it is what makes up for a missed run.
        return QStringLiteral("OnCalendar=") + calendario + QStringLiteral("\nPersistent=true\n");
    }
    // 5 hours become 18000 seconds. Both settings are needed: OnActiveSec brings about the first
    // run, and OnUnitActiveSec counts from the service's last start, which does not exist until
    // then.
    const QString segundos = QString::number(qint64(cadaHoras) * 3600);
    return QStringLiteral("OnActiveSec=") + segundos + QStringLiteral("\nOnUnitActiveSec=") + segundos + QStringLiteral("\n");
}

QString textoTemporizador(int cadaHoras)
{
    // The [Install] section is what "enable" acts on: it links the timer into timers.target, so
    // that it starts again with each new user session.
    return QStringLiteral("# Copia de seguridad automática de Brezal. Lo creó la app; se quita desde la propia app.\n"
                          "[Unit]\n"
                          "Description=Brezal: arranque periódico de la copia automática\n"
                          "\n"
                          "[Timer]\n")
           + horario(cadaHoras)
           + QStringLiteral("Unit=") + nombreServicio() + QStringLiteral("\n"
                            "\n"
                            "[Install]\n"
                            "WantedBy=timers.target\n");
}

// Writes the whole file or nothing; the reason when it could not.
std::optional<QString> escribir(const QString &ruta, const QString &texto)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves the
    // earlier file as it was. An empty result means success, so callers treat a value as the
    // error.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    const QByteArray bytes = texto.toUtf8();
    // Catches both a short write and the -1 of a failed one. The size is that of the UTF-8 bytes,
    // which exceeds the text's length when there are accents.
    if (f.write(bytes) != bytes.size()) {
        const QString motivo = f.errorString();
        f.cancelWriting();
        return motivo;
    }
    if (!f.commit())
        return f.errorString();
    return std::nullopt;
}

// At most `largo` characters, never half of a surrogate pair.
QString cabeza(const QString &texto, int largo)
{
    if (texto.size() <= largo)
        return texto;
    // With a limit of 120, a pair that starts at index 119 would be split, so the cut moves back
    // to 119. The limit must be at least 1 for the look at the previous unit.
    int corte = largo;
    if (texto.at(corte - 1).isHighSurrogate())
        --corte;
    return texto.left(corte);
}

// What systemctl says went wrong: its output may open with what did work
// ("Created symlink …") and close with where to look for more, so the line
// that says "Failed …" is the reason, else its last line.
QString motivoDe(const QString &salida)
{
    QStringList lineas;
    for (const QString &l : salida.split(QLatin1Char('\n'))) {
        const QString limpia = l.trimmed();
        if (limpia.isEmpty() || limpia.startsWith(QLatin1String("Created symlink"))
            || limpia.startsWith(QLatin1String("Removed ")))
            continue;
        lineas.append(limpia);
    }
    // Searches from the end, so the last "Failed" line wins. Output of "Created symlink …",
    // "Failed to start x" and "See the log" gives "Failed to start x". Empty text, or success
    // lines alone, gives an empty reason, which habilitar takes as a cue to look elsewhere.
    for (auto it = lineas.crbegin(); it != lineas.crend(); ++it)
        if (it->startsWith(QLatin1String("Failed")))
            return *it;
    return lineas.isEmpty() ? QString() : lineas.last();
}

std::optional<QString> habilitar()
{
    const auto systemctl = Herramientas::localizar(QStringLiteral("systemctl"));
    if (!systemctl)
        return QStringLiteral("El sistema no aceptó el encargo: no encuentro systemctl");
    // "--user" addresses the user's own systemd, where the unit files are, and "--now" also starts
    // the timer at once instead of at the next session.
    const ResultadoProceso r = Ejecutor::correr(*systemctl,
        {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), nombreTemporizador()},
        kSegundosSystemctl);
    // Its exit status alone decides: systemctl reports success on the error
    // stream too ("Created symlink …"), and an answer that the timer was
    // already enabled is a success like any other.
    if (r.bien())
        return std::nullopt;
    // Looks for a reason on the error stream, then in normal output, and last builds one from how
    // the process ended. That last step asks first whether it started and whether it ran out of
    // time, as an exit code means something only after a normal end.
    QString motivo = motivoDe(r.error);
    if (motivo.isEmpty())
        motivo = motivoDe(r.salida);
    if (motivo.isEmpty()) {
        if (!r.arranco)
            motivo = QStringLiteral("systemctl no arrancó");
        else if (r.agotado)
            motivo = QStringLiteral("systemctl no respondió a tiempo");
        else
            motivo = QStringLiteral("systemctl terminó con el código %1").arg(r.estado);
    }
    return QStringLiteral("El sistema no aceptó el encargo: ") + cabeza(motivo, kLargoMotivo);
}

} // namespace

QString Automatico::carpetaTrabajo() { return Entorno::datosUsuario() + QStringLiteral("/Brezal"); }
QString Automatico::rutaGuion() { return carpetaTrabajo() + QStringLiteral("/copia-automatica.sh"); }
QString Automatico::rutaRegistro() { return carpetaTrabajo() + QStringLiteral("/copias.log"); }
// One of the folders where systemd's user manager looks for unit files; units written elsewhere
// would not be found by name.
QString Automatico::carpetaUnidades() { return Entorno::home() + QStringLiteral("/.config/systemd/user"); }
QString Automatico::rutaServicio() { return carpetaUnidades() + QLatin1Char('/') + nombreServicio(); }
QString Automatico::rutaTemporizador() { return carpetaUnidades() + QLatin1Char('/') + nombreTemporizador(); }

bool Automatico::activa()
{
    // Looks at the file and does not ask systemctl, so a timer disabled by hand still counts as on
    // while its file exists.
    return QFile::exists(rutaTemporizador());
}

// Returns nothing on success, else the reason to show. The tools and the identifier are checked
// before anything is written. A later failure leaves the files made so far, so the caller has to
// clean up with desactivar, as conmutar does.
std::optional<QString> Automatico::activar(const QString &udid, const QString &destino, int cadaHoras)
{
    const auto ideviceinfo = Herramientas::ideviceInfo();
    const auto idevicebackup2 = Herramientas::idevicebackup2();
    if (!ideviceinfo || !idevicebackup2)
        return QStringLiteral("No encuentro las herramientas del iPhone.");
    if (!udidValido(udid))
        return QStringLiteral("No pude escribir el encargo: el identificador del iPhone no es válido.");
    // horario divides by this value, so zero and negative intervals become one hour.
    cadaHoras = qMax(1, cadaHoras);

    // The result is not checked: if the folder cannot be made, writing the script into it fails
    // and gives the reason.
    QDir().mkpath(carpetaTrabajo());
    Entorno::crearPrivada(destino);

    if (const auto fallo = escribir(rutaGuion(), textoGuion(udid, destino, *ideviceinfo, *idevicebackup2)))
        return QStringLiteral("No pude escribir el encargo: ") + *fallo;
    // Mode 755. The service passes the script to /bin/bash and needs only to read it; the execute
    // bits let it be run directly too.
    QFile::setPermissions(rutaGuion(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);

    // In the condition below, a failed service file stops the timer file from being written,
    // because || does not evaluate its right side once the left holds an error.
    QDir().mkpath(carpetaUnidades());
    // The timer goes last: its file is what says the feature is on.
    if (escribir(rutaServicio(), textoServicio()) || escribir(rutaTemporizador(), textoTemporizador(cadaHoras)))
        return QStringLiteral("No pude crear el encargo del sistema.");

    return habilitar();
}

void Automatico::desactivar()
{
    // Disabling needs the unit file to find the timer's links, so it is removed after.
    if (const auto systemctl = Herramientas::localizar(QStringLiteral("systemctl")))
        Ejecutor::correr(*systemctl,
                         {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), nombreTemporizador()},
                         kSegundosSystemctl);
    // Both files go even when systemctl is not found or fails, so activa then reports off.
    // Removing a file that is not there does no harm, which lets this run after a partial
    // activation. The script and its log stay on disk.
    QFile::remove(rutaTemporizador());
    QFile::remove(rutaServicio());
}

Automatico::Cambio Automatico::conmutar(bool encender, const std::optional<QString> &udid, const QString &destino)
{
    // Asking to switch on without a device identifier falls through to switching off, and no
    // reason is returned. activar is called without an interval, so its default applies.
    if (encender && udid) {
        const auto fallo = activar(*udid, destino);
        if (!fallo)
            return {true, kListo};
        // activar may have written the timer file before systemctl refused it; left there, it
        // would make activa answer true.
        desactivar();
        return {false, fallo};
    }
    desactivar();
    return {false, std::nullopt};
}

std::optional<QString> Automatico::lineaUltimaCopia(std::optional<int> dias)
{
    if (!dias)
        return std::nullopt;
    // Zero has its own wording, as "hace 0 días" would read oddly; no value means there is no line
    // to show.
    if (*dias == 0)
        return QStringLiteral("Última copia: hoy");
    return QStringLiteral("Última copia: hace ") + Formato::cuenta(*dias, QStringLiteral("día"), QStringLiteral("días"));
}

QString Automatico::citarSystemd(const QString &texto)
{
    QString citado = QStringLiteral("\"");
    for (const QChar c : texto) {
        // Inside systemd's double quotes, a backslash or quote takes a backslash before it, while
        // % and $ are doubled because they would otherwise start a specifier or a variable.
        // Control characters become hexadecimal escapes, so a line break is written \x0a and
        // cannot end the setting. For example, /home/a b/50% becomes "/home/a b/50%%".
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"')
            citado += QLatin1Char('\\') + QString(c);
        else if (u == u'%' || u == u'$')
            citado += QString(c) + QString(c);
        else if (u < 0x20 || u == 0x7f)
            citado += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            citado += c;
    }
    return citado + QLatin1Char('"');
}

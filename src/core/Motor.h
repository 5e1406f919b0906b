#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The client side of the device engine: where it is, how it is started and
// how one of its output lines becomes a notice.
namespace Motor {

struct Aviso
{
    QString tipo;
    QJsonObject datos;   // the line's object, or the payload file's object

    std::optional<qint64> entero(const QString &clave) const;
    std::optional<QString> texto(const QString &clave) const;
};

std::optional<QString> binarioEmpaquetado();
std::optional<QString> python();
std::optional<QString> guion();

// The program to start and the arguments that go before the sub-command.
std::optional<std::pair<QString, QStringList>> lanzamiento();

// The notice of one line, its payload file read in (blocking: the file may
// be as large as the person's data, so never on the GUI thread).
std::optional<Aviso> interpretar(const QString &linea);
// The same in two halves, for a caller on the GUI thread: the line alone,
// with the payload file it names, if any, in `fichero`; then `completar`
// on a worker, which reads the file into the notice and removes it; false
// when it could not (then the notice keeps only its line).
std::optional<Aviso> interpretarLinea(const QString &linea, std::optional<QString> &fichero);
bool completar(Aviso &aviso, const QString &fichero);

// Whether a payload file named by the engine may be read and deleted: a
// regular file, not a link, inside the system or the private temporary folder.
bool ficheroDeDatosAdmisible(const QString &ruta);

// Forgets the engine's location so that the next read looks again (tests only).
void olvidar();

}

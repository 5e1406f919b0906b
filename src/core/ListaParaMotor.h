#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// A list file handed to the engine for one run: one line per entry, in a
// folder of its own inside the private temporary folder, so that a second
// run never overwrites the list an earlier run may still be reading. The
// file and its folder go when the last holder lets go of it.
class ListaParaMotor
{
public:
    // Writes `lineas` joined by line feeds, without one after the last, into
    // a new file named `nombre`. None when it cannot be written whole.
    static std::shared_ptr<ListaParaMotor> escribir(const QString &nombre, const QStringList &lineas);
    // False when some entry holds a line break: it would hand the engine a
    // path nobody chose, so such a list is never written.
    static bool unaPorLinea(const QStringList &lineas);

    ~ListaParaMotor();
    QString ruta() const { return fichero; }

private:
    ListaParaMotor() = default;

    std::unique_ptr<QTemporaryDir> carpeta;
    QString fichero;
};

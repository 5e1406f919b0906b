/*
 * Checks the entries, makes the folder and writes the file, in that order; a failing step returns
 * null, and dropping the half-built object removes its folder.
 */
#include "core/ListaParaMotor.h"

#include "platform/Entorno.h"

#include <QSaveFile>
#include <QTemporaryDir>

std::shared_ptr<ListaParaMotor> ListaParaMotor::escribir(const QString &nombre, const QStringList &lineas)
{
    if (!unaPorLinea(lineas))
        return nullptr;
    std::shared_ptr<ListaParaMotor> lista(new ListaParaMotor);
    lista->carpeta = std::make_unique<QTemporaryDir>(Entorno::temporalPrivado() + QStringLiteral("/lista-XXXXXX"));
    if (!lista->carpeta->isValid())
        return nullptr;
    lista->fichero = lista->carpeta->filePath(nombre);
    QSaveFile f(lista->fichero);
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    // An empty list and a single empty entry both give an empty file.
    const QByteArray contenido = lineas.join(QLatin1Char('\n')).toUtf8();
    if (f.write(contenido) != contenido.size() || !f.commit())
        return nullptr;
    return lista;
}

bool ListaParaMotor::unaPorLinea(const QStringList &lineas)
{
    for (const QString &l : lineas) {
        if (l.contains(QLatin1Char('\n')) || l.contains(QLatin1Char('\r')))
            return false;
    }
    return true;
}

// Defined here because the header only forward-declares QTemporaryDir, and unique_ptr needs the
// complete type to delete it.
ListaParaMotor::~ListaParaMotor() = default;

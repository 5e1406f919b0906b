// What mvt leaves: its alerts file read as the result of a check, and the
// same bytes as the lines it prints, joined into records.
#include "Fichero.h"

#include "tasks/LectorMvt.h"

#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    const QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const QString carpeta = carpetaVacia();
    for (const char *nombre : {"/info.json", "/alerts.json", "/sms_detected.json"}) {
        QFile f(carpeta + QLatin1String(nombre));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            __builtin_trap();
    }
    LectorMvt::leerResultado(carpeta);
    LectorMvt::Juntador juntador;
    for (const QString &linea : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        juntador.linea(linea.trimmed());
    juntador.fin();
    return 0;
}

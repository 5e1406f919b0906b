#include "MediosDePrueba.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString ffmpeg(const QStringList &argumentos)
{
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (programa.isEmpty())
        return QStringLiteral("falta ffmpeg (scripts/setup lo instala)");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, QStringList{"-nostdin", "-v", "error", "-y"} + argumentos);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ffmpeg: ") + QString::fromUtf8(p.readAll());
    return {};
}

} // namespace

QString hacerMedio(FormaDeMedio forma, const QString &ruta, double segundos)
{
    const QString t = QString::number(segundos);
    const QStringList imagen{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=" + t};
    const QStringList tono{"-f", "lavfi", "-i", "sine=frequency=440:duration=" + t};
    const QStringList aac{"-c:a", "aac", "-b:a", "64k"};
    switch (forma) {
    case FormaDeMedio::hevcMov:
        return ffmpeg(imagen + tono + QStringList{"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                                                  "-pix_fmt", "yuv420p"} + aac + QStringList{"-f", "mov", ruta});
    case FormaDeMedio::h264Mp4:
        return ffmpeg(imagen + tono + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"} + aac
                      + QStringList{"-f", "mp4", ruta});
    case FormaDeMedio::aacM4a:
        return ffmpeg(tono + aac + QStringList{"-f", "ipod", ruta});
    case FormaDeMedio::codecRaro: {
        if (const QString e = hacerMedio(FormaDeMedio::h264Mp4, ruta, segundos); !e.isEmpty())
            return e;
        // The sample description's codec tag and its configuration box renamed:
        // the container stays whole, its video names a codec nobody decodes.
        QFile f(ruta);
        if (!f.open(QIODevice::ReadWrite))
            return f.errorString();
        QByteArray datos = f.readAll();
        if (!datos.contains("avc1") || !datos.contains("avcC"))
            return QStringLiteral("ffmpeg no escribió la descripción H.264 esperada");
        datos.replace("avc1", "zzz1").replace("avcC", "zzzC");
        f.seek(0);
        if (f.write(datos) != datos.size())
            return f.errorString();
        return {};
    }
    }
    return QStringLiteral("forma desconocida");
}

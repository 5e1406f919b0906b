/*
 * Makes short movies and sounds by running ffmpeg as a child process; a failed step's message is
 * handed up as the result, and an empty text means success. Turned films take two runs, an
 * encoding to a neighbouring file and a stream copy that adds the display matrix, and count as
 * done once ffprobe reads the same angle back.
 */
#include "MediosDePrueba.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Runs one of ffmpeg's tools; the empty text when it worked, else why not.
QString herramienta(const QString &nombre, const QStringList &argumentos, QByteArray *salida = nullptr)
{
    const QString programa = QStandardPaths::findExecutable(nombre);
    if (programa.isEmpty())
        return QStringLiteral("falta %1 (scripts/setup lo instala)").arg(nombre);
    QProcess p;
    // With `salida` the channels stay apart, so messages cannot mix into the text to parse;
    // without it they are merged and one read gets them all.
    p.setProcessChannelMode(salida ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(programa, QStringList{"-v", "error"} + argumentos);
    // The wait also fails when the program could not start or runs past two minutes. The exit code
    // means something only after a normal exit, hence the order.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return nombre + QStringLiteral(": ") + QString::fromUtf8(p.readAll() + p.readAllStandardError());
    if (salida)
        *salida = p.readAllStandardOutput();
    return {};
}

QString ffmpeg(const QStringList &argumentos)
{
    return herramienta(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y"} + argumentos);
}

} // namespace

QString hacerMedio(FormaDeMedio forma, const QString &ruta, double segundos, QSize tamano)
{
    const QString t = QString::number(segundos);
    const QStringList imagen{"-f", "lavfi", "-i",
                             QStringLiteral("testsrc=size=%1x%2:rate=30:duration=").arg(tamano.width()).arg(tamano.height()) + t};
    const QStringList tono{"-f", "lavfi", "-i", "sine=frequency=440:duration=" + t};
    const QStringList aac{"-c:a", "aac", "-b:a", "64k"};
    switch (forma) {
    case FormaDeMedio::hevcMov:
        // x265 logs on its own, so it needs its log level set besides ffmpeg's; yuv420p is asked
        // for because the test source is RGB.
        return ffmpeg(imagen + tono + QStringList{"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                                                  "-pix_fmt", "yuv420p"} + aac + QStringList{"-f", "mov", ruta});
    case FormaDeMedio::h264Mp4:
        return ffmpeg(imagen + tono + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"} + aac
                      + QStringList{"-f", "mp4", ruta});
    case FormaDeMedio::aacM4a:
        return ffmpeg(tono + aac + QStringList{"-f", "ipod", ruta});
    case FormaDeMedio::codecRaro: {
        if (const QString e = hacerMedio(FormaDeMedio::h264Mp4, ruta, segundos, tamano); !e.isEmpty())
            return e;
        // The sample description's codec tag and its configuration box renamed:
        // the container stays whole, its video names a codec nobody decodes.
        QFile f(ruta);
        if (!f.open(QIODevice::ReadWrite))
            return f.errorString();
        QByteArray datos = f.readAll();
        // Checked first because replacing a missing name changes nothing and would leave an
        // ordinary H.264 film.
        if (!datos.contains("avc1") || !datos.contains("avcC"))
            return QStringLiteral("ffmpeg no escribió la descripción H.264 esperada");
        // Old and new names are four bytes long, so box sizes and offsets still hold and the write
        // from position 0 covers the whole file.
        datos.replace("avc1", "zzz1").replace("avcC", "zzzC");
        f.seek(0);
        if (f.write(datos) != datos.size())
            return f.errorString();
        return {};
    }
    }
    return QStringLiteral("forma desconocida");
}

namespace {

// `recto` written again at `ruta` with, in its track header, the display
// matrix that turns it `grados` clockwise; `recto` goes.
QString girar(const QString &recto, const QString &ruta, int grados, bool hevc)
{
    // This ffmpeg writes the matrix when the stream is copied with a "rotate"
    // tag, which it counts the other way round from the clockwise turn.
    const QString e = ffmpeg({"-i", recto, "-c", "copy", "-metadata:s:v:0",
                              QStringLiteral("rotate=%1").arg((360 - grados) % 360), "-f", hevc ? "mov" : "mp4", ruta});
    // Removed before the result is looked at, so it goes on failure too.
    QFile::remove(recto);
    if (!e.isEmpty())
        return e;
    // What the file says, read back by ffprobe, whose angle is counter-clockwise.
    QByteArray dicho;
    if (const QString e2 = herramienta(QStringLiteral("ffprobe"), {"-select_streams", "v:0", "-show_entries",
                                                                   "stream_side_data=rotation", "-of", "csv=p=0", ruta},
                                       &dicho);
        !e2.isEmpty())
        return e2;
    // For 90 the tag above is 270 and ffprobe says -90: 360 + 90 = 450, which leaves 90. When no
    // rotation is printed the text reads as 0, which passes only if 0 was asked for. The result
    // lies in 0 to 359, so `grados` must too.
    const int leido = (360 - dicho.trimmed().toInt() % 360) % 360;
    if (leido != grados)
        return QStringLiteral("ffmpeg escribió un giro de %1 grados, no de %2 (ffprobe: %3)")
            .arg(leido)
            .arg(grados)
            .arg(QString::fromUtf8(dicho.trimmed()));
    return {};
}

} // namespace

QString hacerVideoGirado(const QString &ruta, int grados, bool hevc, double segundos)
{
    const QString t = QString::number(segundos);
    // No -f is given for this file, so its extension chooses the container.
    const QString recto = ruta + QStringLiteral(".recto") + (hevc ? QStringLiteral(".mov") : QStringLiteral(".mp4"));
    // The corner block tells the four turns apart: at 90 it shows at the top right.
    const QStringList imagen{"-f", "lavfi", "-i",
                             "color=c=blue:size=320x180:rate=30:duration=" + t
                                 + ",drawbox=x=0:y=0:w=80:h=60:color=red:t=fill"};
    const QStringList codec = hevc ? QStringList{"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1"}
                                   : QStringList{"-c:v", "libx264"};
    if (const QString e = ffmpeg(imagen + codec + QStringList{"-pix_fmt", "yuv420p", recto}); !e.isEmpty())
        return e;
    return girar(recto, ruta, grados, hevc);
}

QString hacerVideoDeImagen(const QString &png, const QString &ruta, bool diezBits, int grados, double segundos)
{
    const QString recto = grados == 0 ? ruta : ruta + QStringLiteral(".recto.mov");
    QStringList color;
    // A picture whose size cannot be read gives height -1, so it goes without these options and
    // the error is left to ffmpeg. The scale filter converts the pixels while the other three
    // options only tag them, so both must name BT.709.
    if (QImageReader(png).size().height() >= 720)
        color = {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                 "-color_trc", "bt709"};
    // -loop 1 repeats the picture without end, so -t must bound it: 1.0 s at 30 a second is 30
    // pictures. With no turn the film is already at `ruta`, and `e` is returned even when empty.
    if (const QString e = ffmpeg(QStringList{"-loop", "1", "-framerate", "30", "-i", png, "-t", QString::number(segundos)} + color
                                 + QStringList{"-pix_fmt", diezBits ? "yuv420p10le" : "yuv420p", "-c:v", "libx265",
                                               "-preset", "ultrafast", "-x265-params", "lossless=1:log-level=error",
                                               "-tag:v", "hvc1", recto});
        !e.isEmpty() || grados == 0)
        return e;
    return girar(recto, ruta, grados, true);
}

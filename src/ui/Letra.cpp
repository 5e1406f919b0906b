#include "ui/Letra.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::once_flag configuracionLeida;

// Fontconfig does not serialise its own first load: two threads asking at
// once would both read every file. The one who comes second waits instead.
void leerConfiguracion()
{
    std::call_once(configuracionLeida, [] { FcInit(); });
}

QFont construir(QFontDatabase::SystemFont tipo, qreal tamano, QFont::Weight peso)
{
    // Every text the window measures comes after its first font.
    leerConfiguracion();
    QFont f(QFontDatabase::systemFont(tipo).family());
    if (tipo == QFontDatabase::FixedFont) {
        f.setStyleHint(QFont::Monospace);
        // The desktop's "monospace" can be a font Qt does not lay out as one
        // (Noto Sans Mono, with its double-width signs, arrives with Ghostscript
        // and libvips): then the log's columns would not line up. DejaVu Sans
        // Mono comes with the set-up.
        if (!QFontInfo(f).fixedPitch()) {
            QFont dejavu(QStringLiteral("DejaVu Sans Mono"));
            dejavu.setStyleHint(QFont::Monospace);
            if (QFontInfo(dejavu).fixedPitch())
                f = dejavu;
        }
    }
    // QFont takes whole pixels; the few fractional sizes round to the nearest.
    f.setPixelSize(std::max(1, int(std::lround(tamano))));
    f.setWeight(peso);
    return f;
}

} // namespace

// Function-local statics: built once, even when two threads ask first at once.
const QFont &Letra::titulo()
{
    static const QFont f = construir(QFontDatabase::GeneralFont, 28, QFont::Bold);
    return f;
}

const QFont &Letra::seccion()
{
    static const QFont f = construir(QFontDatabase::GeneralFont, 20, QFont::DemiBold);
    return f;
}

const QFont &Letra::normal()
{
    static const QFont f = construir(QFontDatabase::GeneralFont, 17, QFont::Normal);
    return f;
}

const QFont &Letra::boton()
{
    static const QFont f = construir(QFontDatabase::GeneralFont, 17, QFont::DemiBold);
    return f;
}

const QFont &Letra::pequena()
{
    static const QFont f = construir(QFontDatabase::GeneralFont, 14, QFont::Normal);
    return f;
}

const QFont &Letra::registro()
{
    static const QFont f = construir(QFontDatabase::FixedFont, 13, QFont::Normal);
    return f;
}

QFont Letra::sistema(qreal tamano, QFont::Weight peso)
{
    return construir(QFontDatabase::GeneralFont, tamano, peso);
}

void Letra::adelantar()
{
    // Qt's font database starts from fontconfig's current configuration:
    // once loaded here, Qt finds it there. Loading it reads every file under
    // /etc/fonts and the font caches, which is most of the first measurement.
    // The global pool is waited for before Qt is torn down.
    QThreadPool::globalInstance()->start(leerConfiguracion);
}

// The colour emoji's bitmaps, every one of the installed colour font's, taken
// as FreeType gives them (FT_Load_Glyph with FT_LOAD_COLOR, through libpng)
// and as MapaDeEmoji unpacks them from the font's tables, rounds interleaved
// (BENCH_RONDAS, 5 unless said), on the calling thread's processor clock.
// Goal: half FreeType's time at most. The last line starts with the ratio
// (median of ours over median of FreeType's). Before it, each bitmap shrunk
// to the text viewer's emoji (15 px) at densities 1 and 2, as the pictures
// are made: unpacked whole and shrunk by QImage::transformed, against shrunk
// by Reduccion as it is unpacked, the same bytes.
#include "ui/MapaDeEmoji.h"
#include "ui/Reduccion.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace {

double procesadorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

}

int main()
{
    const QByteArray ruta = QFile::encodeName(MapaDeEmoji::letraInstalada());
    FT_Library biblioteca = nullptr;
    FT_Face cara = nullptr;
    if (ruta.isEmpty() || FT_Init_FreeType(&biblioteca) != 0 || FT_New_Face(biblioteca, ruta.constData(), 0, &cara) != 0
        || cara->num_fixed_sizes < 1 || FT_Select_Size(cara, 0) != 0) {
        std::printf("no hay letra de emoji en color de mapas de bits\n");
        return 1;
    }
    FT_ULong largo = 0;
    FT_Load_Sfnt_Table(cara, TTAG_CBLC, 0, nullptr, &largo);
    QByteArray cblc(qsizetype(largo), Qt::Uninitialized);
    FT_Load_Sfnt_Table(cara, TTAG_CBLC, 0, reinterpret_cast<FT_Byte *>(cblc.data()), &largo);
    const int estampa = MapaDeEmoji::estampa(cblc, 0);

    const int rondas = qEnvironmentVariableIntValue("BENCH_RONDAS") > 0 ? qEnvironmentVariableIntValue("BENCH_RONDAS") : 5;
    QList<double> suyos;
    QList<double> nuestros;
    int mapas = 0;
    int leidos = 0;
    for (int r = 0; r < rondas; ++r) {
        mapas = 0;
        double t = procesadorMs();
        for (FT_Long g = 0; g < cara->num_glyphs; ++g)
            mapas += FT_Load_Glyph(cara, FT_UInt(g), FT_LOAD_COLOR) == 0 && cara->glyph->bitmap.width > 0;
        suyos.append((procesadorMs() - t) * 1000 / std::max(1, mapas));
        leidos = 0;
        t = procesadorMs();
        for (FT_Long g = 0; g < cara->num_glyphs; ++g)
            leidos += MapaDeEmoji::deLaCara(cara, cblc, estampa, quint32(g)).has_value();
        nuestros.append((procesadorMs() - t) * 1000 / std::max(1, mapas));
    }
    // Shrunk to the screen's size, as the pictures are: the strike by the
    // letter's size over the strike's, kept in 1/64, then by the density.
    for (const qreal proporcion : {1.0, 2.0}) {
        QTransform escala = QTransform::fromScale(proporcion, proporcion);
        escala.scale(int(15.0 / cara->available_sizes[0].height * 64) / 64.0,
                     int(15.0 / cara->available_sizes[0].height * 64) / 64.0);
        QList<double> conQt;
        QList<double> encogidos;
        int distintos = 0;
        int hechos = 0;
        for (int r = 0; r < rondas; ++r) {
            QList<QImage> deQt;
            double t = procesadorMs();
            for (FT_Long g = 0; g < cara->num_glyphs; ++g) {
                if (const auto m = MapaDeEmoji::deLaCara(cara, cblc, estampa, quint32(g)))
                    deQt.append(m->imagen.transformed(escala, Qt::SmoothTransformation));
            }
            conQt.append((procesadorMs() - t) * 1000 / std::max<qsizetype>(1, deQt.size()));
            QList<QImage> nuestras;
            Reduccion::Encogedor encogedor;
            t = procesadorMs();
            for (FT_Long g = 0; g < cara->num_glyphs; ++g) {
                const auto registro = MapaDeEmoji::registroDeLaCara(cara, cblc, estampa, quint32(g));
                if (registro && encogedor.empezar(QSize(registro->ancho, registro->alto), escala)
                    && MapaDeEmoji::encogerPng(registro->png, registro->ancho, registro->alto, encogedor)) {
                    QImage hecha(encogedor.tamano(), QImage::Format_ARGB32_Premultiplied);
                    encogedor.escribir(hecha, QPoint(0, 0));
                    nuestras.append(hecha);
                }
            }
            encogidos.append((procesadorMs() - t) * 1000 / std::max<qsizetype>(1, nuestras.size()));
            hechos = int(nuestras.size());
            distintos = nuestras.size() == deQt.size() ? 0 : int(std::abs(nuestras.size() - deQt.size()));
            for (qsizetype i = 0; i < std::min(nuestras.size(), deQt.size()); ++i)
                distintos += nuestras.at(i) != deQt.at(i);
        }
        std::printf("%.2f veces el tiempo de desplegar y encoger con Qt cada mapa a 15 px, densidad %g: %.1f/%.1f µs "
                    "desplegado entero y encogido por Qt, %.1f/%.1f µs encogido al desplegarse (mín./mediana de %d "
                    "rondas; %d encogidos, %d distintos de los de Qt)\n",
                    mediana(encogidos) / mediana(conQt), proporcion, *std::min_element(conQt.begin(), conQt.end()),
                    mediana(conQt), *std::min_element(encogidos.begin(), encogidos.end()), mediana(encogidos), rondas,
                    hechos, distintos);
    }
    std::printf("%.2f veces el tiempo de FreeType por mapa de emoji: %.1f/%.1f µs con FreeType, %.1f/%.1f µs leídos "
                "de las tablas (mín./mediana de %d rondas; %d mapas, %d leídos de las tablas; meta: 0.5 como mucho)\n",
                mediana(nuestros) / mediana(suyos), *std::min_element(suyos.begin(), suyos.end()), mediana(suyos),
                *std::min_element(nuestros.begin(), nuestros.end()), mediana(nuestros), rondas, mapas, leidos);
    FT_Done_Face(cara);
    FT_Done_FreeType(biblioteca);
    return 0;
}

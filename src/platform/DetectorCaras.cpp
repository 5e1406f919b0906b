#include "platform/DetectorCaras.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>

namespace {

using namespace dlib;

using Escaner = frontal_face_detector::image_scanner_type;
using Piramide = Escaner::pyramid_type;

// The detector's filters, made once from its weights (they go through an SVD
// each) and only read afterwards.
struct Filtros
{
    frontal_face_detector detector = get_frontal_face_detector();
    std::vector<Escaner::fhog_filterbank> bancos;
    std::vector<double> umbrales;

    Filtros()
    {
        const Escaner &e = detector.get_scanner();
        for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
            bancos.push_back(e.build_fhog_filterbank(detector.get_w(i)));
            umbrales.push_back(detector.get_w(i)(e.get_num_dimensions()));
        }
    }
};

const Filtros &filtros()
{
    static const Filtros f;
    return f;
}

// Rows of a grey picture, seen by dlib's feature extractor as a picture of
// their own.
struct Filas
{
    const unsigned char *datos = nullptr;
    long filas = 0, columnas = 0, paso = 0;
};

long num_rows(const Filas &f)
{
    return f.filas;
}
long num_columns(const Filas &f)
{
    return f.columnas;
}
const void *image_data(const Filas &f)
{
    return f.datos;
}
long width_step(const Filas &f)
{
    return f.paso;
}

}

namespace dlib {
template<>
struct image_traits<Filas>
{
    typedef unsigned char pixel_type;
};
}

namespace {

// The detections of one level under every filter, as dlib's scan of the
// whole pyramid finds them on that level, in its raster order. `rasgos` may
// be a band of the level's features that starts at row `desde`: only the
// rows of the scores from `primera` on are taken (those before were taken
// from the band before).
long buscarEnNivel(const Filtros &f, const dlib::array<array2d<float>> &rasgos, unsigned long nivel,
                   array2d<float> &saliencia, std::vector<std::vector<std::pair<double, rectangle>>> &porFiltro,
                   void (*entrePasos)(), long desde = 0, long primera = 0)
{
    long siguiente = primera;
    const Escaner &e = f.detector.get_scanner();
    const long alto = long(e.get_fhog_window_height());
    const long ancho = long(e.get_fhog_window_width());
    const long relleno = long(e.get_padding());
    const Piramide piramide;
    for (std::size_t i = 0; i < f.bancos.size(); ++i) {
        if (entrePasos)
            entrePasos();
        const rectangle area = impl::apply_filters_to_fhog(f.bancos[i], rasgos, saliencia);
        if (!area.is_empty())
            siguiente = std::max(siguiente, area.bottom() + desde + 1);
        for (long r = std::max(area.top(), primera - desde); r <= area.bottom(); ++r) {
            for (long c = area.left(); c <= area.right(); ++c) {
                if (saliencia[r][c] < f.umbrales[i])
                    continue;
                rectangle caja = e.get_feature_extractor().feats_to_image(
                    centered_rect(point(c, r + desde), ancho - 2 * relleno, alto - 2 * relleno), int(e.get_cell_size()),
                    int(alto), int(ancho));
                porFiltro[i].emplace_back(saliencia[r][c], piramide.rect_up(caja, nivel));
            }
        }
    }
    return siguiente;
}

// The features of a level in bands of rows, each band scanned as soon as it
// is made: the features of a whole enlarged photo (31 planes of floats, some
// 4 MB, with dlib's histograms of it, 2 MB more) are never held at once.
// Each band's features are dlib's own, to the bit: they are extracted from
// the rows of the picture that every cell of the band reads (its gradients,
// the histograms it is spread over, the blocks it is normalised by), which
// are added up in the same order as in the whole picture; the filters read
// the last rows of the band before, kept, and each row's scores are those of
// the whole level, found in the same order.
void buscarPorBandas(const Filtros &f, const array2d<unsigned char> &img, unsigned long nivel, long filasPorBanda,
                     std::vector<std::vector<std::pair<double, rectangle>>> &porFiltro, void (*entrePasos)())
{
    const Escaner &e = f.detector.get_scanner();
    const long celda = long(e.get_cell_size());
    const long alto = long(e.get_fhog_window_height());
    const long ancho = long(e.get_fhog_window_width());
    // The level's features as dlib lays them out: its cells but the outer
    // ones, within (alto - 1) rows and (ancho - 1) columns of zeros.
    const long filasRasgos = long(float(img.nr()) / float(celda) + 0.5f) - 2;
    const long columnas = long(float(img.nc()) / float(celda) + 0.5f) - 2 + ancho - 1;
    const long arriba = (alto - 1) / 2;
    const long planos = filasRasgos + alto - 1;
    const long guardadas = alto - 1;
    dlib::array<array2d<float>> banda(31), anterior(31), hechos;
    array2d<float> saliencia;
    long desde = 0, primera = 0, nuevas = 0;
    while (true) {
        // Plane rows [desde, hasta); those before `nuevas` were the band
        // before's.
        const long hasta = std::min(planos, std::max(nuevas + filasPorBanda, desde + alto));
        const long a = std::clamp(nuevas - arriba, 0L, filasRasgos);
        const long b = std::clamp(hasta - arriba, 0L, filasRasgos);
        if (entrePasos)
            entrePasos();
        // Cell rows [a - 1, b + 3) of the picture: feature rows a to b - 1
        // read only those, and the first is read by none.
        const long c0 = std::max(0L, a - 1);
        if (a < b) {
            const long y0 = c0 * celda;
            const long y1 = std::min(img.nr(), (b + 3) * celda);
            const Filas filas{&img[y0][0], y1 - y0, img.nc(), img.nc()};
            e.get_feature_extractor()(filas, hechos, int(celda), 1, int(ancho));
        }
        for (long k = 0; k < 31; ++k) {
            banda[k].set_size(hasta - desde, columnas);
            for (long r = desde; r < hasta; ++r) {
                float *fila = &banda[k][r - desde][0];
                const long h = r - arriba;
                if (r < nuevas)
                    std::copy_n(&anterior[k][r - desde][0], columnas, fila);
                else if (h >= 0 && h < filasRasgos)
                    std::copy_n(&hechos[k][h - c0][0], columnas, fila);
                else
                    std::fill_n(fila, columnas, 0.0f);
            }
            if (a < b)
                hechos[k].clear();
        }
        primera = buscarEnNivel(f, banda, nivel, saliencia, porFiltro, entrePasos, desde, primera);
        if (hasta == planos)
            break;
        // The filters of the next band's first scores read these rows.
        desde = hasta - guardadas;
        for (long k = 0; k < 31; ++k) {
            anterior[k].set_size(guardadas, columnas);
            for (long r = 0; r < guardadas; ++r)
                std::copy_n(&banda[k][banda[k].nr() - guardadas + r][0], columnas, &anterior[k][r][0]);
            banda[k].clear();
        }
        nuevas = hasta;
    }
}

}

std::vector<rectangle> DetectorCaras::detectar(array2d<unsigned char> &&gris, void (*entrePasos)(), Bandas bandas,
                                          std::vector<double> *confianzas)
{
    const Filtros &f = filtros();
    const Escaner &e = f.detector.get_scanner();
    const int celda = int(e.get_cell_size());
    const int alto = int(e.get_fhog_window_height());
    const int ancho = int(e.get_fhog_window_width());
    const Piramide piramide;

    // As many levels as dlib's scanner makes of this picture.
    unsigned long niveles = 0;
    rectangle r = get_rect(gris);
    do {
        r = piramide.rect_down(r);
        ++niveles;
    } while (r.width() >= e.get_min_pyramid_layer_width() && r.height() >= e.get_min_pyramid_layer_height()
             && niveles < e.get_max_pyramid_levels());

    std::vector<std::vector<std::pair<double, rectangle>>> porFiltro(f.bancos.size());
    dlib::array<array2d<float>> rasgos;
    array2d<float> saliencia;
    array2d<unsigned char> menor, siguiente;
    for (unsigned long nivel = 0; nivel < niveles; ++nivel) {
        if (entrePasos)
            entrePasos();
        if (nivel > 0) {
            piramide(nivel == 1 ? gris : menor, siguiente);
            swap(menor, siguiente);
            if (nivel == 1)
                gris.clear();
        }
        const array2d<unsigned char> &img = nivel == 0 ? gris : menor;
        if (const long filas = long(float(img.nr()) / float(celda) + 0.5f) - 2;
            filas > bandas.desde && filas > bandas.filas) {
            rasgos.clear();
            const long cuantas = (filas + bandas.filas - 1) / std::max(1L, bandas.filas);
            buscarPorBandas(f, img, nivel, (filas + cuantas - 1) / cuantas, porFiltro, entrePasos);
            continue;
        }
        e.get_feature_extractor()(img, rasgos, celda, alto, ancho);
        buscarEnNivel(f, rasgos, nivel, saliencia, porFiltro, entrePasos);
    }

    // What dlib's detector does with the detections of all levels: each
    // filter's sorted, all of them sorted by confidence, then every box that
    // overlaps a better one dropped.
    std::vector<rect_detection> todas;
    for (std::size_t i = 0; i < porFiltro.size(); ++i) {
        std::sort(porFiltro[i].rbegin(), porFiltro[i].rend(), impl::compare_pair_rect);
        for (const auto &[puntos, caja] : porFiltro[i]) {
            rect_detection d;
            d.detection_confidence = puntos - f.umbrales[i];
            d.weight_index = i;
            d.rect = caja;
            todas.push_back(d);
        }
    }
    if (f.bancos.size() > 1)
        std::sort(todas.rbegin(), todas.rend());
    const test_box_overlap solapa = f.detector.get_overlap_tester();
    std::vector<rectangle> caras;
    std::vector<rect_detection> elegidas;
    for (const rect_detection &d : todas) {
        if (std::any_of(elegidas.cbegin(), elegidas.cend(), [&](const rect_detection &o) { return solapa(o.rect, d.rect); }))
            continue;
        elegidas.push_back(d);
        caras.push_back(d.rect);
        if (confianzas)
            confianzas->push_back(d.detection_confidence);
    }
    return caras;
}

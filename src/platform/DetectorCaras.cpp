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

// The detections of one level under every filter, as dlib's scan of the
// whole pyramid finds them on that level, in its raster order.
void buscarEnNivel(const Filtros &f, const dlib::array<array2d<float>> &rasgos, unsigned long nivel,
                   array2d<float> &saliencia, std::vector<std::vector<std::pair<double, rectangle>>> &porFiltro,
                   void (*entrePasos)())
{
    const Escaner &e = f.detector.get_scanner();
    const long alto = long(e.get_fhog_window_height());
    const long ancho = long(e.get_fhog_window_width());
    const long relleno = long(e.get_padding());
    const Piramide piramide;
    for (std::size_t i = 0; i < f.bancos.size(); ++i) {
        if (entrePasos)
            entrePasos();
        const rectangle area = impl::apply_filters_to_fhog(f.bancos[i], rasgos, saliencia);
        for (long r = area.top(); r <= area.bottom(); ++r) {
            for (long c = area.left(); c <= area.right(); ++c) {
                if (saliencia[r][c] < f.umbrales[i])
                    continue;
                rectangle caja = e.get_feature_extractor().feats_to_image(
                    centered_rect(point(c, r), ancho - 2 * relleno, alto - 2 * relleno), int(e.get_cell_size()),
                    int(alto), int(ancho));
                porFiltro[i].emplace_back(saliencia[r][c], piramide.rect_up(caja, nivel));
            }
        }
    }
}

}

std::vector<rectangle> DetectorCaras::detectar(array2d<unsigned char> &&gris, void (*entrePasos)())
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
        if (nivel == 0) {
            e.get_feature_extractor()(gris, rasgos, celda, alto, ancho);
        } else {
            piramide(nivel == 1 ? gris : menor, siguiente);
            swap(menor, siguiente);
            if (nivel == 1)
                gris.clear();
            e.get_feature_extractor()(menor, rasgos, celda, alto, ancho);
        }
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
    }
    return caras;
}

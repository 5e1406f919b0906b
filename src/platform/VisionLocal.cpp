#include "platform/VisionLocal.h"

#include "platform/DetectorCaras.h"
#include "platform/Escalado.h"

#include <QColor>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>
#include <QRegularExpression>
#include <QSemaphore>

#include <dlib/dnn.h>
#include <dlib/image_processing.h>
#include <dlib/image_transforms.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dlib;

// The network of dlib's face-recognition example (public domain): the layer
// layout that the model file was trained with.
template<template<int, template<typename> class, int, typename> class block, int N,
         template<typename> class BN, typename SUBNET>
using residual = add_prev1<block<N, BN, 1, tag1<SUBNET>>>;
template<template<int, template<typename> class, int, typename> class block, int N,
         template<typename> class BN, typename SUBNET>
using residual_down = add_prev2<avg_pool<2, 2, 2, 2, skip1<tag2<block<N, BN, 2, tag1<SUBNET>>>>>>;
template<int N, template<typename> class BN, int stride, typename SUBNET>
using block = BN<con<N, 3, 3, 1, 1, relu<BN<con<N, 3, 3, stride, stride, SUBNET>>>>>;
template<int N, typename SUBNET> using ares = relu<residual<block, N, affine, SUBNET>>;
template<int N, typename SUBNET> using ares_down = relu<residual_down<block, N, affine, SUBNET>>;
template<typename SUBNET> using alevel0 = ares_down<256, SUBNET>;
template<typename SUBNET> using alevel1 = ares<256, ares<256, ares_down<256, SUBNET>>>;
template<typename SUBNET> using alevel2 = ares<128, ares<128, ares_down<128, SUBNET>>>;
template<typename SUBNET> using alevel3 = ares<64, ares<64, ares<64, ares_down<64, SUBNET>>>>;
template<typename SUBNET> using alevel4 = ares<32, ares<32, ares<32, SUBNET>>>;
using RedCaras = loss_metric<fc_no_bias<128, avg_pool_everything<alevel0<alevel1<alevel2<alevel3<alevel4<
    max_pool<3, 3, 2, 2, relu<affine<con<32, 7, 7, 2, 2, input_rgb_image_sized<150>>>>>>>>>>>>>;

const char *archivoRed = "dlib_face_recognition_resnet_model_v1.dat";
const char *archivoAlineador = "shape_predictor_5_face_landmarks.dat";

}

// The face network and the OCR engine are not safe to share between
// threads at once, and each takes tens of megabytes: one per
// worker thread, kept for the thread's life, made an analysis of a folder
// take hundreds of megabytes. Each call borrows one that no other call is using,
// made when none is free up to a bound (then it waits for one), and the
// ones made go when the analysis that needed them ends (soltar). Only some
// photos need them (faces, documents), so a few serve every worker.
class Alineador;

struct JuegoRed
{
    QString modelos;
    bool probada = false;
    std::unique_ptr<RedCaras> red;
    std::shared_ptr<const Alineador> alineador;
};

struct JuegoOcr
{
    bool probado = false;
    std::unique_ptr<tesseract::TessBaseAPI> ocr;

    JuegoOcr() = default;
    JuegoOcr(const JuegoOcr &) = delete;
    JuegoOcr &operator=(const JuegoOcr &) = delete;
    // The engine's word lists (some 5.5 MB for Spanish and English) live in
    // Tesseract's cache for the whole process, not in the engine: the engine
    // only gives up its claim on them. Once no engine uses them they go too,
    // or they stay after the analysis that needed them for the whole session.
    ~JuegoOcr()
    {
        if (!ocr)
            return;
        ocr.reset();
        tesseract::TessBaseAPI::ClearPersistentCache();
    }
};

namespace {

template<typename T>
class Reserva
{
public:
    explicit Reserva(int maximo)
        : maximo(maximo)
    {
    }

    // What a call holds while it runs.
    class Prestado
    {
    public:
        explicit Prestado(Reserva &r)
            : reserva(r)
        {
            QMutexLocker l(&reserva.cerrojo);
            while (reserva.libres.empty() && reserva.hechos >= reserva.maximo)
                reserva.devuelto.wait(&reserva.cerrojo);
            generacion = reserva.generacion;
            if (!reserva.libres.empty()) {
                juego = std::move(reserva.libres.back());
                reserva.libres.pop_back();
            } else {
                ++reserva.hechos;
                juego = std::make_unique<T>();
            }
        }
        ~Prestado()
        {
            std::unique_ptr<T> sobra;
            {
                QMutexLocker l(&reserva.cerrojo);
                // Made before the last release: the analysis it served has ended.
                if (reserva.generacion == generacion)
                    reserva.libres.push_back(std::move(juego));
                else
                    sobra = std::move(juego);
                if (sobra)
                    --reserva.hechos;
                reserva.devuelto.wakeOne();
            }
        }
        T *operator->() const { return juego.get(); }
        T &operator*() const { return *juego; }

    private:
        Reserva &reserva;
        std::unique_ptr<T> juego;
        quint64 generacion = 0;
    };

    void soltar()
    {
        std::vector<std::unique_ptr<T>> van;
        QMutexLocker l(&cerrojo);
        van.swap(libres);
        hechos -= int(van.size());
        ++generacion;
        l.unlock();
    }

    int guardados() const
    {
        QMutexLocker l(&cerrojo);
        return int(libres.size());
    }

private:
    mutable QMutex cerrojo;
    QWaitCondition devuelto;
    std::vector<std::unique_ptr<T>> libres;
    int hechos = 0;   // made and not yet freed, lent or kept
    const int maximo;
    quint64 generacion = 0;
};

// A face print takes a tenth of a photo's analysis, and only the largest
// face of a photo gets one: one network (23 MB of weights) keeps every
// worker busy. So does one text engine (some 23 MB, most of it tables the
// LSTM never reads) now that each reading runs on its own thread: a second
// made the analysis no faster.
constexpr int kRedes = 1;
constexpr int kLectores = 1;

// The face detector's working memory (the enlarged grey picture, one
// level's features and scores: some 7 MB for an 800-pixel photo) is the
// largest of an analysis that no model holds. With a worker per core each
// held its own at once; a few turns keep the memory down while decoding,
// text and labels stay as parallel as before.
QSemaphore &detectores()
{
    static QSemaphore s(VisionLocal::kDetectoresALaVez);
    return s;
}

std::atomic<int> detectandoAhora{0};

std::atomic<VisionLocal::Ceder> cesion{nullptr};

// Models and engines made, each counted once its first use is over (the
// text engine reads its word lists at its first reading, the detector makes
// its filters at its first detection).
std::atomic<int> hechas{0};
std::atomic<bool> filtrosHechos{false};

// Between two steps of a long stage, holding no lock: see ponerCesion.
void ceder()
{
    if (const VisionLocal::Ceder c = cesion.load(std::memory_order_relaxed))
        c();
}
std::atomic<int> detectandoPico{0};

struct Turno
{
    Turno()
    {
        detectores().acquire();
        const int n = ++detectandoAhora;
        int pico = detectandoPico.load();
        while (n > pico && !detectandoPico.compare_exchange_weak(pico, n)) {
        }
    }
    ~Turno()
    {
        --detectandoAhora;
        detectores().release();
    }
    Turno(const Turno &) = delete;
    Turno &operator=(const Turno &) = delete;
};

// The last answers of the calling thread: the analysis asks twice about one
// thumbnail.
struct Hilo
{
    qint64 claveCaras = 0;
    QList<QRectF> caras;
    qint64 claveTexto = 0;
    QStringList texto;
};

Hilo &hilo()
{
    thread_local Hilo h;
    return h;
}

// The serial OpenBLAS that dlib's matrices call keeps its work buffers in one
// table it takes no lock for: two threads in it at once could be given the
// same buffer and each spoil the other's numbers. Every call into dlib that
// may reach BLAS or LAPACK (the aligner and the chip's transform solve small
// systems, the network multiplies) holds this, whichever instance makes it.
QMutex &enBlas()
{
    static QMutex m;
    return m;
}

}

// dlib's shape predictor, read from its own file and walked as dlib walks
// it, with its trees held flat. dlib keeps each leaf (ten numbers) in a block
// of its own and each split in 24 bytes: some 10 MB for the five-point
// model, most of it the heap's bookkeeping, where the numbers themselves
// take 6. The points it finds are the same to the bit: the same pixels are
// read (dlib's own code reads them), the same comparisons made and the
// leaves added in the same order.
class Alineador
{
public:
    // Throws serialization_error when the file is not a shape predictor.
    explicit Alineador(std::istream &in)
    {
        int version = 0;
        dlib::deserialize(version, in);
        if (version != 1)
            throw serialization_error("shape predictor: unknown version");
        dlib::deserialize(inicial, in);
        if (inicial.size() == 0 || inicial.size() % 2 != 0)
            throw serialization_error("shape predictor: no shape");
        unsigned long cascadas = 0;
        dlib::deserialize(cascadas, in);
        niveles.resize(cascadas);
        // Tree by tree: the whole forest made as dlib makes it would hold
        // what this saves, if only while it is read.
        impl::regression_tree arbol;
        for (Nivel &nivel : niveles) {
            unsigned long arboles = 0;
            dlib::deserialize(arboles, in);
            nivel.primero = arbolesDe.size();
            nivel.arboles = arboles;
            for (unsigned long i = 0; i < arboles; ++i) {
                deserialize(arbol, in);
                if (arbol.leaf_values.size() != arbol.splits.size() + 1)
                    throw serialization_error("shape predictor: a tree without its leaves");
                arbolesDe.push_back({divisiones.size(), hojas.size()});
                for (const impl::split_feature &d : arbol.splits) {
                    if (d.idx1 > UINT32_MAX || d.idx2 > UINT32_MAX)
                        throw serialization_error("shape predictor: a pixel out of reach");
                    divisiones.push_back({quint32(d.idx1), quint32(d.idx2), d.thresh});
                }
                for (const matrix<float, 0, 1> &h : arbol.leaf_values) {
                    if (h.size() != inicial.size())
                        throw serialization_error("shape predictor: a leaf of another shape");
                    hojas.insert(hojas.end(), h.begin(), h.end());
                }
            }
        }
        arbolesDe.push_back({divisiones.size(), hojas.size()});
        dlib::deserialize(anclas, in);
        dlib::deserialize(deltas, in);
        if (anclas.size() != cascadas || deltas.size() != cascadas)
            throw serialization_error("shape predictor: cascades without their pixels");
        // Every split reads pixels its cascade has.
        for (std::size_t n = 0; n < niveles.size(); ++n) {
            if (deltas[n].size() != anclas[n].size())
                throw serialization_error("shape predictor: pixels without their offsets");
            for (const unsigned long ancla : anclas[n])
                if (ancla >= static_cast<unsigned long>(inicial.size() / 2))
                    throw serialization_error("shape predictor: a pixel tied to no point");
            for (std::size_t d = arbolesDe[niveles[n].primero].division; d < arbolesDe[niveles[n].primero + niveles[n].arboles].division; ++d)
                if (divisiones[d].idx1 >= anclas[n].size() || divisiones[d].idx2 >= anclas[n].size())
                    throw serialization_error("shape predictor: a pixel out of reach");
        }
        divisiones.shrink_to_fit();
        hojas.shrink_to_fit();
    }

    // What dlib's shape_predictor::operator() gives for the same file.
    full_object_detection operator()(const matrix<rgb_pixel> &img, const rectangle &rect) const
    {
        matrix<float, 0, 1> forma = inicial;
        std::vector<float> pixeles;
        for (std::size_t n = 0; n < niveles.size(); ++n) {
            impl::extract_feature_pixel_values(img, rect, forma, inicial, anclas[n], deltas[n], pixeles);
            for (std::size_t a = niveles[n].primero; a < niveles[n].primero + niveles[n].arboles; ++a) {
                const std::size_t desde = arbolesDe[a].division;
                const std::size_t cuantas = arbolesDe[a + 1].division - desde;
                std::size_t i = 0;
                while (i < cuantas) {
                    const Division &d = divisiones[desde + i];
                    if (pixeles[d.idx1] - pixeles[d.idx2] > d.umbral)
                        i = 2 * i + 1;
                    else
                        i = 2 * i + 2;
                }
                const float *hoja = hojas.data() + arbolesDe[a].hoja + (i - cuantas) * std::size_t(inicial.size());
                for (long k = 0; k < forma.size(); ++k)
                    forma(k) += hoja[k];
            }
        }
        const point_transform_affine aImagen = impl::unnormalizing_tform(rect);
        std::vector<point> partes(std::size_t(forma.size() / 2));
        for (std::size_t i = 0; i < partes.size(); ++i)
            partes[i] = aImagen(impl::location(forma, i));
        return full_object_detection(rect, partes);
    }

private:
    struct Division
    {
        quint32 idx1, idx2;
        float umbral;
    };
    struct Inicio
    {
        std::size_t division, hoja;
    };
    struct Nivel
    {
        std::size_t primero = 0, arboles = 0;
    };
    matrix<float, 0, 1> inicial;
    std::vector<Nivel> niveles;
    // Where each tree starts, and one past the last.
    std::vector<Inicio> arbolesDe;
    std::vector<Division> divisiones;
    std::vector<float> hojas;
    std::vector<std::vector<unsigned long>> anclas;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
};

namespace {

// The aligner only reads itself while it works, and one serves every thread
// at once: the network sets share it, and it goes with the last of them.
std::shared_ptr<const Alineador> alineadorComun(const QString &ruta)
{
    static QMutex cerrojo;
    static std::weak_ptr<const Alineador> hecho;
    static QString de;
    QMutexLocker l(&cerrojo);
    if (auto a = hecho.lock(); a && de == ruta)
        return a;
    std::ifstream archivo(QFile::encodeName(ruta).toStdString(), std::ios::binary);
    if (!archivo)
        throw serialization_error("shape predictor: cannot be opened");
    auto a = std::make_shared<const Alineador>(archivo);
    hecho = a;
    de = ruta;
    return a;
}

bool cargarRed(JuegoRed &h, const QString &modelos)
{
    if (h.probada && h.modelos == modelos)
        return bool(h.red);
    h.probada = true;
    h.modelos = modelos;
    h.red.reset();
    h.alineador.reset();
    const QString red = modelos + QLatin1Char('/') + QLatin1String(archivoRed);
    const QString ali = modelos + QLatin1Char('/') + QLatin1String(archivoAlineador);
    if (!QFile::exists(red) || !QFile::exists(ali))
        return false;
    try {
        auto r = std::make_unique<RedCaras>();
        deserialize(QFile::encodeName(red).toStdString()) >> *r;
        h.alineador = alineadorComun(ali);
        h.red = std::move(r);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

matrix<rgb_pixel> enRgb(const QImage &imagen)
{
    const QImage rgb = Escalado::convertir(imagen, QImage::Format_RGB888);
    matrix<rgb_pixel> m(rgb.height(), rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *fila = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            m(y, x) = rgb_pixel(fila[3 * x], fila[3 * x + 1], fila[3 * x + 2]);
    }
    return m;
}

array2d<unsigned char> enGris(const QImage &imagen)
{
    const QImage gris = Escalado::convertir(imagen, QImage::Format_Grayscale8);
    array2d<unsigned char> m(gris.height(), gris.width());
    for (int y = 0; y < gris.height(); ++y) {
        const uchar *fila = gris.constScanLine(y);
        for (int x = 0; x < gris.width(); ++x)
            m[y][x] = fila[x];
    }
    return m;
}

// Tesseract answers words with a confidence; below this, what it reads in
// photos of things that are not text is noise.
constexpr float confianzaPalabra = 60;

QStringList leer(tesseract::TessBaseAPI &ocr, const QImage &imagen)
{
    // Tesseract splits each recognition over OpenMP threads that spin while
    // they wait; with one analysis per core already, they only fight each
    // other (minutes for one page on a busy machine), and lowered, each of
    // its steps waits until all four are given a processor. One thread each.
    // OpenMP keeps this limit per thread: it is set where the reading runs.
    omp_set_max_active_levels(0);
    const QImage gris = Escalado::convertir(imagen, QImage::Format_Grayscale8);
    ocr.SetImage(gris.constBits(), gris.width(), gris.height(), 1, int(gris.bytesPerLine()));
    // The engine asks its monitor whether to stop before each word it
    // recognises (a whole line, for the LSTM), holding no lock: the worker
    // stands aside there while the window waits for a processor. The
    // monitor never stops it. Given a monitor, the engine also runs its
    // output pass, which with the default settings changes nothing the
    // iterator below reads.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void *, int) {
        ceder();
        return false;
    };
    if (ocr.Recognize(&monitor) != 0)
        return {};
    QStringList lineas;
    QStringList linea;
    std::unique_ptr<tesseract::ResultIterator> it(ocr.GetIterator());
    if (!it)
        return {};
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !linea.isEmpty()) {
            lineas << linea.join(QLatin1Char(' '));
            linea.clear();
        }
        std::unique_ptr<char[]> palabra(it->GetUTF8Text(tesseract::RIL_WORD));
        if (palabra && it->Confidence(tesseract::RIL_WORD) >= confianzaPalabra) {
            const QString p = QString::fromUtf8(palabra.get()).trimmed();
            if (!p.isEmpty())
                linea << p;
        }
    } while (it->Next(tesseract::RIL_WORD));
    if (!linea.isEmpty())
        lineas << linea.join(QLatin1Char(' '));
    ocr.Clear();
    return lineas;
}

// The share of its part of the picture (top, bottom, all) that a scene
// must fill before its label is given.
constexpr double umbralEscena = 0.35;

// Pictures up to this side are enlarged for the face detector.
constexpr int ladoAmpliado = 800;

float acotar(double v)
{
    return float(qBound(0.0, v, 1.0));
}

}

VisionLocal::VisionLocal(QString carpetaModelos)
    : modelos(std::move(carpetaModelos)), reservas(std::make_unique<ReservasVision>())
{
}

VisionLocal::~VisionLocal() = default;

struct ReservasVision
{
    Reserva<JuegoRed> redes{kRedes};
    Reserva<JuegoOcr> lectores{kLectores};
};

void VisionLocal::soltar()
{
    reservas->redes.soltar();
    reservas->lectores.soltar();
}

int VisionLocal::detectoresALaVezPico()
{
    return detectandoPico.exchange(0);
}

int VisionLocal::cargas() const
{
    return hechas.load();
}

int VisionLocal::juegosGuardados() const
{
    return reservas->redes.guardados() + reservas->lectores.guardados();
}

bool VisionLocal::hayModelos() const
{
    return QFile::exists(modelos + QLatin1Char('/') + QLatin1String(archivoRed))
        && QFile::exists(modelos + QLatin1Char('/') + QLatin1String(archivoAlineador));
}

QList<QRectF> VisionLocal::caras(const QImage &miniatura)
{
    Hilo &h = hilo();
    if (h.claveCaras == miniatura.cacheKey() && h.claveCaras != 0)
        return h.caras;
    QList<QRectF> r;
    if (!miniatura.isNull()) {
        const Turno turno;
        array2d<unsigned char> gris = enGris(miniatura);
        ceder();
        // The detector looks for faces of 80 pixels and more: in an analysed
        // picture of 800 pixels, the faces of a group are 40 to 70. Doubled
        // once, they are found; the few faces that filled a larger picture
        // were found already.
        double escala = 1;
        if (std::max(miniatura.width(), miniatura.height()) <= ladoAmpliado) {
            pyramid_up(gris);
            escala = 2;
        }
        const double W = miniatura.width(), H = miniatura.height();
        for (const rectangle &c : DetectorCaras::detectar(std::move(gris), &ceder)) {
            QRectF px(c.left() / escala, c.top() / escala, c.width() / escala, c.height() / escala);
            px = px.intersected(QRectF(0, 0, W, H));
            if (px.isEmpty())
                continue;
            r << QRectF(px.x() / W, 1 - (px.y() + px.height()) / H, px.width() / W, px.height() / H);
        }
    }
    if (!miniatura.isNull() && !filtrosHechos.exchange(true))
        ++hechas;
    h.claveCaras = miniatura.cacheKey();
    h.caras = r;
    return r;
}

std::optional<Huella> VisionLocal::huella(const QImage &recorte, const QRect &cara)
{
    if (recorte.isNull() || cara.isEmpty())
        return std::nullopt;
    Reserva<JuegoRed>::Prestado h(reservas->redes);
    const bool nueva = !h->probada || h->modelos != modelos;
    if (!cargarRed(*h, modelos))
        return std::nullopt;
    if (nueva)
        ++hechas;
    try {
        const matrix<rgb_pixel> img = enRgb(recorte);
        matrix<rgb_pixel> chip;
        {
            const QMutexLocker blas(&enBlas());
            const full_object_detection forma =
                (*h->alineador)(img, rectangle(cara.left(), cara.top(), cara.right(), cara.bottom()));
            extract_image_chip(img, get_face_chip_details(forma, 150, 0.25), chip);
        }
        // The network holds no lock while it is lent; the workers that wait
        // for it are asleep meanwhile.
        ceder();
        const QMutexLocker blas(&enBlas());
        const matrix<float, 0, 1> v = (*h->red)(chip);
        // Each layer keeps its last output (some 3 MB in all) until the next
        // print: freed, the network holds only its weights between photos.
        h->red->clean();
        Huella r(int(v.size()));
        for (long i = 0; i < v.size(); ++i)
            r[int(i)] = v(i);
        return r;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QList<QPoint> VisionLocal::puntosDeCara(const QString &alineador, const QImage &imagen, const QRect &cara)
{
    QList<QPoint> r;
    try {
        const std::shared_ptr<const Alineador> a = alineadorComun(alineador);
        const matrix<rgb_pixel> img = enRgb(imagen);
        const QMutexLocker blas(&enBlas());
        const full_object_detection forma = (*a)(img, rectangle(cara.left(), cara.top(), cara.right(), cara.bottom()));
        for (unsigned long i = 0; i < forma.num_parts(); ++i)
            r << QPoint(int(forma.part(i).x()), int(forma.part(i).y()));
    } catch (const std::exception &) {
        return {};
    }
    return r;
}

std::optional<float> VisionLocal::distancia(const Huella &a, const Huella &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return std::nullopt;
    double s = 0;
    for (int i = 0; i < a.size(); ++i)
        s += double(a[i] - b[i]) * double(a[i] - b[i]);
    const double d = std::sqrt(s);
    if (!std::isfinite(d))
        return std::nullopt;
    return float(d);
}

QStringList VisionLocal::leerTexto(const QImage &miniatura)
{
    Hilo &h = hilo();
    if (h.claveTexto == miniatura.cacheKey() && h.claveTexto != 0)
        return h.texto;
    QStringList r;
    if (!miniatura.isNull()) {
        Reserva<JuegoOcr>::Prestado juego(reservas->lectores);
        const bool nuevo = !juego->probado;
        if (!juego->probado) {
            juego->probado = true;
            auto ocr = std::make_unique<tesseract::TessBaseAPI>();
            // Tesseract 5.3 makes its older recogniser's tables as well (the
            // lookalike characters and the adaptive templates, some 18 MB of
            // the engine), whatever the engine mode or variables: its
            // adaptive classifier is forced on, as the LSTM's page loop reads
            // it. Only a build without that recogniser leaves them out.
            if (ocr->Init(nullptr, "spa+eng", tesseract::OEM_LSTM_ONLY) == 0) {
                ocr->SetPageSegMode(tesseract::PSM_AUTO);
                ocr->SetVariable("debug_file", "/dev/null");
                juego->ocr = std::move(ocr);
            }
        }
        if (juego->ocr)
            r = leer(*juego->ocr, miniatura);
        if (nuevo && juego->ocr)
            ++hechas;
    }
    h.claveTexto = miniatura.cacheKey();
    h.texto = r;
    return r;
}

void VisionLocal::ponerCesion(Ceder c)
{
    cesion = c;
}

bool VisionLocal::tamanoDePantalla(const QSize &tamano)
{
    // Screen sizes in pixels of the phones whose screenshots people keep.
    static const QList<QSize> pantallas{
        {640, 960},   {640, 1136},  {750, 1334},  {828, 1792},  {1080, 1920}, {1080, 2340},
        {1125, 2436}, {1170, 2532}, {1179, 2556}, {1206, 2622}, {1242, 2208}, {1242, 2688},
        {1284, 2778}, {1290, 2796}, {1320, 2868}, {1080, 2400}, {1440, 3200}, {1440, 3120},
    };
    return pantallas.contains(tamano) || pantallas.contains(tamano.transposed());
}

QList<Clasificacion> VisionLocal::etiquetasDelTexto(const QStringList &lineas)
{
    static const QRegularExpression letras(QStringLiteral("\\p{L}{2,}"));
    static const QRegularExpression precio(QStringLiteral("\\d+[.,]\\d{2}\\b"));
    static const QRegularExpression deRecibo(
        QStringLiteral("\\b(total|subtotal|iva|importe|ticket|factura|efectivo|cambio|tarjeta|eur)\\b|€"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression deLibro(QStringLiteral("\\b(isbn|cap[ií]tulo|chapter)\\b"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    const QString todo = lineas.join(QLatin1Char(' '));
    int palabras = 0, mayusculas = 0, minusculas = 0;
    for (auto it = letras.globalMatch(todo); it.hasNext();) {
        const QString p = it.next().captured();
        ++palabras;
        for (QChar c : p)
            (c.isUpper() ? mayusculas : minusculas) += 1;
    }
    QList<Clasificacion> r;
    if (palabras < 2)
        return r;
    r << Clasificacion{QStringLiteral("text"), acotar(palabras / 6.0)};
    if (todo.size() > 40 && palabras >= 6)
        r << Clasificacion{QStringLiteral("document"), acotar(palabras / 20.0)};
    if (deRecibo.match(todo).hasMatch() && precio.match(todo).hasMatch())
        r << Clasificacion{QStringLiteral("receipt"), 0.9f};
    if (deLibro.match(todo).hasMatch())
        r << Clasificacion{QStringLiteral("book"), 0.8f};
    // A few words in capitals and nothing more: what signs say.
    if (palabras <= 6 && mayusculas >= 4 * qMax(1, minusculas))
        r << Clasificacion{QStringLiteral("sign"), 0.7f};
    return r;
}

QList<Clasificacion> VisionLocal::etiquetasDeColor(const QImage &miniatura, bool conTexto, const QList<QRectF> &caras)
{
    return etiquetasDeMuestra(muestraDeColor(miniatura), conTexto, caras);
}

QImage VisionLocal::muestraDeColor(const QImage &miniatura)
{
    if (miniatura.isNull())
        return {};
    return Escalado::convertir(Escalado::aTamano(miniatura, QSize(64, 64)), QImage::Format_RGB32);
}

QList<Clasificacion> VisionLocal::etiquetasDeMuestra(const QImage &p, bool conTexto, const QList<QRectF> &caras)
{
    QList<Clasificacion> r;
    if (p.isNull())
        return r;
    const int lado = p.width();
    // A face, its hair and its shoulders are no part of the scene: grown
    // half a face each side and above, a face and a half below.
    QList<QRect> fuera;
    for (const QRectF &c : caras) {
        const QRectF px(c.x() * lado, (1 - c.y() - c.height()) * lado, c.width() * lado, c.height() * lado);
        fuera << px.adjusted(-0.5 * px.width(), -0.5 * px.height(), 0.5 * px.width(), 1.5 * px.height()).toAlignedRect();
    }
    double luz = 0, luzArriba = 0, luzAbajo = 0;
    int vistos = 0, vistosTercio = 0, vistosArriba = 0, vistosAbajo = 0;
    int cieloArriba = 0, atardecerArriba = 0, nieve = 0, verdeAbajo = 0, azulAbajo = 0;
    double luzCielo = 0, luzAgua = 0;
    const int mitad = p.height() / 2, tercio = p.height() / 3;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb *fila = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            if (std::any_of(fuera.cbegin(), fuera.cend(), [&](const QRect &f) { return f.contains(x, y); }))
                continue;
            const QColor c = QColor::fromRgb(fila[x]);
            float hue = 0, sat = 0, val = 0;
            c.getHsvF(&hue, &sat, &val);
            const float grados = hue < 0 ? -1 : hue * 360;
            const double l = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            luz += l;
            ++vistos;
            (y < mitad ? luzArriba : luzAbajo) += l;
            (y < mitad ? vistosArriba : vistosAbajo) += 1;
            vistosTercio += y < tercio;
            const bool azul = grados >= 185 && grados <= 245 && sat >= 0.2f;
            // Sky is light and never the deep, even blue of paint (signs,
            // cars, clothes).
            if (y < tercio && azul && val >= 0.55f && sat <= 0.8f) {
                ++cieloArriba;
                luzCielo += val;
            }
            // Skin in any light is orange of middling saturation: sunsets
            // are far more saturated.
            const bool rojizo = grados >= 0 && (grados <= 45 || grados >= 330);
            const bool piel = grados >= 5 && grados <= 35 && sat < 0.72f;
            if (y < mitad && rojizo && !piel && sat >= 0.6f && val >= 0.45f)
                ++atardecerArriba;
            if (val >= 0.85f && sat <= 0.12f)
                ++nieve;
            if (y >= mitad && grados >= 70 && grados <= 160 && sat >= 0.25f && val >= 0.2f)
                ++verdeAbajo;
            if (y >= mitad && azul && val >= 0.2f && val <= 0.95f) {
                ++azulAbajo;
                luzAgua += val;
            }
        }
    }
    // Too little scene left beside the faces to say anything of it.
    if (vistos < lado * lado / 4)
        return r;
    const double media = luz / vistos;
    if (media < 0.18)
        r << Clasificacion{QStringLiteral("night"), acotar((0.18 - media) / 0.18 * 2)};
    auto parte = [](int cuantos, int de) { return de > 0 ? double(cuantos) / de : 0.0; };
    // Each scene must fill a good part of where it lies before it is named.
    const double cielo = parte(cieloArriba, vistosTercio);
    if (cielo >= umbralEscena)
        r << Clasificacion{QStringLiteral("sky"), acotar(cielo)};
    // A sunset lights the sky above a darker land.
    const double atardecer = parte(atardecerArriba, vistosArriba);
    const bool tierraOscura = vistosAbajo > 0 && vistosArriba > 0 && luzAbajo / vistosAbajo < luzArriba / vistosArriba;
    if (atardecer >= umbralEscena && tierraOscura)
        r << Clasificacion{QStringLiteral("sunset"), acotar(atardecer)};
    // White paper and white screens are not snow.
    const double blanco = parte(nieve, vistos);
    if (!conTexto && blanco >= umbralEscena)
        r << Clasificacion{QStringLiteral("snow"), acotar(blanco)};
    const double verde = parte(verdeAbajo, vistosAbajo);
    if (verde >= umbralEscena)
        r << Clasificacion{QStringLiteral("grass"), acotar(verde)};
    // Blue below a sky, and darker than it, is water; blue alone, or one
    // even blue from top to bottom, is as often a wall, a sign or a shirt.
    const double agua = parte(azulAbajo, vistosAbajo);
    const bool masOscura = azulAbajo > 0 && cieloArriba > 0 && luzAgua / azulAbajo < luzCielo / cieloArriba - 0.08;
    if (!conTexto && agua >= umbralEscena && cielo >= umbralEscena && masOscura) {
        r << Clasificacion{QStringLiteral("sea"), acotar(qMin(agua, cielo))};
        r << Clasificacion{QStringLiteral("water"), acotar(agua)};
    }
    return r;
}

Clasificado VisionLocal::clasificar(ImagenAnalizada imagen)
{
    Clasificado r;
    const bool pantallazo = !imagen.deCamara && tamanoDePantalla(imagen.tamanoOriginal);
    if (pantallazo)
        r.etiquetas << Clasificacion{QStringLiteral("screenshot"), 0.9f};
    const QList<QRectF> cs = caras(imagen.miniatura);
    if (!cs.isEmpty()) {
        r.etiquetas << Clasificacion{QStringLiteral("person"), 0.9f};
        if (cs.size() >= 2)
            r.etiquetas << Clasificacion{QStringLiteral("people"), 0.9f};
        qreal mayor = 0;
        for (const QRectF &c : cs)
            mayor = qMax(mayor, c.width() * c.height());
        // A face that fills a good part of the picture makes it a portrait.
        if (mayor >= 0.08)
            r.etiquetas << Clasificacion{QStringLiteral("portrait"), acotar(0.5 + mayor)};
    }
    // Colours are judged on a small sample and text is read in grey: the
    // colour picture goes before the wait for an OCR engine, which with a
    // worker per core and two engines is most of a document's analysis.
    const QImage muestra = muestraDeColor(imagen.miniatura);
    QList<Clasificacion> deTexto;
    if (cs.isEmpty()) {
        const QImage gris = Escalado::convertir(imagen.miniatura, QImage::Format_Grayscale8);
        imagen.miniatura = QImage();
        r.texto = leerTexto(gris);
        deTexto = etiquetasDelTexto(r.texto);
    }
    r.etiquetas << deTexto;
    r.etiquetas << etiquetasDeMuestra(muestra, !deTexto.isEmpty() || pantallazo, cs);
    return r;
}

// What the program asks of this module: the backend, made with the folder of
// the face models.
extern "C" Q_DECL_EXPORT Vision *brezal_crear_vision(const QString &carpetaModelos)
{
    return new VisionLocal(carpetaModelos);
}

// What the recognition's long steps call between two pieces of work: the
// program's way to stand aside for its window.
extern "C" Q_DECL_EXPORT void brezal_vision_ceder(VisionLocal::Ceder ceder)
{
    VisionLocal::ponerCesion(ceder);
}

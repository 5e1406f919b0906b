#include "backupdata/vistas/VistaMedioGrande.h"

#include "backupdata/vistas/Reproductor.h"

#include "core/SegundoPlano.h"
#include "platform/Escritorio.h"
#include "platform/Imagenes.h"
#include "platform/Memoria.h"
#include "platform/Modulos.h"
#include "platform/vistas/Elegidor.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/LineaRecortada.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

namespace {

// Large enough for a sharp picture on a big screen, small enough to decode fast.
constexpr int ladoGrande = 2400;

std::atomic<int> sinSoltar{0};

QToolButton *botonSimbolo(const QString &nombre, const QString &ayuda, const QColor &color, int lado, QWidget *padre)
{
    auto *b = new QToolButton(padre);
    b->setAutoRaise(true);
    b->setIcon(Simbolos::icono(nombre, color));
    b->setIconSize(QSize(lado, lado));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    return b;
}

} // namespace

VistaMedioGrande::VistaMedioGrande(const MedioArchivo &m, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), medio(m)
{
    setMinimumSize(640, 480);
    resize(820, 620);
    // A picture is better seen large: as a sheet it takes the room its window
    // gives, and grows and shrinks with it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera(std::move(alCerrar)));

    aviso = new QLabel(this);
    aviso->setObjectName(QStringLiteral("aviso"));
    aviso->setTextFormat(Qt::PlainText);
    aviso->setFont(Letra::pequena());
    aviso->setContentsMargins(18, 0, 18, 8);
    QPalette pa = aviso->palette();
    pa.setColor(QPalette::WindowText, Colores::naranja());
    aviso->setPalette(pa);
    aviso->hide();
    pila->addWidget(aviso);

    if (!medio.esImagen && (medio.esVideo || medio.esAudio) && !medio.ruta.toLocalFile().isEmpty()) {
        if (Reproductor::listo()) {
            ponerReproductor(QString());
            return;
        }
        // The first player of the run loads the media module: some seventy
        // libraries, a tenth of a second and more on a busy machine. Off the
        // window's thread; the heading shows meanwhile.
        esperando = true;
        espera = new QWidget(this);
        if (medio.esVideo) {
            // The black the video will show on.
            espera->setAutoFillBackground(true);
            QPalette p = espera->palette();
            p.setColor(QPalette::Window, Qt::black);
            espera->setPalette(p);
        }
        pila->addWidget(espera, 1);
        SegundoPlano::correr(&Modulos::cargador(), this, [] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            return Reproductor::cargar();
        }, [this](const QString &error) {
            delete espera;
            espera = nullptr;
            esperando = false;
            ponerReproductor(error);
            Q_EMIT cambiado();
        });
        return;
    }
    ponerVista();
}

void VistaMedioGrande::ponerReproductor(const QString &errorAlCargar)
{
    if (errorAlCargar.isEmpty())
        jugador = Reproductor::crear(medio.ruta, medio.esVideo, this, &sinReproductor);
    else
        sinReproductor = Reproductor::sinModulo(medio.esVideo, errorAlCargar);
    if (jugador) {
        static_cast<QVBoxLayout *>(layout())->addWidget(jugador->vista(), 1);
        // The first player of the run brought the media libraries (some
        // seventy, with the player's back-end): what their loading touched
        // and playing never reads again goes before the video plays, rather
        // than at its close, when the first video has taken its peak.
        static std::once_flag cargadas;
        std::call_once(cargadas, [] {
            ++sinSoltar;
            SegundoPlano::liberador().start([] {
                Modulos::soltarPaginas(QStringLiteral("medios"));
                --sinSoltar;
            });
        });
        return;
    }
    ponerVista();
}

void VistaMedioGrande::ponerVista()
{
    const QString ruta = medio.ruta.toLocalFile();
    auto *pila = static_cast<QVBoxLayout *>(layout());
    vista = new QLabel(this);
    vista->setObjectName(QStringLiteral("medio"));
    vista->setAlignment(Qt::AlignCenter);
    vista->setTextFormat(Qt::PlainText);
    vista->setFont(Letra::normal());
    vista->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pila->addWidget(vista, 1);
    if (!sinReproductor.isEmpty()) {
        // Said as the player says why a file does not play.
        vista->setWordWrap(true);
        vista->setContentsMargins(36, 8, 36, 8);
        QPalette naranja = vista->palette();
        naranja.setColor(QPalette::WindowText, Colores::naranja());
        vista->setPalette(naranja);
        vista->setText(sinReproductor);
        return;
    }
    if (!medio.esImagen || ruta.isEmpty()) {
        vista->setText(QStringLiteral("No se puede previsualizar"));
        return;
    }
    esperando = true;
    SegundoPlano::correr(this, [ruta] { return Imagenes::miniatura(ruta, ladoGrande); }, [this, ruta](const QImage &img) {
        esperando = false;
        imagen = img;
        if (imagen.isNull()) {
            // A HEIC that this computer cannot read says why.
            const QString sufijo = QFileInfo(ruta).suffix().toLower();
            const QString falta = sufijo == QLatin1String("heic") || sufijo == QLatin1String("heif")
                                      ? Imagenes::faltaParaHeif()
                                      : QString();
            vista->setWordWrap(!falta.isEmpty());
            vista->setText(falta.isEmpty() ? QStringLiteral("No se puede previsualizar")
                                           : QStringLiteral("No se puede previsualizar.\n") + falta);
        } else {
            vista->setAutoFillBackground(true);
            QPalette p = vista->palette();
            p.setColor(QPalette::Window, Qt::black);
            vista->setPalette(p);
        }
        ajustar();
        Q_EMIT cambiado();
    });
}

VistaMedioGrande::~VistaMedioGrande()
{
    if (!jugador)
        return;
    // The player (its decoders, their threads and the sound) goes first;
    // then what its heaps hold free and the pages of the libraries it
    // brought, which would otherwise stay counted against the window for the
    // rest of the run. Trimming the heaps and reading the process's mappings
    // are for a thread other than the window's.
    ++sinSoltar;
    jugador->alIrse([] {
        SegundoPlano::liberador().start([] {
            Memoria::devolverLibre();
            Modulos::soltarPaginas(QStringLiteral("medios"));
            --sinSoltar;
        });
    });
    delete jugador->vista();
    jugador = nullptr;
}

int VistaMedioGrande::reproductoresSinSoltar()
{
    return sinSoltar;
}

QWidget *VistaMedioGrande::cabecera(std::function<void()> alCerrar)
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(18, 12, 18, 12);
    auto *nombre = new LineaRecortada(Qt::ElideMiddle, w);
    nombre->setText(medio.ruta.fileName());
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(Letra::boton());
    fila->addWidget(nombre, 1);

    auto *carpeta = botonSimbolo(QStringLiteral("folder"), QStringLiteral("Mostrar en la carpeta"),
                                 Colores::texto(), 18, w);
    carpeta->setObjectName(QStringLiteral("carpeta"));
    connect(carpeta, &QToolButton::clicked, this,
            [this] { Escritorio::actual().mostrarEnCarpeta(medio.ruta.toLocalFile()); });
    auto *copia = botonSimbolo(QStringLiteral("square.and.arrow.down"), QStringLiteral("Guardar una copia"),
                               Colores::texto(), 18, w);
    copia->setObjectName(QStringLiteral("guardar"));
    connect(copia, &QToolButton::clicked, this, &VistaMedioGrande::guardar);
    auto *cerrar = botonSimbolo(QStringLiteral("xmark.circle.fill"), QStringLiteral("Cerrar"),
                                Colores::textoSecundario(), 20, w);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    connect(cerrar, &QToolButton::clicked, this, [this, alCerrar = std::move(alCerrar)] {
        if (jugador)
            jugador->parar();
        if (alCerrar)
            alCerrar();
    });
    for (QToolButton *b : {carpeta, copia, cerrar})
        fila->addWidget(b);
    return w;
}

QString VistaMedioGrande::fallo() const
{
    return aviso->isVisible() ? aviso->text() : QString();
}

void VistaMedioGrande::guardar()
{
    Elegidor::Pregunta pregunta;
    pregunta.mensaje = QStringLiteral("¿Dónde guardo una copia?");
    pregunta.boton = QStringLiteral("Guardar");
    QPointer<VistaMedioGrande> yo(this);
    pregunta.nombre = medio.ruta.fileName();
    pregunta.inicio = QFileInfo(medio.ruta.toLocalFile()).absolutePath();
    Elegidor::actual().guardar(this, pregunta, [yo, origen = medio.ruta.toLocalFile()](std::optional<QString> destino) {
        if (!yo || !destino || destino->isEmpty())
            return;
        // QFile::copy never writes over an existing item.
        SegundoPlano::correr(yo, [origen, d = *destino] { return QFile::copy(origen, d); },
                             [yo, d = *destino](bool copiado) {
            if (!yo)
                return;
            yo->aviso->setVisible(!copiado);
            if (!copiado) {
                yo->aviso->setText(QFileInfo::exists(d)
                                       ? QStringLiteral("No se ha guardado: ya hay un archivo con ese nombre ahí.")
                                       : QStringLiteral("No se ha podido guardar la copia."));
                return;
            }
            Escritorio::actual().mostrarEnCarpeta(d);
        });
    });
}

void VistaMedioGrande::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    ajustar();
}

void VistaMedioGrande::ajustar()
{
    if (imagen.isNull() || !vista)
        return;
    const qreal escala = devicePixelRatioF();
    QPixmap p = QPixmap::fromImage(
        imagen.scaled(vista->size() * escala, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    p.setDevicePixelRatio(escala);
    vista->setPixmap(p);
}

QMediaPlayer *VistaMedioGrande::reproductor() const
{
    return jugador ? jugador->jugador() : nullptr;
}

QString VistaMedioGrande::problemaDeReproduccion() const
{
    return jugador ? jugador->problema() : sinReproductor;
}
